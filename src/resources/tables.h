// The record types of the tables resources/ holds and the platform layer reads: menu entries,
// accelerators with their key codes, and dialog templates with their controls.
#pragma once

// ---- Key codes --------------------------------------------------------------------------
// Letters and digits are their capital ASCII codes ('A'..'Z', '0'..'9').
enum KeyCode {
    kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32,
    kKeyPageUp = 33, kKeyPageDown = 34, kKeyEnd = 35, kKeyHome = 36,
    kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
    kKeyInsert = 45, kKeyDelete = 46,
    kKeyF1 = 112, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8, kKeyF9, kKeyF10,
    kKeyF11, kKeyF12,
    kKeyOther = 255,  // any key without a code of its own (Shift, punctuation, ...)
};
enum KeyModifier { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// ---- Menus --------------------------------------------------------------------------------
// The menu bar is built from a table: a popup entry opens a popup that lasts until its end
// entry. A popup's id is the number the status line shows for it.
enum MenuKind { kMenuItem = 0, kMenuPopup, kMenuEnd, kMenuSeparator };
enum MenuFlags { kMenuChecked = 1, kMenuGreyed = 2, kMenuFlagPopup = 4, kMenuClosed = 0xFFFF };
struct MenuEntry {
    int kind;           // MenuKind
    int id;             // command id (items) or status text id (popups)
    const char* label;  // with '&' before the mnemonic
    int flags;          // initial kMenuChecked / kMenuGreyed
};

// Keys that become commands: a key with modifiers -> command id, for the main window.
struct Accelerator {
    int key;        // KeyCode
    int modifiers;  // kMod* bits, all required
    int command;
};

// ---- Dialog templates ---------------------------------------------------------------------
enum ControlKind { kCtlStatic = 0, kCtlEdit, kCtlButton, kCtlDefButton, kCtlCheck, kCtlRadio,
                   kCtlCombo, kCtlScroll, kCtlDrawn, kCtlGroup, kCtlList };
struct ControlDef {
    int kind;          // ControlKind
    int id;            // -1 for static texts nobody addresses
    const char* text;  // label, button text or initial edit text
    int x, y, w, h;    // dialog units: 1/4 of a character width, 1/8 of its height
    int style;         // kCtlVertical for a vertical scroll bar
};
// Style bits of ControlDef: a vertical scroll bar; an edit that shows text but cannot be typed
// into; a combo box with an edit field for free text (without it a combo only offers its list).
constexpr int kCtlVertical = 1;
constexpr int kCtlReadOnly = 2;
constexpr int kCtlEditable = 4;
struct DialogTemplate {
    const char* name;  // "AboutBox"
    const char* caption;
    int w, h;          // dialog units
    const ControlDef* controls;
    int count;
};

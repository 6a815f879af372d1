// The windowing layer: the program's own small procedural API, free of toolkit types.
// Backends: qt/ (the real desktop), headless/ (tests: in-memory view, scripted answers) and
// null/ (programs without a window: nothing is shown).
#pragma once

#include <cstdint>
#include <string>

#include "resources/tables.h"

// ---- Start and end ----------------------------------------------------------------------
// Starts the toolkit (it may take its own arguments out of argv); 0 when no display opens.
int platformStart(int& argc, char** argv);
void platformEnd();

// ---- Messages ---------------------------------------------------------------------------
struct Message {
    int window;   // window id (kMainWindow, dialogs, ...)
    int kind;     // MsgKind
    long a, b;    // parameters (command id, key code, x/y, ...)
};

// Fixed windows; dialogs get ids from kFirstDialog on.
enum WindowId { kNoWindow = 0, kMainWindow = 1, kPictureWindow = 2, kFirstDialog = 100 };

enum MsgKind {
    kMsgNone = 0,
    kMsgQuit,         // a = exit code
    kMsgCommand,      // a = command or control id, b = notification (dialogs: kNotify*)
    kMsgKeyDown,      // a = key code (KeyCode), b = modifier bits (kMod*)
    kMsgChar,         // a = character typed (text input, e.g. 'S' or 's')
    kMsgMouseDown,    // a = x, b = y in device pixels of the view (the picture's pixels from
                      // the scroll offset); dialogs: a = drawn-area id, b = y << 16 | x
    kMsgMouseUp,      // as kMsgMouseDown
    kMsgRightDown,    // right button pressed
    kMsgRightUp,
    kMsgMouseMove,    // a = x, b = y
    kMsgFrameClick,   // a click outside the picture area (frame, caption, menu bar)
    kMsgTimer,        // a = timer id
    kMsgSize,         // a = client width, b = client height (device pixels)
    kMsgHScroll,      // a = ScrollCode, b = thumb position
    kMsgVScroll,
    kMsgSysCommand,   // a = SysCommand
    kMsgMenuSelect,   // a = item id (popup id with kMenuFlagPopup), b = MenuFlags; a menu
                      // closing sends b = kMenuClosed
    kMsgMenuHelp,     // F1 pressed while a menu item is highlighted
    kMsgActivate,     // a = 1 active, 0 inactive
    kMsgInitDialog,   // dialogs: a = the parameter given to dialogRun/dialogCreate
    kMsgDlgScroll,    // dialogs: a = scroll-bar control id, b = ScrollCode | position << 8
    kMsgDlgPaint,     // dialogs: a = drawn-area control id to repaint
    kMsgDlgClose,     // dialogs: the window's close button
    kMsgWheel,        // the mouse wheel over the picture view: wheelMessage / wheelParts
    kMsgUser = 1000,  // free for the program's own messages
};

// kMsgWheel packs the pointer (device pixels of the view, as kMsgMouseMove), the whole notches
// turned (positive away from the user) and the modifier bits held (kMod*).
inline Message wheelMessage(int window, int x, int y, int notches, int modifiers) {
    return {window, kMsgWheel, static_cast<long>(y) << 16 | (x & 0xFFFF), static_cast<long>(notches) * 256 + (modifiers & 0xFF)};
}
inline void wheelParts(const Message& m, int& x, int& y, int& notches, int& modifiers) {
    x = static_cast<int16_t>(m.a & 0xFFFF);
    y = static_cast<int>(m.a >> 16);
    modifiers = static_cast<int>(m.b & 0xFF);
    notches = static_cast<int>((m.b - modifiers) / 256);
}

// Window procedure: the program's handler of every message for one window.
using WindowProc = long (*)(const Message& m);
void windowSetProc(int window, WindowProc proc);

void postMessage(const Message& m);
void postQuit(int code);
// Takes the next pending message without waiting; 0 when none is pending.
int peekMessage(Message& m);
// Waits for the next message; 0 when it is the quit message (m holds it).
int waitMessage(Message& m);
// Runs the window procedure of m.window; 0 when the window has none.
long dispatchMessage(const Message& m);
// Same as dispatch, at once (no queue).
long sendMessage(const Message& m);
// Milliseconds since an arbitrary start, monotonic.
long long clockMillis();

// Timers post kMsgTimer to the window every period; 0 when no timer could be started.
int timerStart(int window, int id, int millis);
void timerStop(int window, int id);

// ---- Main window ------------------------------------------------------------------------
enum ShowState { kShowHidden = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3,
                 kShowNoActivate = 4 };
enum SysCommand { kSysClose = 1, kSysMinimize, kSysMaximize, kSysRestore, kSysMove, kSysSize };

// Creates the main window with its menu bar, status line and picture view; 0 on failure.
// statusHeight receives the status line's height in pixels.
int windowCreateMain(const char* caption, const MenuEntry* menu, int menuCount, int& statusHeight);
void windowDestroyMain();
void windowSetCaption(const char* caption);
void windowShow(int state);
// Size of the picture area of the main window in device pixels (the picture's pixels).
void windowClientSize(int& width, int& height);
// The screen size in device pixels.
void screenSize(int& width, int& height);

enum ScrollBar { kScrollH = 0, kScrollV = 1 };
enum ScrollCode { kScrollLineUp = 0, kScrollLineDown, kScrollPageUp, kScrollPageDown,
                  kScrollThumbPosition, kScrollThumbTrack, kScrollTop, kScrollBottom,
                  kScrollEnd };
void scrollSetRange(int bar, int min, int max, bool redraw);
void scrollSetPos(int bar, int pos, bool redraw);

enum CursorKind { kCursorArrow = 0, kCursorWait, kCursorPlot, kCursorSelect, kCursorHelp,
                  kCursorCopy, kCursorTo };
void cursorSet(int kind);

// ---- Palette and picture view ----------------------------------------------------------
struct PalEntry {
    uint8_t r, g, b, flags;  // flags: kPalReserved marks an animatable entry
};
constexpr uint8_t kPalReserved = 1;

// Shows the picture through this 256-entry colour table (a palette change repaints the view
// from the same bytes; nothing is recomputed).
void viewSetPalette(const PalEntry entries[256]);
// The picture shown: width x height bytes, rows bottom-up, width bytes apart. The view keeps
// the pointer and reads the bytes when it repaints.
void viewSetPicture(const uint8_t* bits, int width, int height);
// Repaints a rectangle of the picture (picture coordinates, rows counted from the top).
void viewUpdate(int x, int y, int w, int h);
// The picture pixel shown at the view's top-left corner.
void viewSetOffset(int x, int y);
// Lines drawn inverted over the picture (zoom box, crosshair, band); n = 0 removes them.
struct OutlineLine {
    int x0, y0, x1, y1;  // picture pixels, both ends included
};
void viewSetOutline(const OutlineLine* lines, int n);
// Writes what the view shows (device pixels from the scroll offset) as a PNG file; 0 on failure.
int viewSave(const char* path);

// The status line along the bottom of the main window.
void statusSetText(const char* text);
void statusShow(bool shown);

// The picture alone on the whole screen; its keys and clicks go to kPictureWindow.
int fullViewOpen();
void fullViewClose();

// ---- Menus by command id ---------------------------------------------------------------
// The menu bar's table (MenuEntry), key codes, accelerators and dialog templates are records
// of resources/tables.h.
void menuCheck(int id, bool checked);
void menuGrey(int id, bool greyed);
void menuRelabel(int id, const char* label);
// Shows or hides an item; a hidden item takes no row of its popup.
void menuShow(int id, bool shown);
// A name (a file's, a window's) as a label: each '&' doubled, so it shows as it is and marks
// no key.
std::string menuName(const char* name);
// Appends an item to the end of the popup whose id is `popup`.
void menuAppend(int popup, int id, const char* label);
void menuDelete(int id);
// Detaches (false) or re-attaches (true) the menu bar; menuAttached tells which is in force.
void menuAttach(bool attached);
bool menuAttached();
// Chooses the highlighted menu item as if Enter were pressed (context help); 0 when no
// item that can be chosen is highlighted.
int menuChooseHighlighted();

void acceleratorSet(const Accelerator* table, int n);
// When m is a key press of the table, sends the command to the main window and returns 1.
int acceleratorTranslate(const Message& m);

// ---- Boxes and beeps ---------------------------------------------------------------------
enum BoxButtons { kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 3, kBoxYesNo = 4 };
enum BoxIcon { kIconNone = 0, kIconError = 0x10, kIconWarning = 0x30, kIconInfo = 0x40,
               kIconQuestion = 0x20 };
enum BoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };
int messageBox(const char* text, const char* caption, int buttons, int icon);
void beep();

// ---- File choosers -----------------------------------------------------------------------
struct FileFilter {
    const char* label;    // "Parameter Files (*.kv)"
    const char* pattern;  // "*.kv" (several separated by ';')
};
// Asks for a file to open or to save. path holds the start name and receives the choice,
// whole; index selects a filter and receives the one in force. 1 when a file was chosen,
// 0 on cancel.
int fileChooseOpen(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path);
// The save chooser does not ask about replacing an existing file: its caller does.
int fileChooseSave(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path);

// ---- Dialogs from templates --------------------------------------------------------------
// Notifications in kMsgCommand.b from controls.
enum ControlNotify { kNotifyClicked = 0, kNotifyChanged = 1, kNotifySelChange = 2,
                     kNotifyFocus = 3, kNotifyDoubleClick = 4 };

// Runs a modal dialog; its procedure gets kMsgInitDialog first; returns dialogEnd's result.
int dialogRun(const DialogTemplate& t, WindowProc proc, long param);
// Opens a modeless dialog; its window id, or 0 on failure.
int dialogCreate(const DialogTemplate& t, WindowProc proc, long param);
void dialogEnd(int dlg, int result);  // modal: close with result; modeless: destroy
void dialogActivate(int dlg);
void dlgSetText(int dlg, int id, const char* text);
void dlgGetText(int dlg, int id, char* text, int size);
void dlgSetCheck(int dlg, int id, bool checked);
bool dlgGetCheck(int dlg, int id);
void dlgEnable(int dlg, int id, bool enabled);
void dlgShow(int dlg, int id, bool shown);
void dlgFocus(int dlg, int id);
void dlgComboClear(int dlg, int id);
void dlgComboAdd(int dlg, int id, const char* text);
void dlgComboSetSel(int dlg, int id, int index);
int dlgComboGetSel(int dlg, int id);
void dlgScrollSet(int dlg, int id, int min, int max, int pos);
int dlgScrollGet(int dlg, int id);
// Drawn areas keep what is painted into them until repainted: colour fills and pictures.
void dlgDrawFill(int dlg, int id, int x, int y, int w, int h, PalEntry colour);
// A picture of w x h bytes, rows bottom-up, shown through the palette at (x, y) of the area.
void dlgDrawPicture(int dlg, int id, int x, int y, const uint8_t* bits, int w, int h,
                    const PalEntry palette[256]);
void dlgDrawFrame(int dlg, int id, int x, int y, int w, int h, bool shown);
// dialogs
// Inside a drawn area, positions (fills, frames, pictures, the mouse) are device pixels from
// the area's top-left. kMsgMouseMove reaches a dialog like kMsgMouseDown: a = the drawn area
// under the pointer (0 elsewhere over the dialog), b = y << 16 | x.
// The dialog font's average character width and height in pixels (a dialog unit is a
// quarter of the width and an eighth of the height).
void dialogBaseUnits(int& charWidth, int& charHeight);
// At most limit characters can be typed into an edit or a combo's edit field.
void dlgLimitText(int dlg, int id, int limit);
// The cursor shown while the pointer is over the dialog (CursorKind).
void dlgSetCursor(int dlg, int kind);

// ---- Printing ----------------------------------------------------------------------------
// A page sink: lines of text on pages of printLinesPerPage() lines.
// 0 when there is no printer (nothing to do).
int printLinesPerPage();
// Sends the following print jobs to a PDF file at path instead of the printer; nullptr goes
// back to the printer. 0 when the backend cannot write such files.
int printToFile(const char* path);
int printBegin(const char* title);  // 1 on success
int printLine(const char* text);    // text at the next line of the page
int printNewPage();
void printEnd();

// ---- Help --------------------------------------------------------------------------------
// Opens the topic with this context number of the help pages in folder dir; context 0
// opens the contents. 0 when the page could not be shown.
int helpShow(const char* dir, int context);

// palette and surfaces
// The display's colour model: whether it shows colours through a palette, and its bits
// per pixel (a palette display of 8 bits on every backend unless a test scripts another).
void displayCaps(bool& palette, int& bitsPerPixel);

// The windowing layer: the program's own small procedural API, free of toolkit types.
// Backends: qt/ (the real desktop) and headless/ (tests: in-memory view, scripted answers).
#pragma once

#include <cstdint>

// ---- Messages ---------------------------------------------------------------------------
struct Message {
    int window;   // window id (kMainWindow, dialogs, ...)
    int kind;     // MsgKind
    long a, b;    // parameters (command id, key code, x/y, ...)
};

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

// ---- Menus by command id ---------------------------------------------------------------
void menuCheck(int id, bool checked);
void menuGrey(int id, bool greyed);
void menuRelabel(int id, const char* label);
// Appends an item to the popup that holds item afterId's popup (or to popup `popup`).
void menuAppend(int popup, int id, const char* label);
void menuDelete(int id);

// ---- Boxes and beeps ---------------------------------------------------------------------
enum BoxButtons { kBoxOk = 0, kBoxOkCancel = 1, kBoxYesNoCancel = 3, kBoxYesNo = 4 };
enum BoxIcon { kIconNone = 0, kIconWarning = 0x30, kIconInfo = 0x40, kIconQuestion = 0x20 };
enum BoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };
int messageBox(const char* text, const char* caption, int buttons, int icon);
void beep();

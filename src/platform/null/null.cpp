// The null backend, for programs without a window (korvo-render, korvo-thumbnails): the
// display is a 1280 x 1024 palette screen of 8 bits that shows nothing, every question is
// answered with its first button, and a message goes to standard error.
#include <cstdio>

#include "platform/backend.h"
#include "platform/platform.h"

// Gives each platform call a fixed reply and keeps no state, so the order of calls does not
// matter. Functions that would open a window, dialog, chooser, timer or print job return 0, their
// ordinary failure or cancel value, and setters drop their arguments. Size queries still fill
// their output parameters, so callers read defined numbers. Only messageBox produces output.
void backendPoll() {}
int backendWait() { return 0; }

int platformStart(int&, char**) { return 1; }
void platformEnd() {}

// 0 tells the caller that no timer is running, so it must not wait for kMsgTimer.
int timerStart(int, int, int) { return 0; }
void timerStop(int, int) {}

int windowCreateMain(const char*, const MenuEntry*, int, int& statusHeight) {
    // Set even though creation fails, so the caller's variable is never left unwritten.
    statusHeight = 0;
    return 0;
}
void windowDestroyMain() {}
void windowSetCaption(const char*) {}
void windowShow(int) {}
void windowClientSize(int& width, int& height) { width = height = 0; }
void screenSize(int& width, int& height) {
    width = 1280;
    height = 1024;
}
void displayCaps(bool& palette, int& bitsPerPixel) {
    palette = true;
    bitsPerPixel = 8;
}
void scrollSetRange(int, int, int, bool) {}
void scrollSetPos(int, int, bool) {}
void cursorSet(int) {}

void viewSetPalette(const PalEntry[256]) {}
void viewSetPicture(const uint8_t*, int, int) {}
void viewUpdate(int, int, int, int) {}
void viewSetOffset(int, int) {}
void viewSetOutline(const OutlineLine*, int) {}
int viewSave(const char*) { return 0; }
void statusSetText(const char*) {}
void statusShow(bool) {}
int fullViewOpen() { return 0; }
void fullViewClose() {}

void menuCheck(int, bool) {}
void menuGrey(int, bool) {}
void menuRelabel(int, const char*) {}
void menuAppend(int, int, const char*) {}
void menuDelete(int) {}
void menuShow(int, bool) {}
void menuAttach(bool) {}
// Stays false even after menuAttach(true), since nothing is remembered.
bool menuAttached() { return false; }
int menuChooseHighlighted() { return 0; }

int messageBox(const char* text, const char* caption, int buttons, int) {
    // Prints "caption: text" on one line, or the text alone when the caption is null or empty. A
    // null text becomes an empty line, because passing null to %s is undefined.
    if (caption && *caption) std::fprintf(stderr, "%s: ", caption);
    std::fprintf(stderr, "%s\n", text ? text : "");
    // Nobody is asked, so code behind a Yes/No question goes on as if the user had agreed.
    return buttons == kBoxYesNoCancel || buttons == kBoxYesNo ? kAnswerYes : kAnswerOk;
}
void beep() {}

// Acts as a cancel: path and index keep what the caller put in them.
int fileChooseOpen(const char*, const FileFilter*, int, int&, std::string&) { return 0; }
int fileChooseSave(const char*, const FileFilter*, int, int&, std::string&) { return 0; }

// The procedure is never called, not even with kMsgInitDialog, so nothing it would set up or store
// happens.
int dialogRun(const DialogTemplate&, WindowProc, long) { return 0; }
int dialogCreate(const DialogTemplate&, WindowProc, long) { return 0; }
void dialogEnd(int, int) {}
void dialogActivate(int) {}
void dlgSetText(int, int, const char*) {}
void dlgGetText(int, int, char* text, int size) {
    // Terminates the buffer so that the caller reads an empty string instead of uninitialised
    // bytes.
    if (text && size > 0) text[0] = 0;
}
void dlgSetCheck(int, int, bool) {}
bool dlgGetCheck(int, int) { return false; }
void dlgEnable(int, int, bool) {}
void dlgShow(int, int, bool) {}
void dlgFocus(int, int) {}
void dlgComboClear(int, int) {}
void dlgComboAdd(int, int, const char*) {}
void dlgComboSetSel(int, int, int) {}
// -1 means no selection; 0 would name the first entry.
int dlgComboGetSel(int, int) { return -1; }
void dlgScrollSet(int, int, int, int, int) {}
int dlgScrollGet(int, int) { return 0; }
void dlgDrawFill(int, int, int, int, int, int, PalEntry) {}
void dlgDrawPicture(int, int, int, int, const uint8_t*, int, int, const PalEntry*) {}
void dlgDrawFrame(int, int, int, int, int, int, bool) {}
// With these values a dialog unit is 8 / 4 = 2 pixels wide and 16 / 8 = 2 high.
void dialogBaseUnits(int& charWidth, int& charHeight) {
    charWidth = 8;
    charHeight = 16;
}
void dlgLimitText(int, int, int) {}
void dlgSetCursor(int, int) {}

// Reports that there is no printer, and printToFile cannot change that here.
int printLinesPerPage() { return 0; }
int printToFile(const char*) { return 0; }
int printBegin(const char*) { return 0; }
int printLine(const char*) { return 0; }
int printNewPage() { return 0; }
void printEnd() {}

int helpShow(const char*, int) { return 0; }

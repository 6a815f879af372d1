// The headless backend's record of what the program showed, and the answers tests script.
// Tests include this next to platform/platform.h; headlessReset() clears everything.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct HeadlessRect {
    int x, y, w, h;
};

struct HeadlessMenuItem {
    int popup = -1;  // id of the popup holding it, -1 when only its state was set
    std::string label;
    bool checked = false;
    bool greyed = false;
    bool shown = true;
};

struct HeadlessBox {
    std::string text, caption;
    int buttons, icon, answer;
};

struct HeadlessControl {
    int kind = 0;
    std::string text;
    bool checked = false, enabled = true, shown = true, focused = false;
    std::vector<std::string> items;  // combo entries
    int sel = -1;
    int min = 0, max = 0, pos = 0;   // scroll bar
    int paints = 0;                  // fills and pictures drawn into a drawn area
    int limit = 0;                   // text limit, 0 for none
};

struct HeadlessDialog {
    std::string name;
    WindowProc proc = nullptr;
    bool modal = false, open = true;
    int result = 0;
    int cursor = kCursorArrow;
    std::map<int, HeadlessControl> controls;
};

struct HeadlessState {
    // Main window
    bool created = false;
    int statusHeight = 16;      // what windowCreateMain reports; 0 makes start-up fail
    std::string caption;
    int showState = kShowHidden;
    int clientWidth = 1024, clientHeight = 768;
    int screenWidth = 1280, screenHeight = 1024;
    bool displayPalette = true;  // what displayCaps reports
    int displayBits = 8;
    int scrollMin[2] = {}, scrollMax[2] = {}, scrollPos[2] = {};
    int cursor = kCursorArrow;
    std::string status;
    bool statusShown = true;
    bool fullView = false;

    // View
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    int offsetX = 0, offsetY = 0;
    PalEntry palette[256] = {};
    int paletteChanges = 0;
    // A repaint reads the shown bytes as a real view does: a palette change the whole
    // picture, an update its rectangle. The sum of what was read, so the reads are kept.
    // A program with no one to look at the view (korvo-render) turns the reads off.
    uint64_t repaintSum = 0;
    bool repaintReads = true;
    std::vector<HeadlessRect> updates;
    std::vector<OutlineLine> outline;
    std::string savedView;     // path of the last viewSave

    // Menus by id, the order of each popup's entries (0 stands for a separator), the bar
    std::map<int, HeadlessMenuItem> menu;
    std::map<int, std::vector<int>> popups;
    std::vector<int> bar;      // top-level popup ids in order
    bool attached = true;
    int highlighted = 0;       // item menuChooseHighlighted chooses

    // Timers by (window << 16 | id) -> period
    std::map<long, int> timers;
    bool timersFail = false;

    // Boxes: answers given in order; when none is left the first button answers (Ok or Yes)
    std::deque<int> boxAnswers;
    std::vector<HeadlessBox> boxes;
    int beeps = 0;

    // File choosers: each answer is a path, "" cancels; none left cancels
    std::deque<std::string> fileAnswers;
    std::vector<std::string> fileTitles;
    std::vector<std::vector<std::string>> fileFilters;  // the labels each chooser offered
    std::vector<std::string> fileStarts;                // the start text of each chooser
    std::vector<int> fileIndices;                       // the filter index each was given

    // Dialogs by window id; a modal dialog runs this script after its init message
    std::map<int, HeadlessDialog> dialogs;
    std::function<void(int dlg)> dialogScript;
    int nextDialog = kFirstDialog;

    // Printing: pages of lines; linesPerPage 0 means no printer. With printFile set (by
    // printToFile) the pages go to that file: 60 lines when there is no printer.
    int linesPerPage = 60;
    std::string printFile;
    std::string printTarget;   // printFile when the last job began ("" the printer)
    bool printFails = false;
    std::vector<std::vector<std::string>> pages;

    // Help
    std::string helpDir;
    int helpContext = -1;
    int helpShown = 0;
    bool helpMissing = false;  // helpShow finds no page
};

HeadlessState& headless();
void headlessReset();
// The picture byte at (x, y), rows counted from the top as on screen; -1 outside or no picture.
int headlessPixel(int x, int y);
// The colour the view shows at (x, y) of the picture.
PalEntry headlessColour(int x, int y);
// Dispatches every queued message (as a message loop would); returns how many ran.
int headlessDrain();
// Control of an open dialog (created on first use).
HeadlessControl& headlessControl(int dlg, int id);
// Sends a click (or other notification) of a control to its dialog procedure.
void headlessClick(int dlg, int id, int notify = kNotifyClicked);
// dialogs
// Types text into an edit field as a user would: cut to the field's text limit.
void headlessType(int dlg, int id, const std::string& text);

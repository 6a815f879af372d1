// Headless backend: every platform call records into one in-memory state the tests inspect.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"

namespace {
// Keeps one global state that the platform functions write to and that tests read, or preload with
// answers, through headless(). Calls take effect at once and in memory: window, menu and view
// calls store their arguments, while boxes, file choosers and modal dialogs take their outcome
// from scripted queues or a script function. Dialog calls look the dialog up by id and ignore a
// closed one, though its record stays readable. Messages go through the shared queue, which
// headlessDrain empties. Scripts and answers must be set after headlessReset, which wipes them
// with everything else.
HeadlessState g_state;

// size counts the terminator, so the text is cut to size - 1 bytes: "hello" into a buffer of 4
// gives "hel" and a zero.
void copyOut(const std::string& s, char* out, int size) {
    if (!out || size <= 0) return;
    size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// Closed dialogs stay in the map so that tests can still read them; this lookup hides them from
// the dlg functions. It uses find because operator[] would create a dialog, and a new one counts
// as open.
HeadlessDialog* findDialog(int dlg) {
    auto it = g_state.dialogs.find(dlg);
    return it == g_state.dialogs.end() || !it->second.open ? nullptr : &it->second;
}
}  // namespace

HeadlessState& headless() { return g_state; }

void headlessReset() {
    g_state = HeadlessState{};
    // The message queue lives outside g_state, so it has to be emptied separately; the messages
    // are dropped, not dispatched.
    Message m;
    while (peekMessage(m)) {
    }
}

int headlessPixel(int x, int y) {
    if (!g_state.bits || x < 0 || y < 0 || x >= g_state.width || y >= g_state.height) return -1;
    // Rows are stored bottom-up, so y is flipped: in a picture 4 wide and 3 high, (1, 0) is byte 2
    // * 4 + 1 = 9.
    return g_state.bits[static_cast<size_t>(g_state.height - 1 - y) * g_state.width + x];
}

PalEntry headlessColour(int x, int y) {
    int b = headlessPixel(x, y);
    // Outside the picture the result is all zeros, the same as a black entry without flags;
    // headlessPixel tells the two apart.
    return b < 0 ? PalEntry{0, 0, 0, 0} : g_state.palette[b];
}

// Messages posted by a handler while this runs are taken in the same call, so a handler that posts
// a new one each time would keep it from returning.
int headlessDrain() {
    int n = 0;
    Message m;
    while (peekMessage(m)) {
        // A quit message neither ends the drain nor counts, so messages queued behind it still
        // run.
        if (m.kind == kMsgQuit) continue;
        if (!acceleratorTranslate(m)) dispatchMessage(m);
        ++n;
    }
    return n;
}

// Creates the dialog as well as the control when either is missing, and does not check that the
// dialog is open. The dlg functions therefore call findDialog first.
HeadlessControl& headlessControl(int dlg, int id) { return g_state.dialogs[dlg].controls[id]; }

// Calls the procedure directly, past the queue, so its effects are visible on return. A closed
// dialog or one without a procedure ignores the click.
void headlessClick(int dlg, int id, int notify) {
    HeadlessDialog* d = findDialog(dlg);
    if (d && d->proc) d->proc({dlg, kMsgCommand, id, notify});
}

// ---- Queue backend ----------------------------------------------------------------------
void backendPoll() {}
void backendShowAccelerators(const Accelerator*, int) {}
int backendWait() { return 0; }

// ---- Main window ------------------------------------------------------------------------
int windowCreateMain(const char* caption, const MenuEntry* menu, int menuCount, int& statusHeight) {
    statusHeight = g_state.statusHeight;
    // Fails before anything is recorded, so created stays as it was.
    if (statusHeight == 0) return 0;
    g_state.created = true;
    g_state.caption = caption ? caption : "";
    // Ids of the popups still open at this point of the table, innermost last. For popup 10, item
    // 11, separator, popup 20, item 21, end, end, the bar becomes {10}, popup 10 holds {11, 0, 20}
    // and popup 20 holds {21}.
    std::vector<int> stack;
    for (int i = 0; i < menuCount; ++i) {
        const MenuEntry& e = menu[i];
        int parent = stack.empty() ? -1 : stack.back();
        switch (e.kind) {
        case kMenuPopup:
            if (parent < 0) g_state.bar.push_back(e.id);
            else g_state.popups[parent].push_back(e.id);
            // The parent was read before this push, so a nested popup is filed under the one
            // around it and not under itself.
            g_state.menu[e.id] = {parent, e.label, false, false};
            stack.push_back(e.id);
            break;
        case kMenuEnd:
            // An end without an open popup is skipped, since pop_back on an empty vector is
            // undefined.
            if (!stack.empty()) stack.pop_back();
            break;
        case kMenuSeparator:
            if (parent >= 0) g_state.popups[parent].push_back(0);
            break;
        default:
            g_state.menu[e.id] = {parent, e.label, (e.flags & kMenuChecked) != 0,
                                  (e.flags & kMenuGreyed) != 0};
            // An item outside any popup keeps its state in the menu map but appears in no order
            // list.
            if (parent >= 0) g_state.popups[parent].push_back(e.id);
            break;
        }
    }
    return 1;
}

void windowDestroyMain() { g_state.created = false; }
void windowSetCaption(const char* caption) { g_state.caption = caption ? caption : ""; }
void windowShow(int state) { g_state.showState = state; }
void windowClientSize(int& width, int& height) {
    width = g_state.clientWidth;
    height = g_state.clientHeight;
}
void screenSize(int& width, int& height) {
    width = g_state.screenWidth;
    height = g_state.screenHeight;
}

void displayCaps(bool& palette, int& bitsPerPixel) {
    palette = g_state.displayPalette;
    bitsPerPixel = g_state.displayBits;
}

void scrollSetRange(int bar, int min, int max, bool) {
    // bar indexes arrays of two elements, so other values must be turned away here and in
    // scrollSetPos.
    if (bar != kScrollH && bar != kScrollV) return;
    g_state.scrollMin[bar] = min;
    g_state.scrollMax[bar] = max;
}
void scrollSetPos(int bar, int pos, bool) {
    if (bar == kScrollH || bar == kScrollV) g_state.scrollPos[bar] = pos;
}
void cursorSet(int kind) { g_state.cursor = kind; }

// ---- View -------------------------------------------------------------------------------
static void repaint(int x, int y, int w, int h) {
    const HeadlessState& s = g_state;
    if (!s.bits || !s.repaintReads) return;
    const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int x1 = x + w > s.width ? s.width : x + w, y1 = y + h > s.height ? s.height : y + h;
    uint64_t sum = 0;
    for (int row = y0; row < y1; row++) {
        const uint8_t* line = s.bits + static_cast<size_t>(s.height - row - 1) * s.width;
        for (int col = x0; col < x1; col++) sum += s.palette[line[col]].r;
    }
    g_state.repaintSum += sum;
}

void viewSetPalette(const PalEntry entries[256]) {
    std::memcpy(g_state.palette, entries, sizeof g_state.palette);
    ++g_state.paletteChanges;
    // Runs after the copy so that the sum is taken through the new colours.
    repaint(0, 0, g_state.width, g_state.height);
}

void viewSetPicture(const uint8_t* bits, int width, int height) {
    // Only the pointer is stored, so the buffer must stay alive while it is set: headlessPixel and
    // later repaints read through it. Setting a picture does not repaint by itself.
    g_state.bits = bits;
    g_state.width = width;
    g_state.height = height;
}

void viewUpdate(int x, int y, int w, int h) {
    // The rectangle is logged as given, before clipping, and also when there is no picture or
    // reads are off.
    g_state.updates.push_back({x, y, w, h});
    repaint(x, y, w, h);
}
void viewSetOffset(int x, int y) {
    g_state.offsetX = x;
    g_state.offsetY = y;
}
void viewSetOutline(const OutlineLine* lines, int n) {
    // A count of zero or less yields an empty range, which clears the outline.
    g_state.outline.assign(lines, lines + (n > 0 ? n : 0));
}

// Notes the path and reports success; no file is written.
int viewSave(const char* path) {
    g_state.savedView = path ? path : "";
    return 1;
}

void statusSetText(const char* text) { g_state.status = text ? text : ""; }
void statusShow(bool shown) { g_state.statusShown = shown; }

int fullViewOpen() {
    g_state.fullView = true;
    return 1;
}
void fullViewClose() { g_state.fullView = false; }

// ---- Menus ------------------------------------------------------------------------------
void menuCheck(int id, bool checked) { g_state.menu[id].checked = checked; }
void menuGrey(int id, bool greyed) { g_state.menu[id].greyed = greyed; }
void menuRelabel(int id, const char* label) { g_state.menu[id].label = label ? label : ""; }
void menuShow(int id, bool shown) { g_state.menu[id].shown = shown; }

// An id already known keeps its checked, greyed and shown state and only gets the new popup and
// label. Its id is added to the order again without a check for duplicates.
void menuAppend(int popup, int id, const char* label) {
    auto& item = g_state.menu[id];
    item.popup = popup;
    item.label = label ? label : "";
    g_state.popups[popup].push_back(id);
}

void menuDelete(int id) {
    auto it = g_state.menu.find(id);
    if (it == g_state.menu.end()) return;
    // The order list has to be cleaned through it->second.popup before the item is erased, because
    // erasing invalidates the iterator.
    auto& order = g_state.popups[it->second.popup];
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    g_state.menu.erase(it);
}

void menuAttach(bool attached) { g_state.attached = attached; }
bool menuAttached() { return g_state.attached; }
int menuChooseHighlighted() {
    if (!g_state.highlighted) return 0;
    // Posted rather than sent, so the command runs when the queue is next dispatched, not inside
    // this call.
    postMessage({kMainWindow, kMsgCommand, g_state.highlighted, 0});
    return 1;
}

// ---- Timers -----------------------------------------------------------------------------
int timerStart(int window, int id, int millis) {
    if (g_state.timersFail) return 0;
    // Window 1 with id 2 gives key 65538. Starting the same pair again replaces its period. No
    // clock runs here, so a test has to deliver kMsgTimer itself.
    g_state.timers[static_cast<long>(window) << 16 | id] = millis;
    return 1;
}
void timerStop(int window, int id) { g_state.timers.erase(static_cast<long>(window) << 16 | id); }

// ---- Boxes and beeps --------------------------------------------------------------------
int messageBox(const char* text, const char* caption, int buttons, int icon) {
    int answer;
    if (!g_state.boxAnswers.empty()) {
        // A scripted answer is returned unchecked, even if the box has no such button.
        answer = g_state.boxAnswers.front();
        g_state.boxAnswers.pop_front();
    } else {
        answer = (buttons == kBoxYesNo || buttons == kBoxYesNoCancel) ? kAnswerYes : kAnswerOk;
    }
    g_state.boxes.push_back({text ? text : "", caption ? caption : "", buttons, icon, answer});
    return answer;
}

void beep() { ++g_state.beeps; }

// ---- File choosers ----------------------------------------------------------------------
static int chooseFile(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path) {
    // Title, labels, start path and index are logged on each call, before the outcome is known, so
    // the four lists stay aligned and entry i of each describes the same chooser.
    g_state.fileTitles.push_back(title ? title : "");
    std::vector<std::string> labels;
    for (int i = 0; filters && i < nfilters; ++i) labels.push_back(filters[i].label ? filters[i].label : "");
    g_state.fileFilters.push_back(labels);
    g_state.fileStarts.push_back(path);
    g_state.fileIndices.push_back(index);
    if (g_state.fileAnswers.empty()) return 0;
    std::string answer = g_state.fileAnswers.front();
    // An empty answer is used up too, so one "" cancels just one chooser. On cancel, path and
    // index keep the caller's values.
    g_state.fileAnswers.pop_front();
    if (answer.empty()) return 0;
    // An index outside the filters falls back to the first: 5 with three filters becomes 0.
    if (index < 0 || index >= nfilters) index = 0;
    path = answer;
    return 1;
}
int fileChooseOpen(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path) {
    return chooseFile(title, filters, nfilters, index, path);
}
int fileChooseSave(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path) {
    return chooseFile(title, filters, nfilters, index, path);
}

// ---- Dialogs ----------------------------------------------------------------------------
static int openDialog(const DialogTemplate& t, WindowProc proc, long param, bool modal) {
    // Ids only count up until a reset, so a new dialog does not overwrite the record of a closed
    // one.
    int dlg = g_state.nextDialog++;
    HeadlessDialog& d = g_state.dialogs[dlg];
    d = HeadlessDialog{};
    d.name = t.name ? t.name : "";
    d.proc = proc;
    d.modal = modal;
    for (int i = 0; i < t.count; ++i) {
        const ControlDef& c = t.controls[i];
        // Controls with a negative id get no record. Those sharing an id share one, and the last
        // in the template sets its kind and text.
        if (c.id < 0) continue;
        HeadlessControl& hc = d.controls[c.id];
        hc.kind = c.kind;
        hc.text = c.text ? c.text : "";
    }
    windowSetProc(dlg, proc);
    // Comes last so that the procedure finds its controls filled in and can already call the dlg
    // functions, even dialogEnd.
    if (proc) proc({dlg, kMsgInitDialog, param, 0});
    return dlg;
}

int dialogRun(const DialogTemplate& t, WindowProc proc, long param) {
    int dlg = openDialog(t, proc, param, true);
    // If the init message already ended the dialog, the script is skipped and that result is
    // returned.
    if (g_state.dialogs[dlg].open && g_state.dialogScript) g_state.dialogScript(dlg);
    HeadlessDialog& d = g_state.dialogs[dlg];
    // A dialog that neither its procedure nor the script ended is closed here with result 0, so a
    // modal run cannot hang a test.
    int result = d.open ? 0 : d.result;
    d.open = false;
    windowSetProc(dlg, nullptr);
    return result;
}

int dialogCreate(const DialogTemplate& t, WindowProc proc, long param) {
    return openDialog(t, proc, param, false);
}

// Ending a closed dialog does nothing, so the first result stands. Removing the procedure keeps
// messages still queued for this id from reaching it.
void dialogEnd(int dlg, int result) {
    HeadlessDialog* d = findDialog(dlg);
    if (!d) return;
    d->result = result;
    d->open = false;
    windowSetProc(dlg, nullptr);
}

void dialogActivate(int) {}

void dlgSetText(int dlg, int id, const char* text) {
    if (findDialog(dlg)) headlessControl(dlg, id).text = text ? text : "";
}
void dlgGetText(int dlg, int id, char* text, int size) {
    // For a closed dialog the buffer still receives an empty, terminated string.
    copyOut(findDialog(dlg) ? headlessControl(dlg, id).text : std::string(), text, size);
}
void dlgSetCheck(int dlg, int id, bool checked) {
    if (findDialog(dlg)) headlessControl(dlg, id).checked = checked;
}
bool dlgGetCheck(int dlg, int id) { return findDialog(dlg) && headlessControl(dlg, id).checked; }
void dlgEnable(int dlg, int id, bool enabled) {
    if (findDialog(dlg)) headlessControl(dlg, id).enabled = enabled;
}
void dlgShow(int dlg, int id, bool shown) {
    if (findDialog(dlg)) headlessControl(dlg, id).shown = shown;
}
void dlgFocus(int dlg, int id) {
    HeadlessDialog* d = findDialog(dlg);
    if (!d) return;
    for (auto& [cid, c] : d->controls) c.focused = cid == id;
    // Needed when id has no record yet: the loop only visits existing controls, while this creates
    // the missing one.
    headlessControl(dlg, id).focused = true;
}
void dlgComboClear(int dlg, int id) {
    if (!findDialog(dlg)) return;
    headlessControl(dlg, id).items.clear();
    // Without this the selection could point at an entry that was just removed.
    headlessControl(dlg, id).sel = -1;
}
void dlgComboAdd(int dlg, int id, const char* text) {
    if (findDialog(dlg)) headlessControl(dlg, id).items.push_back(text ? text : "");
}
void dlgComboSetSel(int dlg, int id, int index) {
    if (!findDialog(dlg)) return;
    HeadlessControl& c = headlessControl(dlg, id);
    // Entries must be added before one is selected; with three items, index 3 leaves nothing
    // selected.
    c.sel = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
}
int dlgComboGetSel(int dlg, int id) { return findDialog(dlg) ? headlessControl(dlg, id).sel : -1; }
void dlgScrollSet(int dlg, int id, int min, int max, int pos) {
    if (!findDialog(dlg)) return;
    HeadlessControl& c = headlessControl(dlg, id);
    c.min = min;
    c.max = max;
    // std::clamp needs its low bound not above its high one, hence the max: range 0 to 10 turns 12
    // into 10, and a reversed range of 5 to 3 always gives 5.
    c.pos = std::clamp(pos, min, std::max(min, max));
}
int dlgScrollGet(int dlg, int id) { return findDialog(dlg) ? headlessControl(dlg, id).pos : 0; }
void dlgDrawFill(int dlg, int id, int, int, int, int, PalEntry) {
    if (findDialog(dlg)) ++headlessControl(dlg, id).paints;
}
void dlgDrawPicture(int dlg, int id, int, int, const uint8_t*, int, int, const PalEntry*) {
    if (findDialog(dlg)) ++headlessControl(dlg, id).paints;
}
void dlgDrawFrame(int dlg, int id, int, int, int, int, bool) {
    // Counts as a paint whether the frame is being shown or removed.
    if (findDialog(dlg)) ++headlessControl(dlg, id).paints;
}

// dialogs
void dlgLimitText(int dlg, int id, int limit) {
    if (findDialog(dlg)) headlessControl(dlg, id).limit = limit;
}
void dialogBaseUnits(int& charWidth, int& charHeight) {
    charWidth = 8;
    charHeight = 16;
}
void dlgSetCursor(int dlg, int kind) {
    if (HeadlessDialog* d = findDialog(dlg)) d->cursor = kind;
}
void headlessType(int dlg, int id, const std::string& text) {
    HeadlessControl& c = headlessControl(dlg, id);
    // The limit binds typed text only; dlgSetText ignores it. With limit 5, "abcdefg" becomes
    // "abcde". No change notification is sent, so a test that needs one calls headlessClick with
    // it.
    c.text = c.limit > 0 && static_cast<int>(text.size()) > c.limit ? text.substr(0, c.limit) : text;
}

// ---- Printing ---------------------------------------------------------------------------
int printLinesPerPage() {
    return g_state.linesPerPage == 0 && !g_state.printFile.empty() ? 60 : g_state.linesPerPage;
}
int printToFile(const char* path) {
    g_state.printFile = path ? path : "";
    return 1;
}
int printBegin(const char*) {
    // A refused job leaves the pages and target of the previous one untouched.
    if (g_state.printFails || printLinesPerPage() == 0) return 0;
    g_state.printTarget = g_state.printFile;
    // Starts the job with one empty page and drops the last job's. An empty list therefore means
    // that no job has begun, which is what printLine and printNewPage test.
    g_state.pages.assign(1, {});
    return 1;
}
int printLine(const char* text) {
    if (g_state.pages.empty()) return 0;
    // Page length is not enforced; the caller counts lines and asks for a new page.
    g_state.pages.back().push_back(text ? text : "");
    return 1;
}
int printNewPage() {
    if (g_state.pages.empty()) return 0;
    g_state.pages.emplace_back();
    return 1;
}
void printEnd() {}

// ---- Help -------------------------------------------------------------------------------
int helpShow(const char* dir, int context) {
    // The request is stored before the missing check, so tests can see what was asked for even
    // when it fails; helpShown counts successes only.
    g_state.helpDir = dir ? dir : "";
    g_state.helpContext = context;
    if (g_state.helpMissing) return 0;
    ++g_state.helpShown;
    return 1;
}

int platformStart(int&, char**) { return 1; }
void platformEnd() {}

// The status line's texts for highlighted menu items, and help by context number.
#include <cstring>
#include <string>

#include "resources/strings.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

namespace {

struct Pair {
    int id, value;
};

// Commands may share a topic: the three symmetry commands all give 752, and the five recent-file
// slots all give 762. A command without a row gets 0 from lookup.
const Pair kHelpContexts[] = {
    {kCmdNewPlot, 608}, {kCmdLoad, 609}, {kCmdSave, 610}, {kCmdParameters, 604}, {kCmdZoom, 636},
    {kCmdExit, 613}, {kCmdAbout, 614}, {kCmdMandelbrot0, 617}, {kCmdMandelbrotP, 618},
    {kCmdJulia, 619}, {kCmdJuliaTower, 620}, {kCmdMapReal, 630}, {kCmdMapImag, 631},
    {kCmdMapSum, 632}, {kCmdMapGreater, 633}, {kCmdMapAbs, 635}, {kCmdBiomorph, 637},
    {kCmdLogMap, 652}, {kCmdSetOnly, 639}, {kCmdRenormalize, 641}, {kCmdBinary, 642},
    {kCmdPhoenix, 653}, {kCmdInvert, 622}, {kCmdEscape, 643}, {kCmdLevel, 644},
    {kCmdContPotential, 623}, {kCmdShowPicture, 611}, {kCmdLevelOff, 652}, {kCmdSmallLog, 652},
    {kCmdAutoSave, 655}, {kCmdBackup, 656}, {kCmdAspect43, 626}, {kCmdWarn, 627},
    {kCmdPrintData, 679}, {kCmdResetFigure, 680}, {kCmdIndexedLog, 652}, {kCmdDecomposition, 642},
    {kCmdExternal, 642}, {kCmdMapLess, 634}, {kCmdPalette, 688}, {kCmdMapAbsReal, 689},
    {kCmdMapAbsImag, 690}, {kCmdSolidGuessing, 691}, {kCmdFormula, 693}, {kCmdAlert, 694},
    {kCmdTesseral, 695}, {kCmdSlice, 698}, {kCmdBibliography, 674}, {kCmdGettingStarted, 750},
    {kCmdGraded, 751}, {kCmdSymHorizontal, 752}, {kCmdSymVertical, 752}, {kCmdMapAbsSum, 755},
    {kCmdExHandle, 756}, {kCmdSymXY, 752}, {kCmdResetRanges, 680}, {kCmdAspect11, 626},
    {kCmdRecent1, 762}, {kCmdRecent2, 762}, {kCmdRecent3, 762}, {kCmdRecent4, 762},
    {kCmdRecent5, 762}, {kCmdUndo, 761}, {kCmdFastMandelbrot, 763}, {kCmdFastBiomorph, 763},
    {kCmdSize640, 767}, {kCmdSize800, 767}, {kCmdSize1024, 767}, {kCmdNewWindow, 769},
    {kCmdCloseWindow, 770}, {kCmdHotKeys, 771}, {kCmdFormulaHelp, 773},
};

// System commands and their help topics.
const Pair kSysHelp[] = {{kSysClose, 657}, {kSysSize, 658}, {kSysMove, 659}, {kSysMaximize, 660},
                         {kSysMinimize, 661}, {kSysRestore, 662}};

// N is deduced from the array, so a table can grow without a separate count. The scan is linear
// and the first matching row wins; 0 means no row matched, so no topic may itself be 0.
template <size_t N>
int lookup(const Pair (&table)[N], int id) {
    for (const Pair& p : table)
        if (p.id == id) return p.value;
    return 0;
}

// Popups known to the status line (their ids are their text ids).
const int kPopups[] = {kPopupSystem, kPopupProject, kPopupReset,    kPopupEdit,  kPopupSize,
                       kPopupType,   kPopupMap,     kPopupBreak,    kPopupRender, kPopupLevel,
                       kPopupDecomp, kPopupPixel,   kPopupSymmetry, kPopupFast,  kPopupColor,
                       kPopupAuto,   kPopupAspect,  kPopupWindow,   kPopupHelp};

}  // namespace

int statusTextId(long item, long flags) {
    // The closed state is a value of the whole flag word, so it is compared before the popup bit
    // is tested.
    if (flags == kMenuClosed) return kHotKeyText;
    if (flags & kMenuFlagPopup) {
        for (int p : kPopups)
            if (p == item) return p;
        // A popup missing from the list falls back to the hot-key line, so its id is not used as a
        // text id.
        return kHotKeyText;
    }
    // A plain item's id doubles as its text id.
    return static_cast<int>(item);
}

// Texts are cut to 128 characters as the line shows them.
void showStatusText(int id) {
    // The id is kept, not the finished text, so statusUnhide can rebuild the line with the depth
    // current at that time.
    statusid = id;
    char text[129];
    const char* s = loadString(id);
    // The hot-key line of a deep figure carries its depth.
    std::string deep;
    if (id == kHotKeyText) {
        deep = deepStatusText();
        if (deep.empty()) deep = deepUnavailableText();
        // The depth goes in front, so the cut at 128 characters takes the end of the hot keys
        // first.
        if (!deep.empty()) deep = deep + "     " + s;
    }
    if (!deep.empty()) s = deep.c_str();
    // Once after a picture load, what the load had to say takes the hot-key line's place.
    std::string note;
    // The swap empties the stored note, so the next hot-key line is the usual one. Under any other
    // id the note stays waiting.
    if (id == kHotKeyText) note.swap(shellstate.statusnote);
    if (!note.empty()) s = note.c_str();
    if (!*s) s = " ";
    // strncpy adds no terminator when the source fills the count: a text of 200 characters fills
    // text[0] to text[127], and the next line ends it.
    std::strncpy(text, s, 128);
    text[128] = 0;
    statusSetText(text);
}

// statusid is left alone, so statusUnhide can bring the same line back.
void statusHide() { statusShow(false); }

void statusUnhide() {
    statusShow(true);
    showStatusText(statusid);
}

int helpContext(int id) {
    // The window list's commands are kMaxWindows consecutive ids sharing one topic, so a range
    // test replaces table rows.
    if (id >= kCmdWindow1 && id < kCmdWindow1 + kMaxWindows) return 768;
    return lookup(kHelpContexts, id);
}

int sysHelpContext(int cmd) { return lookup(kSysHelp, cmd); }

void showHelp(int context) {
    cursorSet(kCursorWait);
    statusHide();
    const int shown = helpShow(helppath.c_str(), context);
    // Set before statusUnhide, which redraws from statusid; otherwise the text of the item help
    // was asked for would return.
    statusid = kHotKeyText;
    statusUnhide();
    cursorSet(kCursorArrow);
    // Reported last, so the message box opens with the arrow cursor and the status line already
    // restored.
    if (!shown) reportMissingHelp();
}

void reportMissingHelp() {
    beep();
    const std::string text = std::string(loadString(kTextHelpMissing)) + "\n" + helppath;
    messageBox(text.c_str(), loadString(kTextHelpCaption), kBoxOk, kIconWarning);
}

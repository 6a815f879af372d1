// The status line's texts for highlighted menu items, and help by context number.
#include <cstring>
#include <string>

#include "resources/strings.h"
#include "shell/shell.h"

namespace {

struct Pair {
    int id, value;
};

const Pair kHelpContexts[] = {
    {100, 608}, {101, 609}, {102, 610}, {104, 604}, {105, 636}, {106, 613}, {107, 614},
    {109, 617}, {110, 618}, {111, 619}, {113, 620}, {114, 630}, {115, 631}, {116, 632},
    {117, 633}, {118, 635}, {119, 637}, {121, 652}, {122, 639}, {123, 641}, {124, 642},
    {125, 653}, {127, 622}, {128, 643}, {129, 644}, {132, 623}, {133, 611}, {139, 652},
    {140, 652}, {141, 655}, {142, 656}, {143, 626}, {144, 627}, {185, 679}, {187, 680},
    {193, 652}, {202, 642}, {205, 642}, {207, 634}, {213, 688}, {215, 689}, {216, 690},
    {217, 691}, {218, 693}, {219, 694}, {220, 695}, {240, 698}, {242, 674}, {244, 750},
    {245, 751}, {246, 752}, {247, 752}, {253, 755}, {260, 756}, {265, 752}, {273, 680},
    {274, 626}, {276, 762}, {278, 762}, {279, 762}, {280, 762}, {281, 762}, {282, 761},
    {284, 763}, {287, 763}, {295, 767}, {296, 767}, {297, 767}, {299, 769}, {300, 770},
    {326, 771}, {328, 773},
};

// System commands and their help topics.
const Pair kSysHelp[] = {{kSysClose, 657}, {kSysSize, 658}, {kSysMove, 659}, {kSysMaximize, 660},
                         {kSysMinimize, 661}, {kSysRestore, 662}};

template <size_t N>
int lookup(const Pair (&table)[N], int id) {
    for (const Pair& p : table)
        if (p.id == id) return p.value;
    return 0;
}

// Popups known to the status line (their ids are their text ids).
const int kPopups[] = {146, 147, 196, 239, 298, 148, 149, 339, 340, 155,
                       203, 249, 256, 288, 151, 261, 283, 321, 152};

}  // namespace

int statusTextId(long item, long flags) {
    if (flags == kMenuClosed) return kHotKeyText;
    if (flags & kMenuFlagPopup) {
        for (int p : kPopups)
            if (p == item) return p;
        return kHotKeyText;
    }
    return static_cast<int>(item);
}

// Texts are cut to 128 characters as the line shows them.
void showStatusText(int id) {
    statusid = id;
    char text[129];
    const char* s = loadString(id);
    if (!*s) s = " ";
    std::strncpy(text, s, 128);
    text[128] = 0;
    statusSetText(text);
}

void statusHide() { statusShow(false); }

void statusUnhide() {
    statusShow(true);
    showStatusText(statusid);
}

int helpContext(int id) {
    if (id >= 301 && id <= 320) return 768;
    return lookup(kHelpContexts, id);
}

int sysHelpContext(int cmd) { return lookup(kSysHelp, cmd); }

void showHelp(int context) {
    cursorSet(kCursorWait);
    statusHide();
    const int shown = helpShow(helppath, context);
    statusid = kHotKeyText;
    statusUnhide();
    cursorSet(kCursorArrow);
    if (!shown) reportMissingHelp();
}

void reportMissingHelp() {
    beep();
    const std::string text = std::string(loadString(kTextHelpMissing)) + "\n" + helppath;
    messageBox(text.c_str(), loadString(kTextHelpCaption), kBoxOk, kIconWarning);
}

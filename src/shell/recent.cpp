// The five recent-file commands: a file of the recent list opened in a new drawing window.
#include <string>

#include "figure/figure.h"
#include "files/files.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

int recentSlot(int id) {
    switch (id) {
    case kCmdRecent1: return 1;
    case kCmdRecent2: return 2;
    case kCmdRecent3: return 3;
    case kCmdRecent4: return 4;
    case kCmdRecent5: return 5;
    default: return 0;
    }
}

void recentCommand(int slot) {
    if (slot < 1 || slot >= kRecentSlots || recentfiles[slot].empty()) return;
    // The old figure stays in its own window, so nothing is asked about it.
    if (!newWindow()) {
        beep();
        return;
    }
    menuGrey(kCmdUndo, true);
    cursorSet(kCursorWait);
    // Pushing the name moves the slots, so the name is taken out first.
    const std::string name = recentfiles[slot];
    startname = name;
    if (loadParameterFile(name.c_str(), FileOptions{})) {
        changed = 0;
        pushRecent(name);
        plotname = name;
        showLoaded(false, false);
        reportPictureMismatch();
    } else {
        beep();
        closeWindow();
    }
    cursorSet(kCursorArrow);
}

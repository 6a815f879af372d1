// The recent-file history, the settings record it is kept in, and the five recent-file
// commands: a file of the recent list opened in a new drawing window.
#include <string>

#include "figure/figure.h"
#include "files/files.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

void pushRecent(const std::string& name) {
    // A name longer than any path the system opens is not kept.
    const std::string copy = name.size() > kLongNameMax ? std::string() : name;  // name may be a slot
    for (int k = kRecentSlots - 1; k > 0; k--) recentfiles[k] = recentfiles[k - 1];
    recentfiles[0] = copy;
    relabelRecentItems();
}

Settings currentSettings() {
    Settings s;
    s.alertflag = alertflag;
    s.backupflag = backupflag;
    s.warnflag = warnflag;
    s.autosave = autosave;
    for (int k = 0; k < kRecentSlots; k++) s.recentfiles[k] = recentfiles[k];
    return s;
}

void useSettings(const Settings& s) {
    alertflag = s.alertflag;
    backupflag = s.backupflag;
    warnflag = s.warnflag;
    autosave = s.autosave;
    for (int k = 0; k < kRecentSlots; k++) recentfiles[k] = s.recentfiles[k];
    startname = recentfiles[0];
    relabelRecentItems();
}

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
        // Why the entry no longer opens is said as Load says it; the new window goes again.
        closeWindow();
        loadFailed();
    }
    cursorSet(kCursorArrow);
}

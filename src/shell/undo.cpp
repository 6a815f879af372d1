// The undo file written before a command changes the region or the formula, the Undo
// command that reads it back, and the backup file written after a save.
#include <string>

#include "files/files.h"
#include "figure/figure.h"
#include "shell/internal.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

// The zoom box, the dialogs and the size commands reach these through the shell's hooks.
int writeUndoHook() { return writeUndo(); }
int saveChangesHook() { return askSaveChanges() != kAnswerCancel; }

int writeUndo() {
    FileOptions opt;
    opt.gif = filekind.gif;
    opt.rgb = filekind.rgb;
    opt.dataonly = filekind.dataonly;
    if (!saveParameterFile(housekeepingPath(kUndoFile).c_str(), opt)) return 0;
    undoname = plotname;
    menuGrey(kCmdUndo, false);
    return 1;
}

void undoCommand() {
    cursorSet(kCursorWait);
    FileOptions opt;
    clearFileError();
    if (loadParameterFile(housekeepingPath(kUndoFile).c_str(), opt)) {
        changed = 0;
        plotname = undoname;
        showLoaded(false, false);
        reportPictureMismatch();
    } else {
        loadFailed();
    }
    cursorSet(kCursorArrow);
    menuGrey(kCmdUndo, true);
}

int writeBackupFile() {
    if (writeBackup(FileOptions{})) return 1;
    diskError();
    return 0;
}

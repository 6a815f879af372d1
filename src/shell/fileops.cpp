// The shell's fixed-file work: the automatic save, the "S", "F", "Q", "R" keys and the disk
// message the writers share.
#include <string>

#include "files/files.h"
#include "palette/palette.h"
#include "shell/internal.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

// Saves and reloads the figure under fixed housekeeping names, with no file chooser. The writers
// send every failure to one shared disk message, while the reader reports through loadFailed.
// quickSave and quickLoad choose the same file for the same dataOnly value, so what one wrote the
// other reads back.
void diskError() {
    beep();
    std::string caption = std::string("I/O Error: ") + fileErrorDetail();
    messageBox(withFileErrorReason("Problem with disk read/write.").c_str(), caption.c_str(), kBoxOk, kIconWarning);
}

void autoSaveFigure() {
    FileOptions opt;
    std::string path = housekeepingPath(kAutoSaveFile);
    if (!saveParameterFile(path.c_str(), opt)) {
        diskError();
        return;
    }
    // The backup is tried only after the save itself succeeded, so one call shows at most one disk
    // message.
    if (backupflag && !writeBackup(opt)) diskError();
}

void quickSave(bool dataOnly) {
    cursorSet(kCursorWait);
    FileOptions opt;
    opt.dataonly = dataOnly ? 1 : 0;
    std::string path = housekeepingPath(dataOnly ? kFunctionFile : kTempPlotFile);
    if (!saveParameterFile(path.c_str(), opt)) diskError();
    cursorSet(kCursorArrow);
}

void quickLoad(bool dataOnly) {
    const bool loadedSlot = palslot == kLoadedSlot && !dataOnly;
    // Leaves the loaded slot before the read; a failed read switches back to it. A data-only load
    // never moves.
    if (loadedSlot) switchSlot(0);
    cursorSet(kCursorWait);
    FileOptions opt;
    opt.dataonly = dataOnly ? 1 : 0;
    std::string path = housekeepingPath(dataOnly ? kFunctionFile : kTempPlotFile);
    clearFileError();
    if (loadParameterFile(path.c_str(), opt)) {
        if (!dataOnly) {
            changed = 0;
            // The picture's palette is now slot 10 and current.
            realisePalette(palslot);
            viewUpdate(0, 0, picwidth, picheight);
            noteOpenedView();
            reportPictureMismatch();
        }
    } else {
        loadFailed();
        if (loadedSlot) switchSlot(kLoadedSlot);
    }
    cursorSet(kCursorArrow);
}

// The Load and Save commands: their file choosers and kinds, the failure messages, and the
// question that protects a changed figure.
#include "shell/loadsave.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "figure/figure.h"
#include "files/files.h"
#include "palette/palette.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

const FileFilter kLoadFilters[kLoadKinds] = {
    {"BMP files + KV files(*.bmp, *.kv)", "*.bmp; *.kv"},
    {"GIF files + KV files(*.gif, *.kv)", "*.gif; *.kv"},
    {"BMP files only(*.bmp)", "*.bmp"},
    {"GIF files only(*.gif)", "*.gif"},
    {"BMP Palette files(*.bmp)", "*.bmp"},
    {"KV files only(*.kv)", "*.kv"},
    {"TEMPLATE(*.kv)", "*.kv"},
    {"PALETTES (*.pl)", "*.pl"},
    {"PNG files only(*.png)", "*.png"},
};

const FileFilter kSaveFilters[4] = {
    {"BMP files + KV files(*.bmp, *.kv)", "*.bmp; *.kv"},
    {"GIF files + KV files(*.gif, *.kv)", "*.gif; *.kv"},
    {"KV files only(*.kv)", "*.kv"},
    {"PALETTES (*.pl)", "*.pl"},
};

namespace {

constexpr const char* kChangedText = "This function has changed.\nDo you wish to save the changes?";
constexpr const char* kReplaceText = "File Exists, Replace?";
constexpr const char* kMismatchText =
    "The picture beside this figure file was not saved with it.\nPlot the figure again to see its picture.";

void clearKind() {
    filekind = FileKindFlags{};
    templateload = 0;
}

void startCommand(int id) {
    clearKind();
    clearFileError();
    lastfilecommand = id;
}

bool fileExists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

FileOptions figureOptions() {
    FileOptions opt;
    opt.gif = filekind.gif;
    opt.rgb = filekind.rgb;
    opt.dataonly = filekind.dataonly;
    return opt;
}

// Load kinds by their number in the long list.
void setLoadKind(int kind) {
    switch (kind) {
    case 2: filekind.gif = 1; break;
    case 3: filekind.bitmaponly = 1; break;
    case 4: filekind.bitmaponly = 1; filekind.gif = 1; break;
    case 5: filekind.bmppalette = 1; break;
    case 6: filekind.dataonly = 1; break;
    case 7: filekind.dataonly = 1; templateload = 1; break;
    case 8: filekind.palettefile = 1; break;
    case 9: filekind.bitmaponly = 1; filekind.png = 1; break;
    default: break;
    }
}

void setSaveKind(int kind) {
    switch (kind) {
    case 1: filekind.rgb = 1; break;
    case 2: filekind.gif = 1; break;
    case 3: filekind.dataonly = 1; break;
    case 4: filekind.palettefile = 1; break;
    default: break;
    }
}

// The figure file a Load reads: the name with ".KV", as Save writes it; a file of the same base
// name ending in ".kv" when only that one is there (names are case-sensitive here).
std::string figureFileToLoad(const std::string& chosen) {
    std::string name = replaceExtension(chosen, ".KV");
    if (!fileExists(name)) {
        std::string lower = replaceExtension(chosen, ".kv");
        if (fileExists(lower)) return lower;
    }
    return name;
}

// A chosen file title without "." gets ".kv".
std::string withKvIfBare(const char* chosen) {
    std::string name = chosen ? chosen : "";
    const size_t slash = name.rfind('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".kv";
    return name;
}

void becomeCurrentName(const std::string& name) {
    pushRecent(name);
    plotname = name;
    startname = name;
}

}  // namespace

std::string kindFileName(const char* chosen, const char* ext) { return replaceExtension(withKvIfBare(chosen), ext); }

namespace {

// The figure file a Save writes: the name with ".KV", or with ".kv" when only that one is there,
// so that the file the user picked is the one replaced and no second figure file appears beside it.
std::string figureFileToSave(const char* chosen) {
    const std::string upper = kindFileName(chosen, ".KV");
    if (!fileExists(upper)) {
        const std::string lower = kindFileName(chosen, ".kv");
        if (fileExists(lower)) return lower;
    }
    return upper;
}

// The existing file a figure Save would replace: the figure file, else the picture written beside
// it (an unrelated picture of the same base name would otherwise be lost without a word); "" when
// there is none.
std::string fileToReplace(const std::string& figureName) {
    if (fileExists(figureName)) return figureName;
    if (filekind.dataonly) return "";
    const std::string picture = replaceExtension(figureName, filekind.gif ? ".gif" : ".bmp");
    return fileExists(picture) ? picture : "";
}

}  // namespace

void loadFailed() {
    const int mark = fileErrorMark();
    if (mark == kMarkNotLoadable) {
        beep();
        messageBox(withFileErrorReason("Can't load this file.").c_str(), "Load Function/Palettes", kBoxOk,
                   kIconWarning);
    } else if (mark == kMarkNoMemory) {
        beep();
        messageBox(withFileErrorReason("Can't load function.").c_str(), "Not enough memory.", kBoxOk, kIconWarning);
    } else if (mark == kMarkNotFound) {
        beep();
        messageBox(withFileErrorReason("Can't locate file.").c_str(), fileErrorDetail(), kBoxOk, kIconWarning);
    } else {
        diskError();
    }
}

void reportPictureMismatch() {
    if (deepDataDamaged()) {
        beep();
        messageBox("The deep-zoom data of this figure file is damaged: its figures are loaded as "
                   "the views their double-precision corners give.",
                   plotname.c_str(), kBoxOk, kIconWarning);
    }
    if (!pictureMismatch()) return;
    beep();
    messageBox(kMismatchText, plotname.c_str(), kBoxOk, kIconWarning);
}

void showLoaded(bool paletteFile, bool paletteFromBmp) {
    cursorSet(kCursorWait);
    if (!paletteFile) realisePalette(palslot);
    if (!paletteFromBmp) {
        windowSetCaption(plotname.c_str());
        relabelWindowItem(curwindow);
    }
    if (!paletteFile && !paletteFromBmp) noteView();
    editorslot = -1;
    viewUpdate(0, 0, picwidth, picheight);
    cursorSet(kCursorArrow);
}

void loadCommand() {
    startCommand(kCmdLoad);
    if (changed && warnflag) {
        if (askSaveChanges() == kAnswerCancel) {
            clearKind();
            return;
        }
        // A save inside the question ran as its own command.
        startCommand(kCmdLoad);
    } else {
        changed = 0;
    }

    // With 20 drawing windows no new one can be opened: only the single-kind entries.
    const bool shortList = numwindows >= kMaxWindows;
    int shown = loadfilterindex;
    if (shortList) {
        loadpattern = "*.*";
        shown = loadfilterindex > 6 ? loadfilterindex - 2 : 1;
    }
    const FileFilter* table = shortList ? kLoadFilters + kLoadShortFirst : kLoadFilters;
    const int count = shortList ? kLoadKinds - kLoadShortFirst : kLoadKinds;
    std::string path = loadpattern;
    int index = shown - 1;
    if (!fileChooseOpen("Load Function/Palettes", table, count, index, path)) {
        clearKind();
        return;
    }
    if (index < 0 || index >= count) index = 0;
    const int kind = index + 1 + (shortList ? kLoadShortFirst : 0);
    loadfilterindex = kind;
    const std::string name = withKvIfBare(path.c_str());
    setLoadKind(kind);
    loadpattern = kLoadFilters[kind - 1].pattern;

    bool opened = false;
    if (kind == 1) {
        if (!newWindow()) {
            beep();
            clearKind();
            return;
        }
        opened = true;
        menuGrey(kCmdUndo, true);
    }

    int ok = 0;
    if (filekind.bmppalette) {
        cursorSet(kCursorWait);
        ok = loadPaletteFromPicture(name.c_str());
    } else if (filekind.palettefile) {
        ok = loadPaletteFile(name.c_str());
    } else {
        const std::string figname = figureFileToLoad(name);
        cursorSet(kCursorWait);
        if (filekind.png) {
            ok = loadPictureNamed(existingWithExtension(figname, ".png").c_str());
        } else if (filekind.bitmaponly) {
            ok = loadPictureFile(figname.c_str(), filekind.gif);
        } else {
            ok = loadParameterFile(figname.c_str(), figureOptions());
            if (!ok && opened) closeWindow();
            if (ok && kind == 1) becomeCurrentName(figname);
        }
    }
    cursorSet(kCursorArrow);

    if (!ok) {
        loadFailed();
    } else {
        changed = 0;
        showLoaded(filekind.palettefile != 0, filekind.bmppalette != 0);
        if (!filekind.palettefile && !filekind.bmppalette && !filekind.bitmaponly) reportPictureMismatch();
    }
    clearKind();
}

SaveResult saveCommand(bool withBackup) {
    startCommand(kCmdSave);
    std::string path = plotname;
    int index = savefilterindex - 1;
    if (!fileChooseSave("Save Function/Palettes", kSaveFilters, 4, index, path)) {
        clearKind();
        return kSaveCancelled;
    }
    if (index < 0 || index >= 4) index = 0;
    savefilterindex = index + 1;
    setSaveKind(savefilterindex);

    int ok = 0;
    if (filekind.palettefile) {
        cursorSet(kCursorWait);
        const std::string name = kindFileName(path.c_str(), ".PL");
        // Palette files are always written with ".pl".
        const std::string written = replaceExtension(name, ".pl");
        if (fileExists(written) && messageBox(kReplaceText, written.c_str(), kBoxOkCancel, kIconInfo) != kAnswerOk) {
            cursorSet(kCursorArrow);
            clearKind();
            return kSaveCancelled;
        }
        ok = savePaletteFile(name.c_str());
    } else {
        const std::string name = figureFileToSave(path.c_str());
        const std::string replaced = fileToReplace(name);
        if (!replaced.empty() && messageBox(kReplaceText, replaced.c_str(), kBoxOkCancel, kIconInfo) != kAnswerOk) {
            clearKind();
            return kSaveCancelled;
        }
        cursorSet(kCursorWait);
        ok = saveParameterFile(name.c_str(), figureOptions());
        if (ok && !filekind.dataonly && !filekind.gif) becomeCurrentName(name);
    }
    cursorSet(kCursorArrow);

    if (!ok) {
        clearKind();
        diskError();
        return kSaveFailed;
    }
    if (!filekind.dataonly && !filekind.gif && !filekind.palettefile && !filekind.bmppalette) {
        windowSetCaption(plotname.c_str());
        changed = 0;
        relabelWindowItem(curwindow);
    }
    clearKind();
    if (backupflag && withBackup) {
        cursorSet(kCursorWait);
        writeBackupFile();
        cursorSet(kCursorArrow);
    }
    return kSaveDone;
}

int askSaveChanges() {
    const int answer = messageBox(kChangedText, plotname.c_str(), kBoxYesNoCancel, kIconInfo);
    if (answer == kAnswerNo || answer == kAnswerCancel) return answer;
    // A save that failed keeps the caller from going on and losing the figure; a chooser
    // closed without a name goes on without saving.
    if (saveCommand(false) == kSaveFailed) return kAnswerCancel;
    return 0;
}

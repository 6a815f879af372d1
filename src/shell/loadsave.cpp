// The Load and Save commands: their file choosers and kinds, the failure messages, and the
// question that protects a changed figure.
#include "shell/loadsave.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "figure/figure.h"
#include "files/codecs.h"
#include "files/files.h"
#include "palette/palette.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "shell/state.h"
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

const FileFilter kSaveFilters[kSaveKinds] = {
    {"BMP files + KV files(*.bmp, *.kv)", "*.bmp; *.kv"},
    {"GIF files + KV files(*.gif, *.kv)", "*.gif; *.kv"},
    {"KV files only(*.kv)", "*.kv"},
    {"PALETTES (*.pl)", "*.pl"},
    {"PNG files + KV files(*.png, *.kv)", "*.png; *.kv"},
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
    opt.png = filekind.png;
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
    case 5: filekind.png = 1; break;
    default: break;
    }
}

// The extension of a name's last path component in lower case (".kv"), "" without one.
std::string lowerExtension(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = name.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Whether a chooser pattern ("*.bmp; *.kv") lists the extension ext.
bool patternTakes(const char* pattern, const std::string& ext) {
    return (std::string(pattern) + ";").find("*" + ext + ";") != std::string::npos;
}

// The figure file a Load reads: the name chosen when it is a figure file there, else the name
// with the extension ".kv" in whatever case it has on the disk.
std::string figureFileToLoad(const std::string& chosen) {
    if (lowerExtension(chosen) == ".kv" && fileExists(chosen)) return chosen;
    return existingWithExtension(chosen, ".kv");
}

// A chosen file title without "." gets ".kv".
std::string withKvIfBare(const char* chosen) {
    std::string name = chosen ? chosen : "";
    const size_t slash = name.rfind('/');
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) name += ".kv";
    return name;
}

// A save of the figure with its BMP becomes the window's name; one of its data alone or with
// another kind of picture does not.
bool namesTheFigure() { return !filekind.dataonly && !filekind.gif && !filekind.png; }

void becomeCurrentName(const std::string& name) {
    pushRecent(name);
    plotname = name;
    startname = name;
}

}  // namespace

int loadKindForName(int kind, const std::string& name, bool shortList) {
    const std::string ext = lowerExtension(name);
    if (kind < 1 || kind > kLoadKinds || ext.empty() || patternTakes(kLoadFilters[kind - 1].pattern, ext)) return kind;
    static const struct {
        const char* ext;
        int kind;
    } kByExtension[] = {{".kv", 1}, {".bmp", 3}, {".gif", 4}, {".pl", 8}, {".png", 9}};
    for (const auto& e : kByExtension) {
        if (ext == e.ext && !(shortList && e.kind <= kLoadShortFirst)) return e.kind;
    }
    return kind;
}

std::string kindFileName(const char* chosen, const char* ext) { return replaceExtension(withKvIfBare(chosen), ext); }

namespace {

// The figure file a Save writes: the figure file chosen in the chooser when it is there (so the
// file the user picked is the one replaced), else the name with ".kv".
std::string figureFileToSave(const char* chosen) {
    const std::string name = withKvIfBare(chosen);
    if (lowerExtension(name) == ".kv" && fileExists(name)) return name;
    return replaceExtension(name, ".kv");
}

// The existing file a figure Save would replace: the figure file, else the picture written beside
// it (an unrelated picture of the same base name would otherwise be lost without a word); "" when
// there is none.
std::string fileToReplace(const std::string& figureName) {
    if (fileExists(figureName)) return figureName;
    if (filekind.dataonly) return "";
    const std::string picture = replaceExtension(figureName, filekind.png ? ".png" : filekind.gif ? ".gif" : ".bmp");
    return fileExists(picture) ? picture : "";
}

}  // namespace

LoadMessage loadFailureMessage() {
    const int mark = fileErrorMark();
    if (mark == kMarkNotLoadable) {
        std::string caption = "Load Function/Palettes";
        if (fileErrorCode() > 0) caption += std::string(" (") + fileErrorDetail() + ")";
        return {withFileErrorReason("Can't load this file."), caption};
    }
    if (mark == kMarkNoMemory) return {withFileErrorReason("Can't load function."), "Not enough memory."};
    if (mark == kMarkNotFound) return {withFileErrorReason("Can't locate file."), fileErrorDetail()};
    return {withFileErrorReason("Problem with disk read/write."), std::string("I/O Error: ") + fileErrorDetail()};
}

void loadFailed() {
    const LoadMessage m = loadFailureMessage();
    beep();
    messageBox(m.text.c_str(), m.caption.c_str(), kBoxOk, kIconWarning);
}

// The note names the file by its full path; the line, 128 characters, has room for its name only.
void showPictureNote() {
    const std::string& note = pictureLoadNote();
    shellstate.statusnote = note.substr(note.rfind('/') + 1);
}

void reportPictureMismatch() {
    showPictureNote();
    if (deepDataDamaged()) {
        beep();
        messageBox(kDeepDataDamagedWarning, plotname.c_str(), kBoxOk, kIconWarning);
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
    if (!paletteFile && !paletteFromBmp) noteOpenedView();
    editorslot = -1;
    viewUpdate(0, 0, picwidth, picheight);
    cursorSet(kCursorArrow);
}

// A PNG korvo-render made carries the figure it shows: after its picture is loaded, the user
// may load that figure too.
void offerCarriedFigure(const std::string& png) {
    PngFigure carried;
    if (!readPngFigure(png.c_str(), carried)) {
        clearFileError();
        return;
    }
    const std::string text = "This picture carries its figure (" + carried.summary + "). Load the figure too?";
    if (messageBox(text.c_str(), png.c_str(), kBoxYesNo, kIconQuestion) != kAnswerYes) return;
    FileOptions opt;
    opt.nopicture = 1;
    if (!loadPngFigure(png.c_str(), carried, opt)) loadFailed();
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
    loadfilterindex = index + 1 + (shortList ? kLoadShortFirst : 0);
    const std::string name = withKvIfBare(path.c_str());
    const int kind = loadKindForName(loadfilterindex, name, shortList);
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
    } else if (filekind.png) {
        cursorSet(kCursorWait);
        const std::string png = existingWithExtension(name, ".png");
        ok = loadPictureNamed(png.c_str());
        if (ok) offerCarriedFigure(png);
    } else {
        const std::string figname = figureFileToLoad(name);
        cursorSet(kCursorWait);
        if (filekind.bitmaponly) {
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
        if (filekind.bitmaponly || filekind.png) showPictureNote();
        else if (!filekind.palettefile && !filekind.bmppalette) reportPictureMismatch();
    }
    clearKind();
}

SaveResult saveCommand(bool withBackup) {
    startCommand(kCmdSave);
    std::string path = plotname;
    int index = savefilterindex - 1;
    if (!fileChooseSave("Save Function/Palettes", kSaveFilters, kSaveKinds, index, path)) {
        clearKind();
        return kSaveCancelled;
    }
    if (index < 0 || index >= kSaveKinds) index = 0;
    savefilterindex = index + 1;
    setSaveKind(savefilterindex);

    int ok = 0;
    if (filekind.palettefile) {
        cursorSet(kCursorWait);
        const std::string name = kindFileName(path.c_str(), ".pl");
        if (fileExists(name) && messageBox(kReplaceText, name.c_str(), kBoxOkCancel, kIconInfo) != kAnswerOk) {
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
        if (ok && namesTheFigure()) becomeCurrentName(name);
    }
    cursorSet(kCursorArrow);

    if (!ok) {
        clearKind();
        diskError();
        return kSaveFailed;
    }
    if (namesTheFigure() && !filekind.palettefile) {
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

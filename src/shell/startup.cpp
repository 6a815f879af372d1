// Start-up: the main window, the first drawing window, the figure opened at start or the
// default figure plotted at once; and the message loop.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "palette/palette.h"
#include "resources/menu.h"
#include "shell/internal.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

namespace {

const char* currentTitle() { return plotname.c_str(); }

void setTitle(const char* title) {
    plotname = title ? title : "";
    windowSetCaption(plotname.c_str());
}

// A new picture size or drawing window: scroll back to the start. The ranges follow the
// window's picture area once its size is known, as a resize would set them, so a picture
// larger than the window can be scrolled at once.
void scrollReset(int maxx, int maxy) {
    scrollx = scrolly = 0;
    scrollmaxx = clientwidth > 0 ? std::max(0, picwidth - clientwidth) : maxx;
    scrollmaxy = clientheight > 0 ? std::max(0, picheight - clientheight) : maxy;
    scrollSetPos(kScrollH, 0, false);
    scrollSetPos(kScrollV, 0, false);
    if (!scrollfrozen) restoreScrollRanges();
    viewSetOffset(0, 0);
}

// Opens a figure file with the picture saved beside it; on success the window shows it, unchanged.
int openFigure(const char* name, int show) {
    FileOptions opt;
    if (!loadParameterFile(name, opt)) return 0;
    windowShow(show);
    windowShow(kShowMaximized);
    realisePalette(palslot);
    viewUpdate(0, 0, picwidth, picheight);
    changed = 0;
    reportPictureMismatch();
    return 1;
}

std::string programPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace

std::string buildHelpPath(const std::string& exePath) {
    const size_t slash = exePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
    const std::string beside = folder + "help";
    if (access(beside.c_str(), R_OK) == 0) return beside;
    const std::string installed = folder + "../share/korvo/help";
    return access(installed.c_str(), R_OK) == 0 ? installed : beside;
}

void setDefaultFigure() { setStartupFigure(); }

int takeThreadsOption(int& argc, char** argv, std::string& error) {
    shellstate.threadoption = -1;
    int taken = -1;
    int out = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") != 0) {
            argv[out++] = argv[i];
            continue;
        }
        int n;
        if (i + 1 >= argc || !threadCountText(argv[i + 1], n)) {
            error = "--threads takes a number of 0 (all cores) to 1024";
            return 0;
        }
        taken = n;
        i++;
    }
    shellstate.threadoption = taken;
    argc = out;
    argv[argc] = nullptr;
    return 1;
}

int shellStart(const char* startFile, int show) {
    fpArmFull();
    std::string threadsError;
    setPlotThreads(shellstate.threadoption >= 0 ? shellstate.threadoption : readThreadSetting(threadsError));
    aspect = 1;
    windowSetProc(kMainWindow, mainWindowProc);
    windowSetProc(kPictureWindow, pictureWindowProc);
    figureMenuRefresh = refreshMenus;
    surfaceTitle = currentTitle;
    surfaceSetTitle = setTitle;
    surfaceScrollReset = scrollReset;

    if (!windowCreateMain("Korvo32", kKorvoMenu, kKorvoMenuCount, statusheight) || statusheight == 0) {
        windowDestroyMain();
        releaseSurfaces();
        return 0;
    }
    helppath = buildHelpPath(programPath());
    acceleratorSet(kIdKorvo, kIdKorvoCount);
    if (!startSurfaces()) {
        windowDestroyMain();
        return 0;
    }
    statusid = kHotKeyText;
    showStatusText(statusid);
    exhandle = 1;
    realisePalette(palslot);

    std::string titlePalette = housekeepingPath(kTitlePalette);
    if (access(titlePalette.c_str(), R_OK) == 0) loadPaletteFile(titlePalette.c_str());

    plotname = "New Plot";
    const std::string commandFile = startFile ? startFile : "";
    fig.sector = 0;
    clearFigureArea();

    // The settings are read in every case: their options and recent files are written back
    // at exit. Their last file is only used when the command line names none.
    std::string settingsProblem;
    useSettings(readSettings(&settingsProblem));
    // What engine.conf and korvo.ini could not give is told before any file opens.
    const std::string problems = threadsError + (threadsError.empty() || settingsProblem.empty() ? "" : "\n") + settingsProblem;
    if (!problems.empty()) {
        beep();
        messageBox(problems.c_str(), "Korvo", kBoxOk, kIconWarning);
    }
    bool opened = false;
    // A palette file given to open (a file manager's double-click) colours the default figure.
    const bool paletteFile = commandFile.size() > 3 && strcasecmp(commandFile.c_str() + commandFile.size() - 3, ".pl") == 0;
    if (paletteFile) {
        if (!loadPaletteFile(commandFile.c_str())) loadFailed();
    } else if (!commandFile.empty()) {
        startname = commandFile;
        opened = openFigure(startname.c_str(), show);
        // The user asked for this file: why it did not open is told before the fall-back.
        if (!opened) loadFailed();
    } else {
        if (!startname.empty() && openFigure(startname.c_str(), show)) {
            opened = true;
            plotname = startname;
            windowSetCaption(plotname.c_str());
        }
    }
    if (!opened || startname.empty()) startname = "*.*";
    if (!opened && !paletteFile) {
        startname = housekeepingPath(kTitleFigure);
        opened = openFigure(startname.c_str(), show);
    }
    relabelRecentItems();
    if (opened) {
        plotname = startname;
        relabelWindowItem(0);
        noteOpenedView();
        showStatusText(statusid);
        dumpViewForTests();
        return 1;
    }

    fig.sector = 0;
    clearFigureArea();
    windowShow(show);
    windowShow(kShowMaximized);
    setDefaultFigure();
    refreshMenus();
    menuAttach(false);
    switchSlot(0);
    realisePalette(0);
    runDriver(false);
    noteView();
    menuAttach(true);
    menuGrey(kCmdContinue, fig.continueflag != 1);
    return 1;
}

int shellRun() {
    Message m;
    while (waitMessage(m)) {
        if (!acceleratorTranslate(m)) dispatchMessage(m);
    }
    return static_cast<int>(m.a);
}

// Written beside the target and renamed, so a reader never sees half a file.
void dumpViewForTests() {
    const char* path = std::getenv("KORVO_VIEW_DUMP");
    if (!path || !*path) return;
    const std::string part = std::string(path) + ".part";
    if (viewSave(part.c_str())) std::rename(part.c_str(), path);
}

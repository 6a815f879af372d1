// Start-up: the main window, the first drawing window, the figure opened at start or the
// default figure plotted at once; and the message loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine/threadsetting.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "palette/palette.h"
#include "resources/menu.h"
#include "shell/internal.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

const char* currentTitle() { return plotname; }

void setTitle(const char* title) {
    setText(plotname, title);
    windowSetCaption(plotname);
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

// Opens a figure file with its picture; on success the window shows it, unchanged.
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
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return buf;
}

}  // namespace

void firstWord(const char* cmdline, char* out, int size) {
    char line[128];
    std::strncpy(line, cmdline ? cmdline : "", 127);
    line[127] = 0;
    int n = 0;
    while (line[n] && line[n] != ' ' && n < size - 1) {
        out[n] = line[n];
        ++n;
    }
    out[n] = 0;
}

void buildHelpPath(const char* exePath, char out[128]) {
    char name[128];
    std::strncpy(name, exePath ? exePath : "", 127);
    name[127] = 0;
    int cut = static_cast<int>(std::strlen(name));
    while (cut > 0 && name[cut - 1] != '/') --cut;
    name[cut] = 0;
    // "help" and the page names must fit behind the folder.
    if (cut + 11 < 127) {
        std::snprintf(out, 128, "%shelp", name);
        if (access(out, R_OK) != 0) {
            char installed[256];
            std::snprintf(installed, sizeof installed, "%s../share/korvo/help", name);
            if (std::strlen(installed) < 128 && access(installed, R_OK) == 0) std::strcpy(out, installed);
        }
    } else {
        std::snprintf(out, 128, "%s?", name);
    }
}

void setDefaultFigure() { setStartupFigure(); }

int shellStart(const char* cmdline, int show) {
    fpArmFull();
    setPlotThreads(applyThreadSetting());
    aspect = 1;
    windowSetProc(kMainWindow, mainWindowProc);
    windowSetProc(kPictureWindow, pictureWindowProc);
    figureMenuRefresh = refreshMenus;
    recentMenuRefresh = relabelRecentItems;
    surfaceTitle = currentTitle;
    surfaceSetTitle = setTitle;
    surfaceScrollReset = scrollReset;

    if (!windowCreateMain("Korvo32", kKorvoMenu, kKorvoMenuCount, statusheight) || statusheight == 0) {
        windowDestroyMain();
        releaseSurfaces();
        return 0;
    }
    buildHelpPath(programPath().c_str(), helppath);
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

    setText(plotname, "New Plot");
    firstWord(cmdline, startname, kStartNameSize);
    fig.sector = 0;
    clearFigureArea();

    // The settings are read in every case: their options and recent files are written back
    // at exit. Their last file is only used when the command line names none.
    char commandFile[kStartNameSize];
    setText(commandFile, startname);
    readSettings();
    bool opened = false;
    if (commandFile[0]) {
        setText(startname, commandFile);
        opened = openFigure(startname, show);
    } else {
        if (startname[0] && openFigure(startname, show)) {
            opened = true;
            setText(plotname, startname);
            windowSetCaption(plotname);
        }
    }
    if (!opened || !startname[0]) setText(startname, "*.*");
    if (!opened) {
        std::string title = housekeepingPath(kTitleFigure);
        setText(startname, title.c_str());
        opened = openFigure(startname, show);
    }
    relabelRecentItems();
    if (opened) {
        setText(plotname, startname);
        relabelWindowItem(0);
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

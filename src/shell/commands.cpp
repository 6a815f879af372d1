// Command dispatch: what each menu command does to the figure and the options.
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "shell/dialogs.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "shell/zoom.h"
#include "surfaces/surfaces.h"

namespace {

// The Map items and the limitflag value each selects.
int mapValue(int id) {
    switch (id) {
    case 116: return 0;
    case 117: return 1;
    case 118: return 2;
    case 114: return 3;
    case 115: return 4;
    case 207: return 5;
    case 215: return 6;
    case 216: return 7;
    case 253: return 8;
    default: return -1;
    }
}

void setType(int julia) {
    if (fig.julia == julia) return;
    fig.julia = julia;
    if (julia == 13) fig.spinflag = 0;
    refreshMenus();
}

void setMap(int id) {
    const int v = mapValue(id);
    if (fig.limitflag == v) return;
    if (v == 2) {
        if (fig.fastflag == 2) fig.fastflag = 0;
    } else if (v == 5) {
        if (fig.fastflag != 2) fig.fastflag = 0;
    } else {
        fig.fastflag = 0;
    }
    fig.limitflag = v;
    refreshMenus();
}

void setLevel(int level) {
    if (fig.levelflag == level) return;
    fig.levelflag = level;
    if (level == 1) {
        if (fig.fastflag != 1) fig.fastflag = 0;
    } else if (level != 0) {
        fig.fastflag = 0;
    }
    refreshMenus();
}

void binary() {
    int& p = fig.preflag;
    if (p == 1) p = 0;
    else if (p == 3) p = 5;
    else if (p == 4 || p == 5) p = 3;
    else p = 1;
    refreshMenus();
}

void externalInternal() {
    int& p = fig.preflag;
    if (p > 2) {
        menuRelabel(205, "Ex&ternal");
        p = p == 5 ? 0 : p - 2;
    } else {
        menuRelabel(205, "In&ternal");
        p = p == 0 ? 5 : p + 2;
    }
}

void renormalize() {
    if (fig.qflag == 1) {
        fig.qflag = 0;
        if (fig.bioflag == 2) fig.bioflag = 0;
    } else {
        fig.qflag = 1;
        fig.fastflag = 0;
        fig.defaultflag = 0;
        fig.convcolor = 0;
        fig.newflag = 0;
        fig.boundflag = 0;
        fig.degree = 2;
        if (fig.convlimit == 0) fig.convlimit = 0.0001;
    }
    refreshMenus();
}

void fastMode(int mode) {
    if (fig.fastflag == mode) {
        fig.fastflag = 0;
    } else {
        fig.bioflag = mode == 4 ? 1 : 0;
        fig.switchflag = 0;
        fig.newflag = 0;
        fig.qflag = 0;
        fig.defaultflag = 0;
        fig.spinflag = 0;
        fig.boundflag = 0;
        fig.limitflag = 2;
        fig.epflag = 0;
        fig.convcolor = 0;
        fig.solidflag = 1;
        if (fig.levelflag == 2 || fig.levelflag == 3 || fig.levelflag > 4) fig.levelflag = 0;
        fig.fastflag = mode;
    }
    refreshMenus();
}

void setSymmetry(int s) {
    fig.symmetry = fig.symmetry == s ? 0 : s;
    refreshMenus();
}

void aspectCommand(int id) {
    if (id == 143) {
        if (aspect == 1) {
            aspect = 0;
        } else {
            aspect = 1;
            if (!fig.regionmode) fig.isteps = static_cast<int>(fig.rsteps * 0.75);
        }
    } else if (aspect == 2) {
        aspect = 0;
        if (!fig.regionmode) fig.isteps = static_cast<int>(fig.rsteps * 0.75);
    } else {
        aspect = 2;
        if (!fig.regionmode) {
            fig.isteps = fig.rsteps;
            if (picheight < fig.rsteps) fig.rsteps = fig.isteps = picheight;
        }
    }
    refreshMenus();
}

void sizeCommand(int width) {
    if (writeUndoFile) writeUndoFile();
    if (picwidth == width) return;
    if (!setPictureSize(width)) return;
    resetColumnTables();
}

void resetFigureCommand() {
    if (warnflag && messageBox("Okay to reset this figure?", plotname, kBoxOkCancel, kIconInfo) != kAnswerOk)
        return;
    resetfigure(figurenumber);
}

void showPicture() {
    if (picturewindow) return;
    if (!fullViewOpen()) {
        beep();
        return;
    }
    picturewindow = 1;
}

void exitCommand() {
    if (changed && warnflag && saveChangesQuestion && !saveChangesQuestion()) return;
    destroyMainWindow();
}

void newWindowCommand() {
    if (!newWindow()) {
        beep();
        return;
    }
    menuGrey(282, true);  // the undo file belongs to the previous window
    changed = 0;
    figurenumber = 0;
    for (int n = 0; n < 4; ++n) resetfigure(n);
    refreshMenus();
    fig.sector = 0;
    clearFigureArea();
    viewUpdate(0, 0, picwidth, picheight);
}

void exHandleCommand() {
    toggleOption(260, exhandle);
    if (exhandle)
        fpArmFull();
    else
        fpArmDivide();
}

}  // namespace

int doCommand(int id) {
    switch (id) {
    case 100: plotSequence(kPlotNew); break;
    case 105: zoomCommand(); break;
    case 104: cmdParameters(); break;
    case 218: cmdFormula(); break;
    case 107: cmdAbout(); break;
    case 213: cmdPalette(); break;
    case 119: cmdBiomorph(); break;
    case 127: cmdInvert(); break;
    case 129: cmdLevel(); break;
    case 132: cmdContPotential(); break;
    case 202: cmdDecomposition(); break;
    case 220: cmdTesseral(); break;
    case 101: loadCommand(); break;
    case 102: saveCommand(); break;
    case 282: undoCommand(); break;
    case 185: printFunctionData(); break;
    case 276: case 278: case 279: case 280: case 281: recentCommand(recentSlot(id)); break;
    case 273: resetRanges(figurenumber); break;
    case 187: resetFigureCommand(); break;
    case 133: showPicture(); break;
    case 108: plotSequence(kPlotContinue); break;
    case 106: exitCommand(); break;
    case 295: sizeCommand(640); break;
    case 296: sizeCommand(800); break;
    case 297: sizeCommand(1024); break;
    case 109: setType(10); break;
    case 110: setType(12); break;
    case 111: setType(11); break;
    case 113: setType(13); break;
    case 114: case 115: case 116: case 117: case 118: case 207: case 215: case 216: case 253:
        setMap(id);
        break;
    case 123: renormalize(); break;
    case 121: setLevel(1); break;
    case 140: setLevel(2); break;
    case 193: setLevel(3); break;
    case 139: setLevel(0); break;
    case 124: binary(); break;
    case 205: externalInternal(); break;
    case 125: toggleOption(125, fig.phflag); break;
    case 246: setSymmetry(1); break;
    case 247: setSymmetry(2); break;
    case 265: setSymmetry(3); break;
    case 284: fastMode(1); break;
    case 287: fastMode(4); break;
    case 217:
        fig.solidflag = fig.solidflag == 1 ? 0 : 1;
        fig.continueflag = 0;
        refreshMenus();
        break;
    case 240: toggleOption(240, fig.sliceflag); break;
    case 128:
        if (fig.colorflag || fig.addflag || fig.multflag || fig.angleflag) {
            fig.colorflag = fig.addflag = fig.multflag = fig.angleflag = 0;
            refreshMenus();
        }
        break;
    case 122: toggleOption(122, fig.setflag); break;
    case 245: toggleOption(245, fig.gradflag); break;
    case 143: case 274: aspectCommand(id); break;
    case 141: toggleOption(141, autosave); break;
    case 142: toggleOption(142, backupflag); break;
    case 144: toggleOption(144, warnflag); break;
    case 219: toggleOption(219, alertflag); break;
    case 260: exHandleCommand(); break;
    case 299: newWindowCommand(); break;
    case 300:
        closeWindow();
        changed = 0;
        break;
    case 244: showHelp(750); break;
    case 206: showHelp(0); break;
    case 326: showHelp(771); break;
    case 328: showHelp(773); break;
    case 242: showHelp(674); break;
    default:
        if (id >= kWindowItem && id < kWindowItem + kMaxWindows) {
            if (id - kWindowItem != curwindow && id - kWindowItem < numwindows) switchWindow(id - kWindowItem);
            break;
        }
        return 0;
    }
    return 1;
}

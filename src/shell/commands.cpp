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
    // The numbers are what fig.limitflag stores. setMap passes only the nine Map ids that
    // doCommand groups together, so the -1 for other ids never reaches the figure.
    switch (id) {
    case kCmdMapSum: return 0;
    case kCmdMapGreater: return 1;
    case kCmdMapAbs: return 2;
    case kCmdMapReal: return 3;
    case kCmdMapImag: return 4;
    case kCmdMapLess: return 5;
    case kCmdMapAbsReal: return 6;
    case kCmdMapAbsImag: return 7;
    case kCmdMapAbsSum: return 8;
    default: return -1;
    }
}

// Picking the type already set is a no-op. Type 13 also clears spinflag; the other types leave it
// alone, and going back from 13 does not restore it.
void setType(int julia) {
    if (fig.julia == julia) return;
    fig.julia = julia;
    if (julia == 13) fig.spinflag = 0;
    refreshMenus();
}

// A fast mode survives a map change only where the two fit: value 2 keeps any mode but 2, value 5
// keeps mode 2 alone, the rest clear it. With fastflag 1, going from value 2 to 5 sets fastflag to
// 0.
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

// Level 0 leaves a fast mode as it is, level 1 keeps mode 1 alone, and other levels clear it.
// fastMode holds the other half of this rule: it resets levelflag when it is 2, 3 or above 4.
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

// preflag packs two choices into one number: 0 to 2 form one side and 3 to 5 the other, with 1 and
// 3 the binary values. The toggle stays on its side: 0 and 2 go to 1, 1 to 0, 4 and 5 to 3, 3 to
// 5.
void binary() {
    int& p = fig.preflag;
    if (p == 1) p = 0;
    else if (p == 3) p = 5;
    else if (p == 4 || p == 5) p = 3;
    else p = 1;
    refreshMenus();
}

// Swaps preflag with its partner on the other side: 0 with 5, 1 with 3, 2 with 4. The menu label
// follows from the old value, so the two must change together.
void externalInternal() {
    int& p = fig.preflag;
    if (p > 2) {
        menuRelabel(kCmdExternal, "Ex&ternal");
        p = p == 5 ? 0 : p - 2;
    } else {
        menuRelabel(kCmdExternal, "In&ternal");
        p = p == 0 ? 5 : p + 2;
    }
}

// Switching on clears the options that do not combine with qflag and forces degree 2. Switching
// off restores none of them, and drops bioflag only if it is 2.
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
        // A limit that is already set is kept; only zero is replaced.
        if (fig.convlimit == 0) fig.convlimit = 0.0001;
    }
    refreshMenus();
}

// Choosing the active mode again just clears fastflag; options reset on entry keep their reset
// values. Entry puts limitflag at 2, the map value under which setMap keeps modes 1 and 4.
void fastMode(int mode) {
    if (fig.fastflag == mode) {
        fig.fastflag = 0;
    } else {
        // Mode 4 needs the biomorph flag, while another mode turns it off.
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

// One value holds the symmetry, so a new choice replaces the old one and a repeated choice gives
// 0.
void setSymmetry(int s) {
    fig.symmetry = fig.symmetry == s ? 0 : s;
    refreshMenus();
}

// aspect is 1 for 4:3, 2 for 1:1 and 0 for neither; repeating the active choice returns to 0. Step
// counts change only outside regionmode: choosing 4:3 with rsteps 640 gives isteps 480.
void aspectCommand(int id) {
    if (id == kCmdAspect43) {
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
            // A square has to fit the picture's height: with rsteps 640 and picheight 480, both
            // counts become 480.
            if (picheight < fig.rsteps) fig.rsteps = fig.isteps = picheight;
        }
    }
    refreshMenus();
}

// The undo file is written first, while the picture still has its old size. The column tables are
// reset only after setPictureSize succeeds, so a refused size leaves them as they were.
void sizeCommand(int width) {
    if (writeUndoFile) writeUndoFile();
    if (picwidth == width) return;
    if (!setPictureSize(width)) return;
    resetColumnTables();
}

// The question appears only while warnflag is on; any answer but OK leaves the figure alone.
void resetFigureCommand() {
    if (warnflag && messageBox("Okay to reset this figure?", plotname.c_str(), kBoxOkCancel, kIconInfo) != kAnswerOk)
        return;
    resetfigure(figurenumber);
}

void showPicture() {
    if (picturewindow) return;
    if (!fullViewOpen()) {
        beep();
        return;
    }
    // Set only once the view has opened, so a failed attempt can be repeated.
    picturewindow = 1;
}

// The question needs unsaved changes, warnflag and an installed saveChangesQuestion; a zero answer
// from it keeps the program open.
void exitCommand() {
    if (changed && warnflag && saveChangesQuestion && !saveChangesQuestion()) return;
    destroyMainWindow();
}

void newWindowCommand() {
    if (!newWindow()) {
        beep();
        return;
    }
    menuGrey(kCmdUndo, true);  // the undo file belongs to the previous window
    changed = 0;
    figurenumber = 0;
    // All four figures are reset before refreshMenus, so the menus are refreshed from the fresh
    // values.
    for (int n = 0; n < 4; ++n) resetfigure(n);
    refreshMenus();
    fig.sector = 0;
    clearFigureArea();
    viewUpdate(0, 0, picwidth, picheight);
}

// exhandle is read after the toggle, so the floating-point setup matches the new setting.
void exHandleCommand() {
    toggleOption(kCmdExHandle, exhandle);
    if (exhandle)
        fpArmFull();
    else
        fpArmDivide();
}

}  // namespace

// Returns 1 for an id it handles, even if the command itself fails or is cancelled, and 0 for an
// unknown id.
int doCommand(int id) {
    switch (id) {
    case kCmdNewPlot: plotSequence(kPlotNew); break;
    case kCmdZoom: zoomCommand(); break;
    case kCmdParameters: cmdParameters(); break;
    case kCmdFormula: cmdFormula(); break;
    case kCmdAbout: cmdAbout(); break;
    case kCmdPalette: cmdPalette(); break;
    case kCmdBiomorph: cmdBiomorph(); break;
    case kCmdInvert: cmdInvert(); break;
    case kCmdLevel: cmdLevel(); break;
    case kCmdContPotential: cmdContPotential(); break;
    case kCmdDecomposition: cmdDecomposition(); break;
    case kCmdTesseral: cmdTesseral(); break;
    case kCmdLoad: loadCommand(); break;
    case kCmdSave: saveCommand(); break;
    case kCmdUndo: undoCommand(); break;
    case kCmdViewBack: stepView(-1); break;
    case kCmdViewForward: stepView(1); break;
    case kCmdPrintData: printFunctionData(); break;
    case kCmdRecent1: case kCmdRecent2: case kCmdRecent3: case kCmdRecent4: case kCmdRecent5:
        recentCommand(recentSlot(id));
        break;
    case kCmdResetRanges: resetRanges(figurenumber); break;
    case kCmdResetFigure: resetFigureCommand(); break;
    case kCmdShowPicture: showPicture(); break;
    case kCmdContinue: plotSequence(kPlotContinue); break;
    case kCmdExit: exitCommand(); break;
    case kCmdSize640: sizeCommand(640); break;
    case kCmdSize800: sizeCommand(800); break;
    case kCmdSize1024: sizeCommand(1024); break;
    case kCmdMandelbrot0: setType(10); break;
    case kCmdMandelbrotP: setType(12); break;
    case kCmdJulia: setType(11); break;
    case kCmdJuliaTower: setType(13); break;
    case kCmdMapReal: case kCmdMapImag: case kCmdMapSum: case kCmdMapGreater: case kCmdMapAbs:
    case kCmdMapLess: case kCmdMapAbsReal: case kCmdMapAbsImag: case kCmdMapAbsSum:
        setMap(id);
        break;
    case kCmdRenormalize: renormalize(); break;
    case kCmdLogMap: setLevel(1); break;
    case kCmdSmallLog: setLevel(2); break;
    case kCmdIndexedLog: setLevel(3); break;
    case kCmdLevelOff: setLevel(0); break;
    case kCmdBinary: binary(); break;
    case kCmdExternal: externalInternal(); break;
    case kCmdPhoenix: toggleOption(kCmdPhoenix, fig.phflag); break;
    case kCmdSymHorizontal: setSymmetry(1); break;
    case kCmdSymVertical: setSymmetry(2); break;
    case kCmdSymXY: setSymmetry(3); break;
    case kCmdFastMandelbrot: fastMode(1); break;
    case kCmdFastBiomorph: fastMode(4); break;
    case kCmdSolidGuessing:
        // solidflag can also be 2, set by cmdTesseral; from there this command goes to 1, not to
        // 0.
        fig.solidflag = fig.solidflag == 1 ? 0 : 1;
        fig.continueflag = 0;
        refreshMenus();
        break;
    case kCmdSlice: toggleOption(kCmdSlice, fig.sliceflag); break;
    case kCmdEscape:
        // These four flags are cleared as a group, and the menus are refreshed only if one was
        // set.
        if (fig.colorflag || fig.addflag || fig.multflag || fig.angleflag) {
            fig.colorflag = fig.addflag = fig.multflag = fig.angleflag = 0;
            refreshMenus();
        }
        break;
    case kCmdSetOnly: toggleOption(kCmdSetOnly, fig.setflag); break;
    case kCmdGraded: toggleOption(kCmdGraded, fig.gradflag); break;
    case kCmdAspect43: case kCmdAspect11: aspectCommand(id); break;
    case kCmdAutoSave: toggleOption(kCmdAutoSave, autosave); break;
    case kCmdBackup: toggleOption(kCmdBackup, backupflag); break;
    case kCmdWarn: toggleOption(kCmdWarn, warnflag); break;
    case kCmdAlert: toggleOption(kCmdAlert, alertflag); break;
    case kCmdExHandle: exHandleCommand(); break;
    case kCmdNewWindow: newWindowCommand(); break;
    case kCmdCloseWindow:
        closeWindow();
        changed = 0;
        break;
    case kCmdGettingStarted: showHelp(750); break;
    case kCmdHelpIndex: showHelp(0); break;
    case kCmdHotKeys: showHelp(771); break;
    case kCmdFormulaHelp: showHelp(773); break;
    case kCmdBibliography: showHelp(674); break;
    default:
        if (id >= kCmdWindow1 && id < kCmdWindow1 + kMaxWindows) {
            // An id in the window range counts as handled even when it names the current window or
            // one that is not open; it just switches nothing.
            const int n = id - kCmdWindow1;
            if (n != curwindow && n < numwindows) switchWindow(n);
            break;
        }
        return 0;
    }
    return 1;
}

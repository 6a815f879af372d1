// Menu state: marks, grey states and labels recomputed from the figure and the options,
// with the two consistency rules the refresh enforces on the figure.
#include <cstdio>

#include "figure/figure.h"
#include "files/files.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

// Map items by limitflag value.
const int kMapItems[9] = {kCmdMapSum,  kCmdMapGreater, kCmdMapAbs,     kCmdMapReal,  kCmdMapImag,
                          kCmdMapLess, kCmdMapAbsReal, kCmdMapAbsImag, kCmdMapAbsSum};

// A nonzero code1 is enough on its own. With code1 at 0 the text in z must be non-empty.
bool hasFormula() { return fig.code1 != 0 || fig.z[0] != 0; }

}  // namespace

// Recomputes everything from the live figure and options, so it can be called after any change and
// keeps no state of its own. It can also write to fig, so a caller that relies on fastflag or
// quarterflag must read them afterwards.
void refreshMenus() {
    // With the menu detached, as plotSequence leaves it during a plot, nothing below runs, and
    // that includes the corrections to fig.
    if (!menuAttached()) return;
    const bool formula = hasFormula();
    menuGrey(kCmdNewPlot, !formula);
    menuGrey(kCmdParameters, !formula);
    menuGrey(kCmdZoom, !formula || fig.regionmode || fig.code1 == 4 || fig.code1 == 5);
    menuGrey(kCmdContinue, fig.continueflag == 0);

    menuCheck(kCmdSize640, picwidth == 640);
    menuCheck(kCmdSize800, picwidth == 800);
    menuCheck(kCmdSize1024, picwidth == 1024);
    menuCheck(kCmdMandelbrot0, fig.julia == 10);
    menuCheck(kCmdJulia, fig.julia == 11);
    menuCheck(kCmdMandelbrotP, fig.julia == 12);
    menuCheck(kCmdJuliaTower, fig.julia == 13);
    // The table position is the flag's value, so at most one item is marked: limitflag 3 marks
    // kCmdMapReal and clears the other eight.
    for (int v = 0; v < 9; ++v) menuCheck(kMapItems[v], fig.limitflag == v);
    menuCheck(kCmdBiomorph, fig.bioflag == 1);
    menuCheck(kCmdRenormalize, fig.qflag == 1);
    menuCheck(kCmdLogMap, fig.levelflag == 1);
    menuCheck(kCmdSmallLog, fig.levelflag == 2);
    menuCheck(kCmdIndexedLog, fig.levelflag == 3);
    menuGrey(kCmdLevelOff, fig.levelflag == 0);
    menuCheck(kCmdBinary, fig.preflag == 1 || fig.preflag == 3);
    menuCheck(kCmdDecomposition, fig.preflag == 2 || fig.preflag == 4);
    // Values 3 and 4 mark the same items as 1 and 2 but switch this label: preflag 4 checks
    // Decomposition and shows Internal.
    menuRelabel(kCmdExternal, fig.preflag < 3 ? "Ex&ternal" : "In&ternal");
    menuCheck(kCmdPhoenix, fig.phflag != 0);
    menuCheck(kCmdInvert, fig.invert != 0);
    menuCheck(kCmdSymHorizontal, fig.symmetry == 1);
    menuCheck(kCmdSymVertical, fig.symmetry == 2);
    menuCheck(kCmdSymXY, fig.symmetry == 3);

    const bool fastAllowed =
        ((fig.code1 == 0 && fig.z[0]) || (fig.code1 == 9 && fig.formulatext[0])) && !fig.bailtext[0];
    const bool fastBioGrey = fig.code1 != 0 || fig.bailtext[0] || !fig.z[0];
    menuGrey(kCmdFastMandelbrot, !fastAllowed);
    menuGrey(kCmdFastBiomorph, fastBioGrey);
    if (!fastAllowed || fastBioGrey) fig.fastflag = 0;
    menuCheck(kCmdFastMandelbrot, fig.fastflag == 1);
    menuCheck(kCmdFastBiomorph, fig.fastflag == 4);

    // This changes the figure, not a mark: once cleared here, quarterflag stays 0 even if
    // solidflag or penmode is set back later.
    if (fig.code1 == 4 || fig.code1 == 5 || fig.solidflag == 2 || fig.penmode != 0 || fig.regionmode)
        fig.quarterflag = 0;

    menuCheck(kCmdSolidGuessing, fig.solidflag == 1);
    menuCheck(kCmdTesseral, fig.solidflag == 2);
    menuCheck(kCmdSlice, fig.sliceflag != 0);
    menuCheck(kCmdEscape, fig.colorflag == 0 && !fig.addflag && !fig.multflag && !fig.angleflag);
    menuCheck(kCmdLevel, fig.colorflag == 1);
    menuCheck(kCmdContPotential, fig.colorflag == 3);
    menuCheck(kCmdSetOnly, fig.setflag != 0);
    menuCheck(kCmdGraded, fig.gradflag != 0);
    menuCheck(kCmdAspect43, aspect == 1);
    menuCheck(kCmdAspect11, aspect == 2);
    // autoSaveTick counts autosave up from 1 while a plot runs, so the test is for nonzero, not
    // for 1.
    menuCheck(kCmdAutoSave, autosave != 0);
    menuCheck(kCmdBackup, backupflag != 0);
    menuCheck(kCmdWarn, warnflag != 0);
    menuCheck(kCmdAlert, alertflag != 0);
    // Relies on the window commands having consecutive ids from kCmdWindow1.
    for (int n = 0; n < numwindows && n < kMaxWindows; ++n)
        menuCheck(kCmdWindow1 + n, n == curwindow);
}

// The drawing window keeps the name as its title, so switching back restores the caption.
void relabelWindowItem(int n) { relabelWindowItem(n, plotname.c_str()); }

// Item i shows slot i + 1, because slot 0 holds the latest file itself. pushRecent and useSettings
// call this after they change the slots.
void relabelRecentItems() {
    static const int kItems[5] = {kCmdRecent1, kCmdRecent2, kCmdRecent3, kCmdRecent4, kCmdRecent5};
    // An empty slot takes no row of the menu.
    for (int i = 0; i < 5; ++i) {
        menuRelabel(kItems[i], menuName(recentfiles[i + 1].c_str()).c_str());
        menuGrey(kItems[i], false);
        menuShow(kItems[i], !recentfiles[i + 1].empty());
    }
}

// Changes the caller's variable: any nonzero value becomes 0, so a count of 17 is switched off,
// and 0 becomes 1.
void toggleOption(int id, int& flag) {
    flag = flag ? 0 : 1;
    menuCheck(id, flag == 1);
}

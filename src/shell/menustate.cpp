// Menu state: marks, grey states and labels recomputed from the figure and the options,
// with the two consistency rules the refresh enforces on the figure.
#include <cstdio>

#include "figure/figure.h"
#include "files/files.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

// Map items by limitflag value.
const int kMapItems[9] = {116, 117, 118, 114, 115, 207, 215, 216, 253};

bool hasFormula() { return fig.code1 != 0 || fig.z[0] != 0; }

}  // namespace

void refreshMenus() {
    if (!menuAttached()) return;
    const bool formula = hasFormula();
    menuGrey(100, !formula);
    menuGrey(104, !formula);
    menuGrey(105, !formula || fig.regionmode || fig.code1 == 4 || fig.code1 == 5);
    menuGrey(108, fig.continueflag == 0);

    menuCheck(295, picwidth == 640);
    menuCheck(296, picwidth == 800);
    menuCheck(297, picwidth == 1024);
    menuCheck(109, fig.julia == 10);
    menuCheck(111, fig.julia == 11);
    menuCheck(110, fig.julia == 12);
    menuCheck(113, fig.julia == 13);
    for (int v = 0; v < 9; ++v) menuCheck(kMapItems[v], fig.limitflag == v);
    menuCheck(119, fig.bioflag == 1);
    menuCheck(123, fig.qflag == 1);
    menuCheck(121, fig.levelflag == 1);
    menuCheck(140, fig.levelflag == 2);
    menuCheck(193, fig.levelflag == 3);
    menuGrey(139, fig.levelflag == 0);
    menuCheck(124, fig.preflag == 1 || fig.preflag == 3);
    menuCheck(202, fig.preflag == 2 || fig.preflag == 4);
    menuRelabel(205, fig.preflag < 3 ? "Ex&ternal" : "In&ternal");
    menuCheck(125, fig.phflag != 0);
    menuCheck(127, fig.invert != 0);
    menuCheck(246, fig.symmetry == 1);
    menuCheck(247, fig.symmetry == 2);
    menuCheck(265, fig.symmetry == 3);

    const bool fastAllowed =
        ((fig.code1 == 0 && fig.z[0]) || (fig.code1 == 9 && fig.formulatext[0])) && !fig.bailtext[0];
    const bool fastBioGrey = fig.code1 != 0 || fig.bailtext[0] || !fig.z[0];
    menuGrey(284, !fastAllowed);
    menuGrey(287, fastBioGrey);
    if (!fastAllowed || fastBioGrey) fig.fastflag = 0;
    menuCheck(284, fig.fastflag == 1);
    menuCheck(287, fig.fastflag == 4);

    if (fig.code1 == 4 || fig.code1 == 5 || fig.solidflag == 2 || fig.penmode != 0 || fig.regionmode)
        fig.quarterflag = 0;

    menuCheck(217, fig.solidflag == 1);
    menuCheck(220, fig.solidflag == 2);
    menuCheck(240, fig.sliceflag != 0);
    menuCheck(128, fig.colorflag == 0 && !fig.addflag && !fig.multflag && !fig.angleflag);
    menuCheck(129, fig.colorflag == 1);
    menuCheck(132, fig.colorflag == 3);
    menuCheck(122, fig.setflag != 0);
    menuCheck(245, fig.gradflag != 0);
    menuCheck(143, aspect == 1);
    menuCheck(274, aspect == 2);
    menuCheck(141, autosave != 0);
    menuCheck(142, backupflag != 0);
    menuCheck(144, warnflag != 0);
    menuCheck(219, alertflag != 0);
    for (int n = 0; n < numwindows && n < kMaxWindows; ++n) menuCheck(kWindowItem + n, n == curwindow);
}

// The drawing window keeps the name as its title, so switching back restores the caption.
void relabelWindowItem(int n) { relabelWindowItem(n, plotname); }

void relabelRecentItems() {
    static const int kItems[5] = {276, 278, 279, 280, 281};
    for (int i = 0; i < 5; ++i) {
        menuRelabel(kItems[i], recentfiles[i + 1]);
        menuGrey(kItems[i], false);
    }
}

void toggleOption(int id, int& flag) {
    flag = flag ? 0 : 1;
    menuCheck(id, flag == 1);
}

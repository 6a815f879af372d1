// The status line of deep figures: the magnification, the options a deep plot left out, and
// the progress of the reference orbit while it is computed.
#include <cmath>
#include <cstdio>
#include <string>

#include "deep/deep.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "shell/zoom.h"

// An alias into shellstate: the two text functions below only test its bits.
unsigned& deepnote = shellstate.deepnote;

// Empty outside a deep view or for a width that is not positive, which has no logarithm. The
// magnification is worked out from the width's mantissa and exponent: m = 1, e = -98 gives l =
// 100, d = 30.103 and k = 30, shown as "x 1.3e30".
std::string deepStatusText() {
    if (!deepView()) return "";
    // Against the start-up view, 4 wide.
    const DeepRegion* kept = deepRegionOf(fig);
    Fe w = deepWidth(kept ? *kept : deepRegionOfFigure(fig));
    if (!(w.m > 0)) return "";
    double l = 2 - (static_cast<double>(w.e) + std::log2(w.m));   // log2(4 / width)
    double d = l * 0.30102999566398120;
    double k = std::floor(d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "x %.1fe%.0f", std::pow(10.0, d - k), k);
    std::string s = buf;
    if (deepnote & kDeepNoInversion) s += "  inversion left out at this depth";
    if (deepnote & kDeepNoSpin) s += "  spin left out at this depth";
    if (deepnote & kDeepNoSwitch) s += "  part switching left out at this depth";
    return s;
}

std::string deepUnavailableText() {
    return deepnote & kDeepUnavailable ? "too deep for doubles: p2, p4, p6, p9 and the hypercomplex mode "
                                         "stop here (and Julia Towers of very many rows and iterations)"
                                       : "";
}

// Redraws only when the whole percentage changes: 0.451 and 0.459 both give 45, so the second call
// returns early.
void deepReference(void*, double fraction) {
    int& shown = shellstate.referenceShown;
    const int percent = static_cast<int>(fraction * 100);
    if (fraction >= 1) {
        // No percentage equals -1, so the next orbit shows its first value even if that is 0.
        shown = -1;
        statusShow(false);
        return;
    }
    if (percent == shown) return;
    shown = percent;
    char buf[96];
    std::snprintf(buf, sizeof buf, "Reference orbit %d%% (Escape stops)", percent);
    statusShow(true);
    statusSetText(buf);
}

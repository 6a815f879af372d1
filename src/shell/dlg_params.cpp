// The Parameters dialog (NewFunctionBox) and the Parameters command: constants, corners,
// sizes, iterations and bailout, validated before anything is applied.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "deep/deep.h"
#include "figure/figure.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "shell/dialogs.h"
#include "shell/dlg_region.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

// Ties a control to a member of Figure, so that one loop can fill the fields and another can read
// them back.
struct RealField {
    int id;
    double Figure::*field;
    int decimals;
};
// Both initialise and apply walk this table, so a new row is shown and stored without further
// code. Range checks are separate: validate has its own list.
const RealField kFields[] = {
    {kIdCx, &Figure::cx, 12},   {kIdCy, &Figure::cy, 12},   {kIdCz, &Figure::cz, 12},
    {kIdCw, &Figure::cw, 12},   {kIdCr, &Figure::cr, 12},   {kIdCi, &Figure::ci, 12},
    {kIdCj, &Figure::cj, 12},   {kIdCk, &Figure::ck, 12},   {kIdTopLeftRe, &Figure::rmin, 15},
    {kIdTopLeftIm, &Figure::imax, 15}, {kIdTopRightRe, &Figure::rtl, 15}, {kIdTopRightIm, &Figure::itl, 15},
    {kIdBottomRightRe, &Figure::rmax, 15}, {kIdBottomRightIm, &Figure::imin, 15}, {kIdHj, &Figure::hj, 15},
    {kIdHk, &Figure::hk, 15},   {kIdCutoff, &Figure::cutoff, 5},
};

// The four scroll bars, their read-outs and the working values they move. Iterations are
// typed into their field, which the bar writes into within its range.
struct Bar {
    int id, readout;
};
const Bar kBars[4] = {{kIdSizeBar, kIdReadSize}, {kIdSectorBar, kIdReadSector}, {kIdIterationsBar, kIdIterations},
                      {kIdZLimitBar, kIdReadZLimit}};
enum { kSize, kSector, kIterations, kZLimit };

struct State {
    int work[4];
    int message;
    // A deep figure's corners as the dialog showed them: left as they were, they keep the
    // figure's full-precision region (their 15 decimals would round it away).
    const DeepRegion* deep;
    std::string shown[6];
    double exact[6];
    // The centre and width fields, and the region and iterations typed (set by validate).
    RegionFields region;
    bool regionTyped;
    DeepRegion typed;
    int iterations;
} st;

constexpr int kCornerIds[6] = {kIdTopLeftRe, kIdTopLeftIm, kIdTopRightRe, kIdTopRightIm, kIdBottomRightRe, kIdBottomRightIm};
// Must keep the order of kCornerIds, because index k pairs a control with its field.
double Figure::*const kCornerFields[6] = {&Figure::rmin, &Figure::imax, &Figure::rtl,
                                          &Figure::itl,  &Figure::rmax, &Figure::imin};

// The limits are inclusive. The size bar reaches twice the picture width, the same bound that
// limitSizes(true) applies.
void barRange(int k, int& lo, int& hi) {
    switch (k) {
    case kSize: lo = 60, hi = 2 * picwidth; break;
    case kSector: lo = 0, hi = 4; break;
    default: lo = 1, hi = 9999; break;
    }
}

void drawReadouts(int dlg) {
    for (int k = 0; k < 4; k++)
        if (k != kIterations) setInt(dlg, kBars[k].readout, st.work[k]);
}

// The bar's place for an iteration count (counts beyond its range at its end).
int iterationsBar(long long n) { return static_cast<int>(std::clamp<long long>(n, 1, 9999)); }

// Iterations as typed: a whole number from 1 to the most a figure file keeps.
bool typedIterations(int dlg, int& n) {
    char text[128];
    dlgGetText(dlg, kIdIterations, text, sizeof text);
    // readInt refuses digit groups ("200,000") that readReal would take for a fraction;
    // readReal sees a count beyond the range of int.
    int whole;
    double v;
    if (!readInt(text, whole) || !readReal(text, v) || !(v >= 1 && v <= INT_MAX) || v != std::floor(v)) return false;
    n = static_cast<int>(v);
    return true;
}

void clearMessage(int dlg) {
    if (st.message) dlgSetText(dlg, kIdMessageLine, "");
    st.message = 0;
}

void initialise(int dlg) {
    st.work[kSize] = fig.rsteps;
    st.work[kSector] = fig.sector;
    st.work[kIterations] = iterationsBar(fig.iterations);
    st.work[kZLimit] = fig.zlimit;
    st.message = 0;
    dlgSetText(dlg, kIdMessageLine, "");
    for (const RealField& f : kFields) setFixed(dlg, f.id, fig.*f.field, f.decimals);
    st.deep = deepRegionOf(fig);
    for (int k = 0; k < 6; k++) {
        char text[128];
        dlgGetText(dlg, kCornerIds[k], text, sizeof text);
        st.shown[k] = text;
        st.exact[k] = fig.*kCornerFields[k];
    }
    setInt(dlg, kIdRotation, fig.rotation);
    setInt(dlg, kIdIterations, fig.iterations);
    showRegionFields(dlg, st.region);
    for (int k = 0; k < 4; k++) {
        int lo, hi;
        barRange(k, lo, hi);
        dlgScrollSet(dlg, kBars[k].id, lo, hi, st.work[k]);
    }
    drawReadouts(dlg);
}

void scroll(int dlg, int id, int code, int pos) {
    clearMessage(dlg);
    int k = 0;
    while (k < 4 && kBars[k].id != id) k++;
    // A control that is not one of the four bars is ignored.
    if (k == 4) return;
    int v = st.work[k];
    switch (code) {
    case kScrollLineUp: v -= 1; break;
    case kScrollLineDown: v += 1; break;
    case kScrollPageUp: v -= 4; break;
    case kScrollPageDown: v += 4; break;
    case kScrollThumbTrack: v = pos; break;
    default: break;
    }
    int lo, hi;
    barRange(k, lo, hi);
    // Keeps the value inside the bar's range: a page down from 9998 iterations gives 10002, which
    // becomes 9999.
    v = v < lo ? lo : v > hi ? hi : v;
    if (v == st.work[k]) return;
    st.work[k] = v;
    dlgScrollSet(dlg, id, lo, hi, v);
    setInt(dlg, kBars[k].readout, v);
}

// Infinity fails this test, so a number too large for a double, such as 1e999, which leadingReal
// turns into infinity, is refused.
bool inRange(double v) { return v >= -10000.0 && v <= 10000.0; }

// A field's number as typed, or the figure's own value while its text is as shown; 0 when
// the text is refused.
int readField(int dlg, const RealField& f, double& v) { return typedReal(dlg, f.id, fig.*f.field, f.decimals, v); }
double fieldValue(int dlg, int id) {
    double v = 0;
    for (const RealField& f : kFields)
        if (f.id == id) readField(dlg, f, v);
    return v;
}

// A deep figure's corners left as the dialog showed them.
bool deepCornersKept(int dlg) {
    if (!st.deep) return false;
    for (int k = 0; k < 6; k++) {
        char text[128];
        dlgGetText(dlg, kCornerIds[k], text, sizeof text);
        // The texts are compared, not the numbers, so even an added trailing zero counts as an
        // edit.
        if (st.shown[k] != text) return false;
    }
    return true;
}

// The first failing field in the checking order: its message is shown and it takes the focus.
int validate(int dlg) {
    struct Check {
        int id, message;
    };
    static const Check kOrder[] = {
        {kIdCx, 801}, {kIdCy, 801}, {kIdCz, 801}, {kIdCw, 801}, {kIdCj, 801}, {kIdCk, 801}, {kIdCr, 801},
        {kIdCi, 801}, {kIdHj, 802}, {kIdHk, 802}, {kIdTopLeftRe, 803}, {kIdTopRightIm, 804}, {kIdTopRightRe, 804}, {kIdBottomRightRe, 803},
    };
    int failed = 0, message = 0;
    double v = 0;
    // A number that cannot be read whole is refused first, in the order of the fields.
    for (const RealField& f : kFields)
        if (!failed && !readField(dlg, f, v)) failed = f.id, message = 815;
    for (const Check& c : kOrder)
        if (!failed && !inRange(fieldValue(dlg, c.id))) failed = c.id, message = c.message;
    if (!failed) {
        double imin = fieldValue(dlg, kIdBottomRightIm), imax = fieldValue(dlg, kIdTopLeftIm);
        if (imin > 10000.0) failed = kIdBottomRightIm;
        else if (imax > 10000.0) failed = kIdTopLeftIm;
        else if (imin < -10000.0) failed = kIdBottomRightIm;
        else if (imax < -10000.0) failed = kIdTopLeftIm;
        if (failed) message = 804;
    }
    if (!failed && !typedIterations(dlg, st.iterations)) failed = kIdIterations, message = 816;
    st.regionTyped = false;
    if (!failed) {
        st.regionTyped = typedRegion(dlg, st.region, fig.rsteps, fig.isteps, st.typed, failed, message) == 1;
    }
    // A deep region's corners differ past the shown decimals; a typed centre and width
    // replace the corners.
    const bool deep = deepCornersKept(dlg) || st.regionTyped;
    if (!failed && !deep && fieldValue(dlg, kIdBottomRightRe) == fieldValue(dlg, kIdTopLeftRe)) failed = kIdTopLeftRe, message = 805;
    if (!failed && !deep && fieldValue(dlg, kIdTopLeftIm) == fieldValue(dlg, kIdBottomRightIm)) failed = kIdBottomRightIm, message = 805;
    // The slope has no range, but an infinite one would reach every pixel.
    if (!failed && !std::isfinite(fieldValue(dlg, kIdCutoff))) failed = kIdCutoff, message = 815;
    if (!failed) return 1;
    beep();
    dlgSetText(dlg, kIdMessageLine, loadString(message));
    st.message = 1;
    dlgFocus(dlg, failed);
    return 0;
}

// Size limits of Okay: the plotted area must fit the picture (and its quarter with a sector).
void limitSizes(bool sectors) {
    Figure& f = fig;
    // With a picture 800 wide, 2000 steps become 1600 by 1200. If a sector is set, the second test
    // then brings them down to 800 by 600.
    if (sectors) {
        if (2 * picwidth < f.rsteps) {
            f.rsteps = 2 * picwidth;
            f.isteps = picwidth * 3 / 2;
        }
        if (f.sector != 0 && picwidth < f.rsteps) {
            f.rsteps = picwidth;
            f.isteps = picwidth * 3 / 4;
        }
    } else {
        if (picwidth < f.rsteps) {
            f.rsteps = picwidth;
            f.isteps = picheight;
        }
        // With aspect 0 the area is square. In a picture 600 high with a sector set, 800 steps
        // become 300 by 300.
        if (aspect == 0) {
            // A square in a quarter of the picture is at most the quarter's height, so it
            // neither loses its top rows nor draws over the quarter below.
            const int height = f.sector != 0 ? picheight / 2 : picheight;
            if (height < f.rsteps) f.rsteps = height;
            f.isteps = f.rsteps;
        }
    }
}

int apply(int dlg, bool okay) {
    Figure& f = fig;
    double cutoff = fieldValue(dlg, kIdCutoff);
    if (cutoff < 0 && f.regionmode == 1) cutoff = -cutoff;
    if (cutoff < 0 && !f.levelflag && !f.addflag && !f.multflag && !f.angleflag && f.colorflag != 3 &&
        f.colorflag != 4)
        cutoff = -cutoff;
    if (cutoff > 0 && cutoff < 0.001) cutoff = 0.001;
    if (cutoff < 0 && cutoff > -0.001) cutoff = -0.001;
    f.cutoff = cutoff;
    for (const RealField& r : kFields)
        if (r.id != kIdCutoff) readField(dlg, r, f.*r.field);
    if (deepCornersKept(dlg))
        for (int k = 0; k < 6; k++) f.*kCornerFields[k] = st.exact[k];
    if (st.regionTyped) deepSetFigureRegion(f, st.typed);
    int rotation = fieldInt(dlg, kIdRotation);
    f.rotation = rotation < -359 || rotation > 359 ? rotation % 360 : rotation;

    f.iterations = st.iterations;
    f.isteps = picheight * st.work[kSize] / picwidth;
    f.sector = picwidth / 2 < st.work[kSize] ? 0 : st.work[kSector];
    f.rsteps = st.work[kSize];
    f.zlimit = st.work[kZLimit];

    if (okay) {
        f.continueflag = 0;
        if (f.code1 == 4) {
            f.sector = st.work[kSector];
            limitSizes(true);
        } else {
            limitSizes(false);
        }
        f.regionmode = 0;
        return 1;
    }
    int result = 0;
    if (f.code1 == 5) f.continueflag = 1;
    if (f.continueflag) result = 2;
    limitSizes(f.regionmode == 1 || f.code1 == 4);
    return result;
}

long proc(const Message& m) {
    int dlg = m.window;
    switch (m.kind) {
    case kMsgInitDialog:
        applyExtras(dlg, NewFunctionBox);
        initialise(dlg);
        return 1;
    case kMsgDlgScroll:
        scroll(dlg, static_cast<int>(m.a), static_cast<int>(m.b & 0xFF), static_cast<int>(m.b >> 8));
        return 1;
    case kMsgDlgPaint:
        clearMessage(dlg);
        drawReadouts(dlg);
        return 1;
    case kMsgDlgClose:
        dialogEnd(dlg, 0);
        return 1;
    case kMsgCommand:
        break;
    default:
        return 0;
    }
    switch (m.a) {
    case kIdHelp:
        clearMessage(dlg);
        dialogHelp(604);
        break;
    case kIdReset:
        clearMessage(dlg);
        initialise(dlg);
        break;
    case kIdThumbnail: {
        int& size = st.work[kSize];
        size = size == picwidth / 4 ? picwidth / 8 : picwidth / 4;
        int lo, hi;
        barRange(kSize, lo, hi);
        dlgScrollSet(dlg, kIdSizeBar, lo, hi, size);
        drawReadouts(dlg);
        break;
    }
    case kIdIterations: {
        // The bar follows the typed count as far as its range goes.
        if (m.b != kNotifyChanged) return 0;
        char text[128];
        dlgGetText(dlg, kIdIterations, text, sizeof text);
        st.work[kIterations] = iterationsBar(leadingInt(text));
        int lo, hi;
        barRange(kIterations, lo, hi);
        dlgScrollSet(dlg, kIdIterationsBar, lo, hi, st.work[kIterations]);
        break;
    }
    case kIdCancelButton:
        dialogEnd(dlg, 0);
        break;
    case kIdOkay:
    case kIdContinue:
        clearMessage(dlg);
        if (!validate(dlg)) break;
        dialogEnd(dlg, apply(dlg, m.a == kIdOkay));
        break;
    default:
        return 0;
    }
    return 1;
}

}  // namespace

int parametersDialog() { return dialogRun(NewFunctionBox, proc, 0); }

void cmdParameters() {
    if (writeUndoFile) writeUndoFile();
    statusHide();
    int result = parametersDialog();
    statusUnhide();
    // Cancel, closing and a Continue with nothing to continue all end here, without a plot.
    if (result == 0) return;
    changed = 1;
    // Okay starts afresh with the view scrolled back to the origin. Continue, with result 2,
    // leaves the picture and the scroll position as they are.
    if (result == 1) {
        fig.continueflag = 0;
        if (!fig.regionmode && fig.code1 != 4 && fig.penmode == 0) clearFigureArea();
        scrollx = scrolly = 0;
        scrollfrozen = 1;
        viewSetOffset(0, 0);
        viewUpdate(0, 0, picwidth, picheight);
    }
    plotSequence(kPlotContinue);
    // Updated after the plot call, so the menu follows the flags as they stand then.
    menuGrey(kCmdZoom, fig.regionmode || fig.code1 == 4 || fig.code1 == 5);
    menuGrey(kCmdContinue, fig.continueflag != 1);
}

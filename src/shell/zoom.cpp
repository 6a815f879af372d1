// From box to region: pixel spans and plane points of the figure area, the new corners of
// a zoom (with the Julia Tower constants), and the Zoom command with its "Z", "P" and "J" keys.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "deep/deep.h"
#include "figure/figure.h"
#include "files/files.h"
#include "shell/shell.h"
#include "shell/zoom.h"
#include "surfaces/surfaces.h"

namespace {

// Corners and constants must stay strictly inside this bound (and be numbers at all).
bool inBounds(double v) { return v > -1000 && v < 1000; }

void refuse() {
    fig.rotation = 0;
    beep();
}

void writeUndo() {
    int ok;
    if (writeUndoFile) {
        ok = writeUndoFile();
    } else {
        FileOptions opt;
        const std::string path = housekeepingPath(kUndoFile);
        ok = saveParameterFile(path.c_str(), opt);
    }
    if (!ok) return;
    undoname = plotname;
    menuGrey(kCmdUndo, false);
}

// The picture is shown from (0, 0) with the scroll bars at 0 and held there.
void freezeScroll() {
    scrollx = scrolly = 0;
    scrollfrozen = 1;
    for (int bar : {kScrollH, kScrollV}) {
        scrollSetPos(bar, 0, false);
        scrollSetRange(bar, 0, 0, true);
    }
    viewSetOffset(0, 0);
    viewUpdate(0, 0, picwidth, picheight);
}

void thawScroll() {
    scrollfrozen = 0;
    restoreScrollRanges();
}

// Runs the box with the menu bar and status line out of the way; 1 when accepted.
int boxWithShellHidden() {
    zooming = 1;
    statusHide();
    menuAttach(false);
    freezeScroll();
    const int accepted = zoomBox();
    zooming = 0;
    menuAttach(true);
    statusUnhide();
    return accepted;
}

bool boxOrPickRunning() { return zooming || selecting; }

enum PickResult { kPickDegenerate, kPickOutside, kPickSet };

// The Julia constant from the picked point (zoomrect's left and top).
int setConstantFromPick() {
    int x0, x1, y0, y1;
    if (!figureRegion(x0, x1, y0, y1)) return kPickDegenerate;
    double re, im;
    planePoint(x0, x1, y0, y1, zoomrect.left, zoomrect.top, re, im);
    if (!inBounds(re) || !inBounds(im)) return kPickOutside;
    fig.cr = fig.phflag ? im : re;
    fig.ci = fig.phflag ? re : im;
    return kPickSet;
}

// "P" and "J" are for the plane types that take c from the pixel.
bool pickAllowed() {
    return !plotting && !fig.regionmode && fig.julia != 11 && fig.julia != 13 && !boxOrPickRunning();
}

}  // namespace

int figureRegion(int& x0, int& x1, int& y0, int& y1) {
    const int w = picwidth, h = picheight;
    int16_t ax, ay;
    if (fig.sector == 0) {
        ax = static_cast<int16_t>((w - fig.rsteps) / 2);
        ay = static_cast<int16_t>((h - fig.isteps) / 2);
    } else {
        int cx = (w / 2 - fig.rsteps) / 2, cy = (h / 2 - fig.isteps) / 2;
        if (fig.sector == 2 || fig.sector == 4) cx += w / 2;
        if (fig.sector == 3 || fig.sector == 4) cy += h / 2;
        ax = static_cast<int16_t>(cx);
        ay = static_cast<int16_t>(cy);
    }
    const int16_t bx = static_cast<int16_t>(ax + fig.rsteps - 1);
    const int16_t by = static_cast<int16_t>(ay + fig.isteps - 1);
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    return x1 != x0 && y1 != y0;
}

void planePoint(int x0, int x1, int y0, int y1, double px, double py, double& re, double& im) {
    const double fx = (px - x0) / (x1 - x0);
    const double fy = (py - y0) / (y1 - y0);
    re = fig.rmin + fy * (fig.rmax - fig.rtl) + fx * (fig.rtl - fig.rmin);
    im = fig.imax - fy * (fig.itl - fig.imin) - fx * (fig.imax - fig.itl);
}

namespace {
// Relative pixel step (a power of two) below which a zoom keeps the region in full precision:
// a little before plots go deep, so the region is exact by the time they do.
constexpr double kKeepDeep = -40;

// Corners in the record's order: rmin, imax, rtl, itl, rmax, imin.
double relativeStep(const double c[6]) {
    const double step = std::fmin(std::hypot(c[2] - c[0], c[3] - c[1]) / fig.rsteps,
                                  std::hypot(c[4] - c[2], c[5] - c[3]) / fig.isteps);
    double size = 0;
    for (int k = 0; k < 6; k++) size = std::fmax(size, std::fabs(c[k]));
    if (!(step > 0) || !(size > 0)) return std::isfinite(step) && step == 0 ? -INFINITY : INFINITY;
    return std::log2(step / size);
}

// Whether the zoom from the present region to the box needs full precision: the region is
// already deep, or the box's would be.
bool zoomsDeep(int x0, int x1, int y0, int y1, double left, double top, double right, double bottom) {
    if (const DeepRegion* r = deepRegionOf(fig))
        if (deepRelativeStep(*r, fig.rsteps, fig.isteps) < kKeepDeep) return true;
    double c[6];
    planePoint(x0, x1, y0, y1, left, top, c[0], c[1]);
    planePoint(x0, x1, y0, y1, right, top, c[2], c[3]);
    planePoint(x0, x1, y0, y1, right, bottom, c[4], c[5]);
    return relativeStep(c) < kKeepDeep;
}

// The box's corners from the present region in full precision: pixel positions of the figure
// area as its grid (column x at rmin + x steps, the last pixel one step short of rtl) maps them.
int deepZoom(int x0, int x1, int y0, int y1, double left, double top, double right, double bottom) {
    const DeepRegion from = deepRegionOfFigure(fig);
    auto gx = [&](double px) { return (px - x0) / (x1 - x0) * fig.rsteps; };
    auto gy = [&](double py) { return (py - y0) / (y1 - y0) * fig.isteps; };
    const double x[3] = {gx(left), gx(right), gx(right)}, y[3] = {gy(top), gy(top), gy(bottom)};
    const DeepRegion to = deepRegionAtPixels(from, fig.rsteps, fig.isteps, x, y);
    double c[6];
    deepCorners(to, c);
    for (double v : c) {
        if (!inBounds(v)) {
            refuse();
            return 0;
        }
    }
    deepSetFigureRegion(fig, to);
    return 1;
}
}  // namespace

bool deepView() {
    const double c[6] = {fig.rmin, fig.imax, fig.rtl, fig.itl, fig.rmax, fig.imin};
    return deepRegionOf(fig) || relativeStep(c) < kKeepDeep;
}

int applyZoom(double left, double top, double right, double bottom) {
    int x0, x1, y0, y1;
    if (!figureRegion(x0, x1, y0, y1)) {
        cursorSet(kCursorArrow);
        return 0;
    }
    // A box without width or height would collapse the region into a line or a point.
    const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    if (!finite || left == right || top == bottom) {
        refuse();
        return 0;
    }
    if (fig.julia != 13 && zoomsDeep(x0, x1, y0, y1, left, top, right, bottom)) return deepZoom(x0, x1, y0, y1, left, top, right, bottom);
    double rmin, imax, rmax, imin, rtl, itl;
    planePoint(x0, x1, y0, y1, left, top, rmin, imax);
    planePoint(x0, x1, y0, y1, right, bottom, rmax, imin);
    planePoint(x0, x1, y0, y1, right, top, rtl, itl);
    for (double v : {rmin, imax, rmax, imin, rtl, itl}) {
        if (!inBounds(v)) {
            refuse();
            return 0;
        }
    }
    const double oldimax = fig.imax, oldimin = fig.imin;
    fig.rmin = rmin;
    fig.imax = imax;
    fig.rmax = rmax;
    fig.imin = imin;
    fig.rtl = rtl;
    fig.itl = itl;

    if (fig.julia == 13) {
        // The tower constants follow the region: shifted with its top, scaled with its height.
        const double s = oldimax - oldimin;
        const double a = (imax - oldimax) / s, k = (imax - imin) / s;
        const double next[8] = {fig.cr - a * fig.cx, fig.ci - a * fig.cy, fig.cj - a * fig.cz,
                                fig.ck - a * fig.cw, k * fig.cx,          k * fig.cy,
                                k * fig.cz,          k * fig.cw};
        for (double v : next) {
            if (!inBounds(v)) {
                refuse();
                return 0;
            }
        }
        fig.cr = next[0];
        fig.ci = next[1];
        fig.cj = next[2];
        fig.ck = next[3];
        fig.cx = next[4];
        fig.cy = next[5];
        fig.cz = next[6];
        fig.cw = next[7];
    }
    return 1;
}

void zoomCommand() {
    if (boxOrPickRunning()) return;
    boxangle = 0;
    if (!picbits) {
        beep();
        return;
    }
    writeUndo();
    if (!boxWithShellHidden()) {
        thawScroll();
        return;
    }
    cursorSet(kCursorWait);
    if (!applyZoom(zoomarea.left, zoomarea.top, zoomarea.right, zoomarea.bottom)) {
        thawScroll();
        cursorSet(kCursorArrow);
        return;
    }
    plotSequence(kPlotNew);
}

ZoomArea zoomAbout(int x0, int x1, int y0, int y1, double px, double py, double factor) {
    return {px - (px - x0) / factor, py - (py - y0) / factor, px + (x1 - px) / factor, py + (y1 - py) / factor};
}

void wheelZoom(const Message& m) {
    if (plotting) {
        deferWhilePlotting(m);
        return;
    }
    int x, y, notches, modifiers;
    wheelParts(m, x, y, notches, modifiers);
    // Where the Zoom command is greyed the wheel does nothing either.
    if (notches == 0 || boxOrPickRunning() || fig.regionmode || fig.code1 == 4 || fig.code1 == 5) return;
    int x0, x1, y0, y1;
    if (!picbits || !figureRegion(x0, x1, y0, y1)) return;
    const int doublings = std::clamp(notches, -100, 100) * (modifiers & kModShift ? 3 : 1);
    const ZoomArea a = zoomAbout(x0, x1, y0, y1, x + scrollx, y + scrolly, std::exp2(doublings));
    writeUndo();
    cursorSet(kCursorWait);
    if (!applyZoom(a.left, a.top, a.right, a.bottom)) {
        cursorSet(kCursorArrow);
        return;
    }
    plotSequence(kPlotNew);
}

void zoomKey() {
    if (plotting || fig.regionmode || boxOrPickRunning()) return;
    boxangle = 0;
    if (picbits && boxWithShellHidden()) {
        cursorSet(kCursorWait);
        applyZoom(zoomarea.left, zoomarea.top, zoomarea.right, zoomarea.bottom);
        cursorSet(kCursorArrow);
    }
    thawScroll();
}

void pickConstantKey() {
    if (!pickAllowed()) return;
    if (!picbits) {
        beep();
        return;
    }
    selecting = 1;
    statusHide();
    menuAttach(false);
    freezeScroll();
    cursorSet(kCursorSelect);
    const int picked = pickPoint();
    cursorSet(kCursorArrow);
    selecting = 0;
    thawScroll();
    menuAttach(true);
    statusUnhide();
    if (picked && setConstantFromPick() != kPickSet) beep();
}

void juliaPreviewKey() {
    if (!pickAllowed()) return;
    if (!picbits) {
        beep();
        return;
    }
    const int solidflag = fig.solidflag, sector = fig.sector, julia = fig.julia;
    const int iterations = fig.iterations, rsteps = fig.rsteps, isteps = fig.isteps;
    statusHide();
    freezeScroll();
    menuAttach(false);
    selecting = 1;
    bool outside = false, previewed = false;
    for (;;) {
        cursorSet(kCursorSelect);
        if (!pickPoint()) break;
        const int r = setConstantFromPick();
        if (r == kPickDegenerate) {
            beep();
            break;
        }
        if (r == kPickOutside) outside = true;
        fig.solidflag = 1;
        fig.sector = 2;
        fig.rsteps = 100;
        fig.isteps = 75;
        fig.julia = 11;
        fig.continueflag = 0;
        fig.iterations = 100;
        runDriver(false);
        previewed = true;
        fig.continueflag = 0;
        fig.iterations = iterations;
        fig.rsteps = rsteps;
        fig.isteps = isteps;
        fig.julia = julia;
        fig.sector = sector;
        fig.solidflag = solidflag;
    }
    thawScroll();
    cursorSet(kCursorArrow);
    selecting = 0;
    menuAttach(true);
    // A preview replaced the figure's resume point: the figure cannot be continued.
    if (previewed) menuGrey(kCmdContinue, true);
    statusUnhide();
    if (outside) beep();
}

// Pixel evaluation: Julia constants, message pump and stop test, per-pixel reset, mapping
// of the pixel to the plane (rotation, inversion, plane types), iteration and colouring.
#include <cmath>
#include <cstddef>
#include <cstring>

#include <cfenv>

#include "engine/colour.h"
#include "engine/deep_plot.h"
#include "engine/run.h"
#include "figure/fpsig.h"

void computeSteps(Plot& p) {
    const Figure& f = p.f;
    p.delxr = (f.rtl - f.rmin) / f.rsteps;
    p.delxi = (f.imax - f.itl) / f.rsteps;
    p.delyr = (f.rmax - f.rtl) / f.isteps;
    p.delyi = (f.itl - f.imin) / f.isteps;
    if (f.quarterflag) {
        p.delxr /= 4;
        p.delxi /= 4;
        p.delyr /= 4;
        p.delyi /= 4;
    }
}

static void putPicture(const Plot& p, int x, int y, int value) {
    if (x < 0 || x >= p.picwidth || !inBand(p, y)) return;
    // Rows are stored bottom up within the band: with bandtop 100 and bandrows 50, row 149 goes to
    // offset 0 and row 100 to the 50th stored row.
    p.pic[static_cast<size_t>(p.bandtop + p.bandrows - 1 - y) * p.stride + x] =
        static_cast<unsigned char>(value);
}

void putPlotByte(const Plot& p, int x, int y, int value) {
    putPicture(p, x + p.colbase, y + p.rowbase, p.palbase + value);
}

void turnCorners(Figure& f) {
    if (f.julia < 10 || f.julia > 13 || f.rotation == 0) return;
    double gr = f.rmin + f.rmax - f.rtl, gi = f.imin + f.imax - f.itl;
    // (gr, gi) is the fourth corner, completing the parallelogram. The cross product of the two
    // edges leaving it is negative when the figure is mirrored, and the angle then changes sign so
    // the turn keeps its sense on the picture.
    if ((f.imax - gi) * (f.rmax - gr) - (f.rmin - gr) * (f.imin - gi) < 0) f.rotation = -f.rotation;
    double t = -f.rotation * 0.01745329;
    double x0 = f.rmin < f.rmax ? f.rmin + (f.rtl - f.rmin) / 2 + (f.rmax - f.rtl) / 2
                                : f.rmax + (f.rtl - f.rmax) / 2 + (f.rmin - f.rtl) / 2;
    double y0 = f.imin < f.imax ? f.imin + (f.itl - f.imin) / 2 + (f.imax - f.itl) / 2
                                : f.imax + (f.itl - f.imax) / 2 + (f.imin - f.itl) / 2;
    double c = std::cos(t), s = std::sin(t);
    auto turn = [&](double& x, double& y) {
        double dx = x - x0, dy = y - y0;
        double nx = x0 + dx * c - dy * s;
        double ny = y0 + dx * s + dy * c;
        x = nx;
        y = ny;
    };
    turn(f.rmin, f.imax);
    turn(f.rtl, f.itl);
    turn(f.rmax, f.imin);
    // Clearing the angle makes a second call return at once; otherwise the corners would turn
    // again.
    f.rotation = 0;
}

// Circle inversion of (re, im).
static void invertPoint(const Plot& p, double& re, double& im) {
    const Figure& f = p.f;
    double dx = re - f.Ox, dy = im - f.Oy;
    double d2 = dx * dx + dy * dy;
    // Keeps the divisions below finite at the centre of the circle, which then maps to itself. The
    // negated test also replaces a NaN.
    if (!(d2 > 1.1754943508222875e-38)) d2 = 1.1754943508222875e-38;
    double r = std::sqrt(d2);
    // The distance r becomes radius * radius / r: with radius 2 and r = 4, k is 0.25 and the point
    // lands at distance 1.
    double k = f.radius * (f.radius / r) / r;
    re = f.Ox + dx * k;
    im = f.Oy + dy * k;
}

void mapPoint(Orbit& o, const Plot& p, double re, double im) {
    const Figure& f = p.f;
    double tr = re, ti = im;
    if (f.phflag) {
        tr = im;
        ti = re;
    }
    if (f.invert) invertPoint(p, tr, ti);
    // For types 10 and 12 the point becomes c; for 11 and 13 it is the starting z, and c must
    // already have been set by evaluatePixel.
    if (f.julia == 10 || f.julia == 12) {
        o.pcr = tr;
        o.pci = ti;
        if (f.julia == 10) {
            o.zx = f.cr;
            o.zy = f.ci;
        } else {
            o.zx = o.pcr + f.cr;
            o.zy = o.pci + f.ci;
        }
    } else {
        o.zx = tr;
        o.zy = ti;
    }
}

void firstMapping(Plot& p, int& autocentre) {
    Figure& f = p.f;
    if (f.julia < 10 || f.julia > 13) return;
    if (f.rotation != 0) {
        turnCorners(f);
        // The steps were derived from the unturned corners, so they must follow the turn before
        // any pixel is mapped.
        computeSteps(p);
    }
    if (f.invert && autocentre) {   // the circle the first inverted point would choose
        f.radius = (f.imax - f.imin) / 6;
        f.Ox = f.rmin + (f.rmax - f.rmin) / 2;
        f.Oy = f.imin + (f.imax - f.imin) / 2;
        autocentre = 0;
    }
}

void mapPixel(Orbit& o, const Plot& p, int column, int row) {
    const Figure& f = p.f;
    if (f.julia < 10 || f.julia > 13) return;
    // Computed from the indices instead of by adding steps up, so rounding does not accumulate and
    // pixels can be mapped in any order.
    double re = f.rmin + column * p.delxr + row * p.delyr;
    double im = f.imax - (column * p.delxi + row * p.delyi);
    mapPoint(o, p, re, im);
}

void resetPixel(Orbit& o) {
    o.minmap = o.minmap2 = 100.0;
    o.miniter = 0;
    o.ozx = o.ozy = 0;
    o.sqflag = 0;
    o.mapval = 0;
    o.convstate = o.convbonus = o.convtested = 0;
    o.interior = 0;
    o.hyperinit = 0;
}

void writeFaultPixel(PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    r.o.pixcolor = 0;
    if (p.f.quarterflag) return;
    // Mirror positions count from the far edge: with rsteps = 400, plot column 0 pairs with column
    // 399.
    int mx = p.colbase + p.f.rsteps - 1 - column, my = p.rowbase + p.f.isteps - 1 - row;
    putPicture(p, r.bufcol, r.bufrow, p.palbase);
    if (!p.symactive) return;
    int s = p.f.symmetry;
    if (s == 2 || s == 3) putPicture(p, mx, r.bufrow, p.palbase);
    if (s == 1 || s == 3) putPicture(p, r.bufcol, my, p.palbase);
    if (s == 3) putPicture(p, mx, my, p.palbase);
}

int evaluatePixel(PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    Orbit& o = r.o;
    const Figure& f = p.f;
    if (f.julia == 13) {
        double q = f.quarterflag ? 4 : 1;
        // The constant moves along a line with the row. With cx = 1 and isteps = 200, row 100 adds
        // 0.5; with quarterflag, row 400 adds the same.
        o.pcr = f.cr + f.cx / f.isteps / q * row;
        o.pci = f.ci + f.cy / f.isteps / q * row;
        o.pcj = f.cj + f.cz / f.isteps / q * row;
        o.pck = f.ck + f.cw / f.isteps / q * row;
    } else if (f.julia == 11) {
        o.pcr = f.cr;
        o.pci = f.ci;
        o.pcj = f.cj;
        o.pck = f.ck;
    }
    if (r.hooks) r.hooks->pump();
    if (r.stopped()) return 0;

    // Between two pixels of a run without the shell's hooks and without the per-row constant
    // of plane type 13 no arithmetic runs, so the flags the last pixel left clear stay clear.
    const bool quiet = !r.hooks && f.julia != 13;
    fpPixelResume(quiet ? &r : nullptr);
    // The plot's first mapping counts for the first pixel of a one-thread scan.
    const bool first = r.firstPending;
    if (first) {
        r.firstPending = false;
        r.mapped = true;
        // Raised within the first pixel, so a fault in the mapping costs that pixel; first also
        // keeps known false below, so the fault test is not skipped.
        if (r.firstFlags) feraiseexcept(static_cast<int>(r.firstFlags));
    }
    bool flagFree = false;
    int count = 0;
    int passes = 0;
    do {
        resetPixel(o);
        colourReset(o, p);
        if (p.deep) {
            mapPixel(o, p, column, row);
            count = deepCount(r, column, row);
        } else if (p.inlinepath) {
            count = inlineCount(r, column, row, flagFree);   // maps; kernel results when held
        } else {
            count = generalCount(r, column, row, flagFree);   // maps; formula lanes when held
        }
    } while (o.run.repeatmode && ++passes < kRepeatPasses && !r.stopped());
    // A stop during iteration leaves the pixel uncoloured and bufrow unmoved.
    if (r.stopped()) return 0;

    // A kernel result with a clean batch leaves nothing raised since the start of the pixel.
    const bool known = flagFree && !first && !o.run.repeatmode;
    if (!known && fpPixelFaulted(r.fp)) {
        writeFaultPixel(r, column, row);
        fpPixelForget();
    } else {
        o.icount = count;
        if (p.potflag) colourPotential(o, p, count);
        colourValue(o, p);
        colourFinal(o, p, column, row, r.bufcol, r.bufrow);
        // Colouring does arithmetic too, so faults are checked again, and one found here
        // overwrites the colour.
        if (fpPixelEnd(quiet ? &r : nullptr, r.fp)) writeFaultPixel(r, column, row);
    }
    // Must come last, since writeFaultPixel takes its picture row from bufrow.
    if (!f.quarterflag) r.bufrow++;
    return 1;
}

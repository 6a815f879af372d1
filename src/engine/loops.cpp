// Iteration loops of one pixel: the inline z^2+c path, the Fast loop, the General loop with
// its Map tests and convergence path, and the boundary probe of Boundary Scan.
#include <cmath>
#include <cstring>

#include "engine/colour.h"
#include "engine/deep_plot.h"
#include "engine/run.h"

// Iterates one pixel's orbit held in Orbit and returns the iteration at which it ended, or the
// full count when it did not. A step function reads z and leaves its result in nzx/nzy; the loop
// copies that into z, keeps the old z in ozx/ozy, then tests the Map quantity in mapval against
// the bailout. An abort raised during a step is consumed here, with z zeroed, so that it cannot
// end the next orbit. The general loop may also run the boundary probe, which borrows the same
// Orbit and must put its state back.
constexpr double kFloatMax = 3.4028234663852886e+38;

// Returns the zero-based index of the escaping step: with z = 0, c = 3 and bailout 4, the first
// step gives mapval 9 and the result is 0. The squares carry over from one pass to the next, so
// each step needs only one further multiplication.
int inlineLoop(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    const double bailout = p.bailout;
    const int iterations = f.iterations;
    const int filter = f.filter;
    o.xsq = o.zx * o.zx;
    o.ysq = o.zy * o.zy;
    int count;
    for (count = 0; count < iterations; count++) {
        double t = o.xsq - o.ysq + o.pcr;
        double q = o.zx * o.zy;
        // The doubled product is formed by adding q twice; t and q must both be taken before zx
        // and zy are overwritten.
        o.zy = q + o.pci + q;
        o.zx = t;
        if (o.abortflag) {
            o.abortflag = 0;
            o.zx = o.zy = o.nzx = o.nzy = o.mapval = 0;
            break;
        }
        o.xsq = o.zx * o.zx;
        o.ysq = o.zy * o.zy;
        o.mapval = o.xsq + o.ysq;
        if (o.mapval > bailout) break;
        // Reached only by points that have not escaped, so the escaping z is not accumulated.
        if (filter) {
            o.curiter = count;
            filterAccumulate(o, p, filter, o.zx, o.zy);
        }
    }
    return count;
}

int fastLoop(Orbit& o, const Plot& p, StepFn step) {
    const Figure& f = p.f;
    const int iterations = f.iterations;
    if (p.fasttest == 0 || !step) return iterations;   // Fast/Orbit, Fast/Newton: count only
    const double bailout = p.bailout;
    const double zlimit = f.zlimit;
    const bool bio = p.fasttest == 4;
    for (int i = 0; i < iterations; i++) {
        // The old z is kept in locals and stored after the step, so a step still sees the previous
        // ozx/ozy.
        double sx = o.zx, sy = o.zy;
        step(o, p);
        o.ozx = sx;
        o.ozy = sy;
        if (o.abortflag) {
            o.abortflag = 0;
            o.zx = o.zy = o.nzx = o.nzy = o.mapval = 0;
            return i;
        }
        o.zx = o.nzx;
        o.zy = o.nzy;
        o.xsq = o.zx * o.zx;
        o.ysq = o.zy * o.zy;
        o.mapval = o.xsq + o.ysq;
        // Marks xsq and ysq as the squares of the current z.
        o.sqflag = 1;
        if (bio && (std::fabs(o.zx) > zlimit || std::fabs(o.zy) > zlimit)) return i;
        if (o.mapval > bailout) return i;
    }
    return iterations;
}

// The Map quantity into o.mapval (and the squares for Abs(Z)).
static inline void mapValue(Orbit& o, const Plot& p) {
    // For z = -3+1i the cases give: 0, -2; 1, 3; 3, -3; 4, 1; 5, 1; 6, 3; 7, 1; 8, 4; Abs(Z), 10.
    // Cases 0, 3 and 4 keep the sign, so a large negative value does not pass the bailout.
    double ax, ay;
    switch (p.f.limitflag) {
    case 0: o.mapval = o.zx + o.zy; break;
    case 1:
        ax = std::fabs(o.zx), ay = std::fabs(o.zy);
        o.mapval = ax > ay ? ax : ay;
        break;
    case 3: o.mapval = o.zx; break;
    case 4: o.mapval = o.zy; break;
    case 5:
        ax = std::fabs(o.zx), ay = std::fabs(o.zy);
        o.mapval = ax < ay ? ax : ay;
        break;
    case 6: o.mapval = std::fabs(o.zx); break;
    case 7: o.mapval = std::fabs(o.zy); break;
    case 8: o.mapval = std::fabs(o.zx) + std::fabs(o.zy); break;
    default:   // 2, Abs(Z); values outside 0..8 are taken as Abs(Z) too
        o.xsq = o.zx * o.zx;
        o.ysq = o.zy * o.zy;
        o.mapval = o.xsq + o.ysq;
        o.sqflag = 1;
        break;
    }
}

// The level value of the Map quantity just computed. Only the level colourings read it, so
// the loops compute it when they track it (its square root raises no flag that a pixel
// loses its colour to).
static inline double levelValue(const Orbit& o, const Plot& p) {
    const int l = p.f.limitflag;
    // Only Abs(Z) holds a square and needs a root; level flags from 5 up take the square as it is.
    if ((l >= 0 && l <= 1) || (l >= 3 && l <= 8) || p.f.levelflag >= 5) return o.mapval;
    return o.mapval <= 2.2250738585072014e-308 ? 0 : std::sqrt(o.mapval);
}

double mapQuantity(Orbit& o, const Plot& p) {
    mapValue(o, p);
    return levelValue(o, p);
}

// Second character of the argument text is "n": escapes do not end a Renormalize orbit.
static bool argNoEscape(const Figure& f) { return f.z3[0] != 0 && f.z3[1] == 'n'; }

int generalLoop(PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    Orbit& o = r.o;
    const Figure& f = p.f;
    const StepFn step = r.step;
    const int iterations = f.iterations;
    const double bailout = p.bailout;
    const double zlimit = f.zlimit;
    // Worked out once before the loop, because defaultflag clears qflag and newflag in the first
    // pass.
    if (o.run.qflag || o.run.newflag)
        o.mapneeded = (f.bioflag == 1 || f.levelflag || f.addflag || f.multflag ||
                       f.colorflag == 6 || o.run.qflag) ? 1 : 0;
    int i;
    for (i = 0; i < iterations; i++) {
        double sx = o.zx, sy = o.zy;
        o.curiter = i;
        if (r.stopped()) return i;
        if (f.defaultflag) o.run.newflag = o.run.qflag = 0;
        if (f.evenonly && f.epflag) o.evenflag = (i % 2 == 0) ? 1 : 0;
        if (f.spinflag) {
            // The change builds up, since each pass scales the c left by the last: with cx = 1,
            // 100 iterations and i = 10, this pass multiplies pcr by 1.1. Pass 0 changes nothing.
            o.pcr = o.pcr + (o.pcr * f.cx / iterations) * i;
            o.pci = o.pci + (o.pci * f.cx / iterations) * i;
        }
        if (step) step(o, p);
        o.ozx = sx;
        o.ozy = sy;
        if (o.abortflag) {
            o.run.repeatmode = 0;
            o.abortflag = 0;
            o.zx = o.zy = o.nzx = o.nzy = o.mapval = 0;
            return i;
        }
        if (f.switchflag == 1) {
            o.zx = o.nzy;
            o.zy = o.nzx;
        } else {
            o.zx = o.nzx;
            o.zy = o.nzy;
        }
        // Tested in each pass, as the flags can be cleared during the orbit.
        if (!o.run.qflag && !o.run.newflag) {
            mapValue(o, p);
            if (f.bioflag == 1 && (std::fabs(o.zx) > zlimit || std::fabs(o.zy) > zlimit)) return i;
            if (o.mapval > bailout) return i;
            // Comes after the bailout test, so the escaping value is not a candidate for the
            // minimum. miniter counts from 1.
            if (f.levelflag > 1) {
                const double v = levelValue(o, p);
                if (std::fabs(v) < o.minmap) {
                    o.minmap = std::fabs(v);
                    o.miniter = i + 1;
                }
            }
            // The last pass was reached without escape. If a neighbouring point escapes, the
            // continue ends the loop and the full count is returned; otherwise the pixel is marked
            // interior and returns 0.
            if (f.boundflag && i == iterations - 1) {
                if (boundaryProbe(o, p, step, column, row)) continue;
                o.interior = 1;
                if (f.epflag == 3) trapClear(o);
                return 0;
            }
            // A signed or single-component quantity can stay under the bailout while z itself
            // grows without limit; such an orbit counts as not escaped.
            if (f.limitflag > 2 && (std::fabs(o.zx) > kFloatMax || std::fabs(o.zy) > kFloatMax))
                return iterations;
            continue;
        }
        // Convergence path (Renormalize, or newflag alone).
        if (o.mapneeded) {
            mapValue(o, p);
            if (f.levelflag == 2 || f.levelflag == 3) {
                const double v = levelValue(o, p);
                if (std::fabs(v) < o.minmap2) {
                    o.minmap2 = std::fabs(v);
                    o.miniter = i + 1;
                }
            }
        }
        if (f.bioflag == 1 && (std::fabs(o.zx) > zlimit || std::fabs(o.zy) > zlimit)) return i;
        // With newflag alone there is no convergence test, and the orbit runs on to the iteration
        // limit.
        if (!o.run.qflag) continue;
        if (o.mapval > bailout && !argNoEscape(f)) return i;
        if (o.convstate) {
            // The bonus may carry the count past the limit, which gives 0: i = 95 with a bonus of
            // 10 and 100 iterations returns 0, while i = 20 returns 30.
            i = i + o.convbonus;
            return i >= iterations ? 0 : i;
        }
        if (o.convtested && p.argn != 4) continue;
        // Squared distance of z from the point 1, so convlimit is compared with a square.
        double u = o.zx - 1;
        double d = u * u + o.zy * o.zy;
        o.minmap = d;
        if (d > bailout) {
            o.convstate = 1;
            return i;
        }
        if (d <= f.convlimit) {
            o.convstate = 1;
            i = i + 10;
            return i >= iterations ? 0 : i;
        }
        // These two planes also accept an orbit whose last step was short, wherever it settles;
        // convstate 2 tells this from convergence to 1.
        if (f.julia == 11 || f.julia == 13) {
            double ex = o.zx - o.ozx, ey = o.zy - o.ozy;
            double e = ex * ex + ey * ey;
            o.minmap = e;
            if (e <= f.convlimit) {
                o.convstate = 2;
                return i;
            }
        }
    }
    return i;
}

// Returns nonzero as soon as one of four points around the pixel escapes, so it can cost up to
// four full orbits.
int boundaryProbe(Orbit& o, const Plot& p, StepFn step, int column, int row) {
    if (p.deep) return deepProbe(o, p, column, row);
    const Figure& f = p.f;
    double szx = o.zx, szy = o.zy, pcr = o.pcr, pci = o.pci, pcj = o.pcj, pck = o.pck;
    double mapval = o.mapval, xsq = o.xsq, ysq = o.ysq;
    int sqflag = o.sqflag, abortflag = o.abortflag;

    // Steps along a column and a row come from three corners, which allows a rotated or skewed
    // picture. With rmin = -2, rtl = rmax = 2 and 400 columns, dxr is 0.01 and dyr 0, so column
    // 100 lies at -1.
    double dxr = (f.rtl - f.rmin) / f.rsteps, dxi = (f.imax - f.itl) / f.rsteps;
    double dyr = (f.rmax - f.rtl) / f.isteps, dyi = (f.itl - f.imin) / f.isteps;
    if (f.quarterflag) {
        dxr /= 4;
        dxi /= 4;
        dyr /= 4;
        dyi /= 4;
    }
    o.sqflag = 0;
    double re = f.rmin + column * dxr + row * dyr;
    double im = f.imax - (column * dxi + row * dyi);
    const double pr[4] = {re + (dxr + dyr), re - (dxr + dyr), re, re};
    const double pi[4] = {im, im, im + (dxi + dyi), im - (dxi + dyi)};
    const bool planes = f.julia >= 10 && f.julia <= 13;
    int escaped = 0;
    for (int k = 0; k < 4 && !escaped; k++) {
        if (planes) mapPoint(o, p, pr[k], pi[k]);
        for (int n = 0; n < f.iterations; n++) {
            if (step) step(o, p);
            o.zx = o.nzx;
            o.zy = o.nzy;
            mapQuantity(o, p);
            if (o.mapval > p.bailout || std::fabs(o.zx) > kFloatMax || std::fabs(o.zy) > kFloatMax)
                break;
        }
        // Only the Map quantity decides: a point that left the loop because a component was too
        // large, with mapval within the bailout, is not an escape.
        escaped = o.mapval > p.bailout;
    }
    o.zx = szx;
    o.zy = szy;
    o.pcr = pcr;
    o.pci = pci;
    o.pcj = pcj;
    o.pck = pck;
    o.mapval = mapval;
    o.sqflag = sqflag;
    o.xsq = xsq;
    o.ysq = ysq;
    o.abortflag = abortflag;  // a guard met by a probe point must not end the next pixel's orbit
    return escaped;
}

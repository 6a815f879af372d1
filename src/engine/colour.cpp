// Plot-wide colour values, the potential stage, the colour-value stage and the escape,
// level and angle colourings.
#include <cmath>
#include <cstdint>

#include "engine/colour.h"

namespace {

constexpr double kPi = 3.141592653589793;

bool isOdd(int n) { return n % 2 != 0; }

// Split palette applied to a colour value a that is not 0 (escape colouring 3, level
// colouring): two parts by odd/even count, or splitdiv parts by count modulo splitdiv.
double splitValue(const Orbit& o, const Plot& p, double a) {
    // With 200 colours and splitflag 1, splitsize is 100: a = 60 becomes 30 for an odd count and
    // 130 for an even one. With splitflag 2 there are three parts of 66, so a = 60 at count 7
    // becomes 60 / 3 + 1 * 66 = 86.
    int split = p.f.splitflag;
    if (split == 1)
        a = isOdd(o.icount) ? a / 2 : a / 2 + p.splitsize;
    else if (split >= 2)
        a = a / p.splitdiv + safeMod(o.icount, p.splitdiv) * p.splitsize;
    // A non-zero colour value must not collapse to index 0 through the division, so it is raised
    // to 1.
    if (truncInt(a) == 0) a = 1;
    return a;
}

}  // namespace

void colourSetup(Plot& p) {
    const Figure& f = p.f;
    p.palbase = f.startcolor + 10;
    p.ocx = (f.rmax + f.rmin) / 2;
    p.ocy = (f.imax + f.imin) / 2;
    p.ospan = (f.rmax > 2 || f.imax > 2) ? (f.rmax > f.imax ? f.rmax : f.imax) : 2.0;

    double zl = f.zlimit, it = f.iterations;
    // The added constants keep both logarithms from going negative. With 0 iterations li is 0, and
    // the test below avoids the division.
    double lz = std::log(zl * zl + 1.1), li = std::log(it * it + 1);
    p.levelscale = lz != 0 ? f.iterations / lz : 0;
    p.itscale = li != 0 ? f.iterations / li : 0;
    p.potflag = f.colorflag == 1 || f.colorflag == 3;

    // Colour range and count are 16-bit values.
    int16_t crange = static_cast<int16_t>(f.endcolor - f.startcolor);
    // An empty or reversed range, or one that turns negative in 16 bits (40000 becomes -25536),
    // falls back to the whole palette.
    if (crange <= 0) crange = static_cast<int16_t>(p.palcolors - 1);
    p.crange = crange;
    // crange is the highest index and ncolors the modulus. The index crange doubles as the colour
    // of points that never escaped, which colourFinal exempts from slope and split.
    p.ncolors = static_cast<int16_t>(crange + 1);
    p.splitdiv = f.splitflag + 1;
    p.splitsize = f.splitflag != 0 ? safeDiv(p.ncolors, p.splitdiv) : 0;

    p.convvariant = 0;
    if (f.qflag) p.convvariant = ((f.julia == 11 || f.julia == 13) && p.argn <= 2) ? 3 : 2;
}

void colourReset(Orbit& o, const Plot&) {
    o.potential = 0;
    o.pixcolor = 0;
    o.slopedone = o.splitdone = 0;
    o.fsum = 0;
    o.facc = o.fbcc = o.fcc = 0;
    o.fxflag = o.fyflag = 0;
    o.fsign = 0;
    o.prevr2 = 0;
    o.run.xmin = o.run.xmax = o.zx;
    o.run.ymin = o.run.ymax = o.zy;
}

void colourPotential(Orbit& o, const Plot& p, int n) {
    const Figure& f = p.f;
    if (n >= f.iterations) {
        o.potential = 0;
        return;
    }
    // With sqflag set, mapval stands in for the squared magnitude of z.
    double m2 = o.sqflag ? o.mapval : o.zx * o.zx + o.zy * o.zy;
    bool graded = f.gradflag != 0;
    if (f.colorflag == 1 && !graded) {
        double n1 = n + 1.0;
        // Falls with the logarithm of the count and stops at 0: 100 iterations, qfactor 10 and n =
        // 9 give 100 - 10 * ln(100), about 53.9.
        double v = f.iterations - f.qfactor * std::log(n1 * n1);
        o.potential = v < 0 ? 0 : v;
    } else if (f.colorflag == 3 && graded) {
        // m2 <= 1 would give a logarithm of 0 or less, unusable under the root, and the limit on n
        // keeps 2^(n + 2) within the double range.
        if (m2 <= 1.0 || n + 2 > 1000) {
            o.potential = 0;
            return;
        }
        double pv = std::log(m2) / std::pow(2.0, n + 2);
        double root = pv <= 2.2250738585072014e-308 ? 0 : std::sqrt(pv);
        o.potential = f.qfactor * root * 0.7;
    } else {
        // The square root of the count makes the divisor grow slowly: n = 16 divides by 2^5.1.
        // Adding 1.1 to m2 keeps the logarithm positive.
        double s = n == 0 ? 0 : std::sqrt(static_cast<double>(n));
        o.potential = f.qfactor * std::log(m2 + 1.1) / std::pow(2.0, s + 1.1);
    }
}

int escapeColour(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    const int crange = p.crange;
    const bool graded = f.gradflag != 0;
    int pc = 0;
    switch (f.colorflag) {
    case 0:
        // The graded form spreads the counts over the range: count 50 of 100 with crange 235 gives
        // 117. The product is taken in 64 bits because it can exceed an int. The other form
        // repeats every crange counts.
        if (graded)
            pc = static_cast<int>(f.iterations != 0
                                      ? static_cast<int64_t>(o.icount) * crange / f.iterations
                                      : 0);
        else
            pc = safeMod(o.icount, crange);
        break;
    case 1:
        // Graded colours fall as the potential grows. Potential 0 with crange 235 gives 235 / 1.01
        // - 1, cut to 231.
        if (graded)
            pc = wrapAbs(truncInt(crange / (std::fabs(o.potential) + 1.01) - 1));
        else
            pc = wrapAbs(safeMod(truncInt(o.potential), crange));
        break;
    case 3: {
        double a;
        if (graded) {
            a = crange - o.potential;
            if (a < 0) a = 0;
        } else {
            a = std::fmod(std::fabs(o.potential), crange);
        }
        // A negative cutoff divides here by its magnitude, so 80 with cutoff -2 gives 40. Positive
        // cutoffs wait for colourFinal.
        if (f.cutoff < 0 && truncInt(a) != 0) {
            o.slopedone = 1;
            a = -(a / f.cutoff);
        }
        if (f.splitflag != 0 && truncInt(a) != 0) {
            a = splitValue(o, p, a);
            // Tells colourFinal not to split the same value a second time.
            o.splitdone = 1;
        }
        pc = safeMod(truncInt(a), crange);
        break;
    }
    case 5:
        // Colour 0 has to stay 0. Without the mark, colourFinal would move even counts up by
        // splitsize.
        o.splitdone = 1;
        break;
    case 6:
        // levelColour calls back into this function for interior points, so without this test
        // colorflag 6 would recurse endlessly.
        if (!o.interior) {
            levelColour(o, p);
            pc = o.pixcolor;
        }
        break;
    default:
        break;
    }
    o.pixcolor = pc;
    return pc;
}

void levelColour(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    double a = 0, l;
    switch (f.levelflag) {
    case 1:
        l = std::log(std::fabs(o.mapval) + 1);
        if (l < 0) l = 0;
        a = p.ncolors * l;
        break;
    case 2:
        l = std::log((o.run.newflag || o.run.qflag) ? o.minmap2 + 1 : o.minmap + 1);
        if (l < 0) l = 0;
        a = p.ncolors * l;
        break;
    case 3:
        a = p.ncolors * std::log(o.miniter + 1.0);
        break;
    default:
        break;
    }
    if (f.cutoff < 0 && a != 0) {
        o.slopedone = 1;
        double c = -(a / f.cutoff);
        a = truncInt(c) != 0 ? c : 1;
    }
    if (f.splitflag != 0 && a != 0) {
        a = splitValue(o, p, a);
        // The branch after this one covers a value of 0 with a negative cutoff: it marks the split
        // as done so that colourFinal leaves the 0 in place.
        o.splitdone = 1;
    } else if (f.splitflag != 0 && f.cutoff < 0) {
        o.splitdone = 1;
    }
    // escapeColour also writes o.pixcolor, but the next line replaces that with the sum. The
    // modulus there is ncolors, so index crange can be reached.
    if (o.interior) a = a + escapeColour(o, p);
    o.pixcolor = a != 0 ? wrapAbs(safeMod(truncInt(a), p.ncolors)) : 0;
}

void angleColour(Orbit& o, const Plot& p) {
    double t = zangle(o.zx, o.zy);
    // Two flat colours: with crange 235 the upper half plane, real axis included, gets 117 and the
    // lower one 58.
    o.pixcolor = (t >= 0 && t <= kPi) ? p.crange / 2 : p.crange / 4;
}

void colourValue(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    const bool biohit = std::fabs(o.zx) < f.zlimit || std::fabs(o.zy) < f.zlimit;
    const bool hasDecomp34 = f.preflag == 3 || f.preflag == 4;
    const bool escaped = o.icount < f.iterations;

    if (o.run.qflag) {
        // The order of these tests is the precedence: a recorded convergence state wins over the
        // biomorph test, and that wins over the plain escape cases.
        if (o.convstate != 0) {
            convergenceColour(o, p);
        } else if (f.bioflag == 1 && biohit) {
            if (f.preflag == 1) angleColour(o, p);
            else if (f.preflag == 2) decomposition(o, p);
            else if (f.setflag) escapeColour(o, p);
            else o.pixcolor = p.crange;
        } else if (escaped && f.setflag) {
            o.pixcolor = 0;
        } else if (escaped && f.bioflag == 1) {
            escapeColour(o, p);
        } else if (hasDecomp34) {
            decomposition(o, p);
        } else if (f.levelflag) {
            levelColour(o, p);
        } else {
            escapeColour(o, p);
        }
        return;
    }

    if (f.bioflag == 1) {
        if (o.icount == f.iterations || o.interior) {
            if (hasDecomp34) decomposition(o, p);
            else if (f.levelflag) levelColour(o, p);
            else if (o.interior && f.convcolor != 2) escapeColour(o, p);
            else o.pixcolor = p.crange;
        } else if (biohit) {
            if (f.preflag == 1) angleColour(o, p);
            else if (f.preflag == 2) decomposition(o, p);
            else if (f.setflag) escapeColour(o, p);
            else o.pixcolor = f.biomorph;
        } else if (f.setflag) {
            o.pixcolor = 0;
            if (f.colorflag == 5) o.splitdone = 1;
        } else if (f.preflag == 1 || f.preflag == 2) {
            decomposition(o, p);
        } else {
            escapeColour(o, p);
        }
        return;
    }

    // An interior point can have a count below the limit, so `escaped` alone does not mean
    // outside, and the branches below test o.interior again.
    if (escaped) {
        if (f.setflag) {
            if (o.interior) {
                escapeColour(o, p);
            } else {
                o.pixcolor = 0;
                if (f.colorflag == 5) o.splitdone = 1;
            }
        } else if (f.preflag == 1 || f.preflag == 2) {
            if (!o.interior) decomposition(o, p);
            else if (f.levelflag) levelColour(o, p);
            else escapeColour(o, p);
        } else if (f.levelflag && o.interior) {
            levelColour(o, p);
        } else {
            escapeColour(o, p);
        }
    } else if (hasDecomp34) {
        decomposition(o, p);
    } else if (f.levelflag) {
        levelColour(o, p);
    } else {
        o.pixcolor = p.crange;
    }
}

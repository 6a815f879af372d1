// Tail-end filters: per-iteration accumulation over the orbit and the result that the
// final stage adds to the colour value.
#include <cmath>

#include "engine/colour.h"

namespace {

// Steps t = 0, step, 2 step, ... while t <= bound. The count bound only matters for an
// infinite bound, where t would stay at infinity.
template <class F>
void overSteps(double bound, double step, int maxSteps, F f) {
    // The body runs at most maxSteps + 1 times: bound 2 with step 0.25 gives the nine exact values
    // 0 to 2. With bound 0 the step is 0 as well, and k ends the loop.
    int k = 0;
    for (double t = 0; t <= bound && k <= maxSteps; t = t + step, k++) f(t);
}

// Log of 0 would give minus infinity and raise the divide-by-zero flag, so a value at the origin
// counts as 0.
double lnGuarded(double r2) { return r2 != 0 ? std::log(r2) : 0; }

}  // namespace

void trapClear(Orbit& o) { o.fcc = 0; }

// Called for successive orbit values, with o.curiter set first because filters 17 and 18 read it.
// fsum and fcc are not cleared here, so they carry over from value to value until filterResult,
// given the same filter number, turns them into colour.
void filterAccumulate(Orbit& o, const Plot& p, int filter, double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double r2 = x * x + y * y;
    const double s = p.ospan;
    int& fsum = o.fsum;
    switch (filter) {
    case 1: {
        int l = r2 != 0 ? truncInt(std::log(r2)) : 0;
        // Adds l for each square of half side t that the point lies outside, and subtracts it
        // otherwise. With s = 5 and z = (3.5, 1), ln 13.25 gives l = 2; t = 0..3 add 8, t = 4 and
        // 5 take 4 away, so fsum grows by 4.
        overSteps(s, s / 5, 5, [&](double t) { fsum = wrapAdd(fsum, (ax > t || ay > t) ? l : -l); });
        break;
    }
    case 2: {
        double m = r2 <= 2.2250738585072014e-308 ? 0 : std::sqrt(r2);
        int inv = m != 0 ? truncInt(1 / m) : 0;
        // Negated as unsigned because negating the smallest int would overflow.
        int neg = static_cast<int>(0u - static_cast<unsigned>(inv));
        overSteps(s, s / 5, 5, [&](double t) { fsum = wrapAdd(fsum, (ax > t || ay > t) ? neg : inv); });
        break;
    }
    case 3:
        overSteps(s, s / 10, 10, [&](double t) { fsum += (ax > t || ay > t) ? 1 : -1; });
        break;
    case 4:
        overSteps(2, 0.25, 8, [&](double t) { fsum += (ax > t && ay > t) ? -1 : 1; });
        break;
    case 5:
        overSteps(2, 0.25, 8, [&](double t) {
            // Beyond t on both axes adds -2, on one axis 0, on neither 2.
            fsum += ((ax > t && ay > t) ? -1 : 1) + ((ax > t || ay > t) ? -1 : 1);
        });
        break;
    case 6:
        fsum += (x <= p.ocx ? 1 : -1) + (y <= p.ocy ? 1 : -1);
        break;
    case 7:
        // Adds 0 strictly inside the quadrants left-above and right-below (ocx, ocy), and -2
        // elsewhere, the axes included.
        fsum += ((x <= p.ocx || y >= p.ocy) ? -1 : 1) + ((x < p.ocx && y > p.ocy) ? 1 : -1);
        break;
    case 8:
        fsum += 2 * ((x > p.ocx && y > p.ocy) ? -1 : 1) + 2 * ((x > p.ocx || y > p.ocy) ? -1 : 1);
        break;
    case 9:
        overSteps(2, 0.25, 8, [&](double t) {
            if (ax <= p.ocx + t) fsum++;
            if (ay <= p.ocy + t) fsum++;
        });
        break;
    case 10: {
        const double dr = std::fabs(p.f.rmax - p.f.rmin), di = std::fabs(p.f.imax - p.f.imin);
        if (ax <= p.ocx) fsum++;
        if (ay <= p.ocy) fsum++;
        for (int k = 2; k <= 9; k++) {
            if (ax <= p.ocx + dr / k) fsum++;
            if (ay <= p.ocy + di / k) fsum++;
        }
        break;
    }
    case 11:
        overSteps(s, s / 10, 10, [&](double t) {
            if (ax <= t) fsum++;
            if (ay <= t) fsum++;
        });
        break;
    case 12:
        if (ax > o.facc) {
            o.facc = ax;
            fsum++;
        }
        if (ay > o.fbcc) {
            o.fbcc = ay;
            fsum++;
        }
        break;
    case 13:
        // Zero means no minimum yet; 99 lets the first smaller value set the record.
        if (o.facc == 0) o.facc = 99.0;
        if (o.fbcc == 0) o.fbcc = 99.0;
        if (ax < o.facc) {
            o.facc = ax;
            fsum++;
        }
        if (ay < o.fbcc) {
            o.fbcc = ay;
            fsum++;
        }
        break;
    case 14:
        // The flag says which side of the previous value the last one lay on (1: at least
        // it); a change of side counts one crossing.
        if (o.fxflag == 0 ? ax >= o.facc : ax < o.facc) {
            fsum++;
            o.fxflag = !o.fxflag;
        }
        if (o.fyflag == 0 ? ay >= o.fbcc : ay < o.fbcc) {
            fsum++;
            o.fyflag = !o.fyflag;
        }
        // Stored after both tests, so the next value is compared with this one. From facc = 0 and
        // flag 0, ax = 1, 2, 3, 2 counts two: the first rise and the final fall.
        o.facc = ax;
        o.fbcc = ay;
        break;
    case 15:
        o.facc += ax;
        o.fbcc += ay;
        break;
    case 16: {
        double qx = x, qy = y;
        // Keeps the logarithm finite near an axis: one value adds no less than ln 0.01, about
        // -4.6.
        if (std::fabs(qx) < 0.01) qx = qx < 0 ? -0.01 : 0.01;
        if (std::fabs(qy) < 0.01) qy = qy < 0 ? -0.01 : 0.01;
        o.facc += std::log(std::fabs(qx));
        o.fbcc += std::log(std::fabs(qy));
        break;
    }
    case 17: {
        int it = truncInt(o.curiter);
        // Iteration 1 only sets the direction, and iteration 0 only stores r2. An equal r2 leaves
        // the direction alone. For r2 = 1, 2, 3, 2 from iteration 0, one turn is counted.
        if (it == 1) {
            o.fsign = o.prevr2 < r2 ? 1 : -1;
        } else if (it != 0) {
            if (o.prevr2 < r2 && o.fsign != 1) {
                fsum++;
                o.fsign = 1;
            } else if (o.prevr2 > r2 && o.fsign != -1) {
                fsum++;
                o.fsign = -1;
            }
        }
        o.prevr2 = r2;
        break;
    }
    case 18:
        // Restarting the box here drops extremes left from an earlier orbit.
        if (o.curiter <= 1) {
            o.run.xmin = o.run.xmax = x;
            o.run.ymin = o.run.ymax = y;
        } else {
            if (x < o.run.xmin) o.run.xmin = x;
            if (x > o.run.xmax) o.run.xmax = x;
            if (y < o.run.ymin) o.run.ymin = y;
            if (y > o.run.ymax) o.run.ymax = y;
        }
        break;
    case 19:
        o.fcc += 10 * lnGuarded(r2);
        break;
    case 20:
    case 21:
    case 22:
    case 23:
    case 25: {
        const double k = filter == 20 ? 10 : filter == 23 ? 8 : filter == 22 ? 1 : 2;
        if (r2 != 0) o.fcc += k * std::log(r2);
        o.facc = x;
        o.fbcc = y;
        break;
    }
    case 24:
        if (ax < p.f.epsilon || ay < p.f.epsilon) o.fcc += 1;
        o.facc = x;
        o.fbcc = y;
        break;
    case 26: {
        const double eps = p.f.epsilon;
        if (ax < eps || ay < eps) o.fcc += ax + ay;
        // A value near an axis and also within eps of pcr is added twice.
        if (o.pcr - eps < x && x < o.pcr + eps) o.fcc += ax + ay;
        break;
    }
    default:
        break;
    }
}

// Changes pixcolor in place, so the colour value must already be there. Filters 18 to 26 do not
// take the absolute value, and may leave it negative.
void filterResult(Orbit& o, const Plot& p, int filter) {
    const Figure& f = p.f;
    int& pc = o.pixcolor;
    // Slope of the last accumulated orbit point (filters 21, 22, 23, 25); computed only
    // where used, so that no other filter can raise a floating-point exception through it.
    auto slope = [&o] { return o.fbcc != 0 ? std::fabs(o.facc / o.fbcc) : 0.0; };
    switch (filter) {
    case 12:
    case 13:
    case 14:
        pc = wrapAbs(wrapAdd(pc, o.fsum));
        break;
    case 15:
        // The sum is scaled by the colour itself, hence the test for 0: pc = 20 with sums 30 and
        // 10 adds 10.
        if (pc != 0) pc = wrapAdd(pc, truncInt((o.fbcc + o.facc) / (2.0 * pc) * 10));
        pc = wrapAbs(pc);
        break;
    case 16:
        pc = wrapAdd(pc, o.fbcc > o.facc ? truncInt(o.fbcc - o.facc) : truncInt(o.facc - o.fbcc));
        pc = wrapAbs(pc);
        break;
    case 17:
        // The limit is one lower than in the default case: with 100 iterations, pc = 99 is
        // replaced by fsum here but kept and added to there.
        pc = pc < f.iterations - 1 ? wrapAdd(pc, o.fsum) : o.fsum;
        pc = wrapAbs(pc);
        break;
    case 18: {
        double a = std::fabs(o.run.xmax * o.run.xmin), b = std::fabs(o.run.ymax * o.run.ymin);
        if (b != 0) pc = wrapAdd(pc, truncInt(40 * std::atan(a / b)));
        break;
    }
    case 19: {
        const int half = f.iterations / 2;
        o.fcc = safeMod(truncInt(o.fcc), half);
        const int add = truncInt(o.fcc);
        // Compared with 0, not 1, because the remainder of a negative odd number is -1.
        if (truncInt(2 * o.zx) % 2 != 0 && truncInt(2 * o.zy) % 2 != 0)
            pc = wrapAdd(pc, wrapAdd(half, add));
        else
            pc = wrapAdd(pc, add);
        break;
    }
    case 20:
        // The ratio keeps its sign here, unlike slope(), so the term runs from -125 to 125.
        if (o.fbcc != 0) pc = wrapAdd(pc, truncInt(80 * std::atan(o.facc / o.fbcc)));
        break;
    case 21:
        pc = wrapAdd(pc, truncInt(30 * std::atan(slope()) + o.fcc));
        break;
    case 22:
        pc = wrapAdd(pc, truncInt(50 * std::atan(slope()) + o.fcc));
        break;
    case 23: {
        const double q = slope();
        pc = wrapAdd(pc, truncInt(30 * std::atan(q) + o.fcc / 3));
        // The arctangent lies between 0 and 1.57, so it truncates to 0 for slopes below about
        // 1.56; those pixels move to the upper half of the range. The sum stays below f.iterations
        // and cannot overflow.
        if (truncInt(std::atan(q)) % 2 == 0 && pc < f.iterations / 2) pc += f.iterations / 2;
        break;
    }
    case 24: {
        const double qz = o.zx != 0 ? std::fabs(o.zy / o.zx) : 0;
        pc = wrapAdd(pc, truncInt(13 * std::atan(qz) + 10 * o.fcc));
        break;
    }
    case 25:
        pc = wrapAdd(pc, truncInt(11 * std::atan(slope()) + o.fcc));
        break;
    case 26:
        pc = wrapAdd(pc, truncInt(o.fcc));
        break;
    default:  // 1..11 and any other value
        // A colour at or past the iteration limit is dropped, leaving the filter's sum alone.
        pc = pc < f.iterations ? wrapAdd(pc, o.fsum) : o.fsum;
        pc = wrapAbs(pc);
        break;
    }
}

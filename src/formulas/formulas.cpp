// The ten complex-mode step functions and the formula step table.
#include "formulas/formulas.h"

#include <cmath>

#include "formulas/cplx.h"

const StepFn formulatable[11] = {nullptr, stepP0, stepP1, stepP2, stepP3, stepP4,
                                 stepP5,  stepP6, stepP7, stepP8, stepP9};

// Turning 0 into 1 also keeps callers off the null entry of formulatable.
int formulaSlot(const char* name) {
    int slot = parseformula(name);
    return slot == 0 ? 1 : slot;
}

namespace {

inline Cplx orbitZ(const Orbit& o) { return {o.zx, o.zy}; }
inline Cplx orbitC(const Orbit& o) { return {o.pcr, o.pci}; }
// Steps write the new value to nzx, nzy and leave zx, zy alone, so the old z stays readable for
// the whole step.
inline void setNew(Orbit& o, Cplx n) {
    o.nzx = n.x;
    o.nzy = n.y;
}
inline void postStep(Orbit& o, const Plot& p) {
    if (o.run.qflag) renormtest(o, p);
}

}  // namespace

void stepP0(Orbit& o, const Plot& p) {
    // The hypercomplex variant runs its own post-step, so returning here keeps the test from
    // running twice. The other steps do the same.
    if (p.hyperflag) return hyperP0(o, p);
    double d = o.sqflag ? o.xsq - o.ysq : o.zx * o.zx - o.zy * o.zy;
    o.nzx = d + o.pcr;
    o.nzy = 2 * o.zx * o.zy + o.pci;
    postStep(o, p);
}

void stepP1(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP1(o, p);
    Cplx t = cplxmul({1 - o.zx, -o.zy}, orbitZ(o));
    setNew(o, cplxmul(t, orbitC(o)));
    postStep(o, p);
}

// c(z - 1/z). At z = 0 the guarded reciprocal is 0 too, so the orbit stays at 0.
void stepP2(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP2(o, p);
    Cplx r = orbitrecip(o, p.f);
    setNew(o, cplxmul({o.zx - r.x, o.zy - r.y}, orbitC(o)));
    postStep(o, p);
}

void stepP3(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP3(o, p);
    Cplx n = cplxmul(orbitsqr(o), orbitC(o));
    o.nzx = n.x - 1;
    o.nzy = n.y;
    postStep(o, p);
}

// c^2 / (c + z^2); a zero denominator is left to the guard in cplxdiv.
void stepP4(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP4(o, p);
    Cplx num = cplxsqr(orbitC(o));
    Cplx q = orbitsqr(o);
    setNew(o, cplxdiv(num, {o.pcr + q.x, o.pci + q.y}, o, p.f));
    postStep(o, p);
}

void stepP5(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP5(o, p);
    Cplx q = orbitcube(o);
    o.nzx = q.x + o.pcr;
    o.nzy = q.y + o.pci;
    postStep(o, p);
}

void stepP6(Orbit& o, const Plot& p) {
    // Must come before the hypercomplex branch so that both modes see the new qflag.
    if (p.f.defaultflag) o.run.qflag = 2;
    if (p.hyperflag) return hyperP6(o, p);
    // ((z^2 + c - 1) / (2z + c - 2))^2. At z = 1 numerator and denominator are both c, so 1 is a
    // fixed point for any nonzero c.
    Cplx q2 = orbitsqr(o);
    Cplx num{q2.x + o.pcr - 1, q2.y + o.pci};
    Cplx den{2 * o.zx + o.pcr - 2, 2 * o.zy + o.pci};
    setNew(o, cplxsqr(cplxdiv(num, den, o, p.f)));
    // p6 always ends with its post-step.
    if (o.run.newflag)
        o.run.degree = 1;
    else
        renormtest(o, p);
}

void stepP7(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP7(o, p);
    // Rounded down in the orbit's own state, so -2.5 becomes -3 and takes the power branch below.
    o.run.limit = std::floor(o.run.limit);
    const double m = o.run.limit;
    const Cplx z = orbitZ(o);
    // The parts of c act as two real factors: z^2 + pcr + pci times the previous z, which is held
    // in ozx, ozy.
    if (m >= 0 && m < 2) {
        Cplx q = orbitsqr(o);
        o.nzx = q.x + o.pcr + o.pci * o.ozx;
        o.nzy = q.y + o.pci * o.ozy;
    } else if (m >= 2 || m <= -3) {
        // z^m + pcr z^(m-1) for m of 2 or more, z^|m| + pcr z^(|m|-2) for -3 or less, plus the
        // previous z times pci. With m = -4 that is z^4 + pcr z^2.
        Cplx a, b;
        if (m >= 2) {
            a = cplxpowr(z, m, o, p.f);
            b = cplxpowr(z, m - 1, o, p.f);
        } else {
            const double mm = std::fabs(m);
            a = cplxpowr(z, mm, o, p.f);
            // Using z itself for the first power avoids rounding through the angle, and the zero
            // guard when z is 0.
            b = mm == 3 ? z : cplxpowr(z, mm - 2, o, p.f);
        }
        o.nzx = a.x + o.pcr * b.x + o.pci * o.ozx;
        o.nzy = a.y + o.pcr * b.y + o.pci * o.ozy;
    } else {
        // -3 < m < 0: the orbit stands still.
        setNew(o, z);
    }
    postStep(o, p);
}

void stepP8(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP8(o, p);
    const double x = o.zx, y = o.zy;
    // c acts only where x is 0 or less. For z = (-1, 2) and c = (0.5, 0.25) the new x is -4.5, and
    // the new y is -4.25 with a whole arglimit, -3.5 otherwise.
    if (x > 0) {
        o.nzx = x * x - y * y - 1;
        o.nzy = 2 * x * y;
    } else {
        o.nzx = x * x - y * y - 1 + o.pcr * x;
        o.nzy = 2 * x * y + o.pci * (wholeNumber(p.f.arglimit) ? x : y);
    }
    postStep(o, p);
}

void stepP9(Orbit& o, const Plot& p) {
    if (p.hyperflag) return hyperP9(o, p);
    const Cplx z = orbitZ(o);
    Cplx a = applyfn(z, p.f.fn1, o, p.f);
    Cplx b = applyfn(z, p.f.fn2, o, p.f);
    Cplx bc = cplxmul(b, orbitC(o));
    o.nzx = a.x - bc.x;
    o.nzy = a.y - bc.y;
    postStep(o, p);
}

// The guarded complex operations and the function table. Sums of squares are held in
// doubles, so a divisor whose parts square to zero takes the zero-divisor guard.
#include "formulas/cplx.h"

#include <cmath>

namespace {

// The flag is only ever set here, never cleared, so it stays up through later operations that hit
// no guard.
inline void raiseAbort(Orbit& o, const Figure& f) {
    if (f.code1 == 6) o.abortflag = 1;
}

inline bool isZero(Cplx w) { return w.x == 0 && w.y == 0; }

constexpr Cplx kOne{1, 0};
constexpr Cplx kI{0, 1};
constexpr Cplx kMinusI{0, -1};
// This constant and the next are rounded, and their digits go straight into functions 36 and 37;
// adding digits would change the computed orbits.
constexpr double kGammaE = 2.718281828;
constexpr double kNormalFactor = 0.39894228;

// Above an imaginary part of 20 both sine and cosine are saturated to the same size, which cancels
// in the division and leaves i, the limit of the tangent there.
Cplx tangentOf(Cplx w, Orbit& o, const Figure& f) {
    Cplx num = cplxsin(w, o, f);
    Cplx den = cplxcos(w, o, f);
    return cplxdiv(num, den, o, f);
}

Cplx hyperbolicTangentOf(Cplx w, Orbit& o, const Figure& f) {
    Cplx num = cplxsinh(w, o, f);
    Cplx den = cplxcosh(w, o, f);
    return cplxdiv(num, den, o, f);
}

Cplx cotangentOf(Cplx w, Orbit& o, const Figure& f) {
    Cplx num = cplxcos(w, o, f);
    Cplx den = cplxsin(w, o, f);
    return cplxdiv(num, den, o, f);
}

Cplx hyperbolicCotangentOf(Cplx w, Orbit& o, const Figure& f) {
    Cplx num = cplxcosh(w, o, f);
    Cplx den = cplxsinh(w, o, f);
    return cplxdiv(num, den, o, f);
}

}  // namespace

// Angles within 20 of zero pass unchanged, so the result is not confined to one turn: 19 stays 19,
// while 21 becomes about 2.15 and -21 about -2.15.
double reduceAngle(double a) {
    if (a > 20 || a < -20) a = std::fmod(a, kTwoPi);
    return a;
}

double cplxabs(Cplx w) {
    // A real value skips the squares, which could overflow or vanish: 1e200 gives 1e200, not
    // infinity. With both parts nonzero, squares summing to kTiny or less count as modulus 0.
    if (w.y == 0) return std::fabs(w.x);
    double s = w.x * w.x + w.y * w.y;
    return s > kTiny ? std::sqrt(s) : 0;
}

double cplxarg(Cplx w) {
    // atan only covers the right half plane, so a negative x moves the angle by pi towards the
    // side of y: (-1, 1) gives -pi/4 + pi = 3pi/4, and (-1, -1) gives pi/4 - pi = -3pi/4. An x
    // within kTiny of zero is not divided by; the sign of y alone then decides.
    if (std::fabs(w.x) > kTiny) {
        double t = std::atan(w.y / w.x);
        if (w.x < 0) t = w.y >= 0 ? t + kPi : t - kPi;
        return t;
    }
    if (w.y == 0) return 0;
    return w.y < 0 ? -kHalfPi : kHalfPi;
}

// Multiplies a by the reciprocal of b. For (1, 1) / (0, 2), den is 4, r is (0, -0.5) and the
// quotient is (0.5, -0.5).
Cplx cplxdiv(Cplx a, Cplx b, Orbit& o, const Figure& f) {
    double den = b.x * b.x + b.y * b.y;
    // Reached for an exact zero, which gives 0, and for parts so small that their squares
    // underflow. The numerator does not enter the result.
    if (den == 0) {
        raiseAbort(o, f);
        return {b.x / kEpsilon, -b.y / kEpsilon};
    }
    Cplx r{b.x / den, -b.y / den};
    if (a.x == 1 && a.y == 0) return r;
    return cplxmul(a, r);
}

Cplx cplxexp(Cplx w, Orbit& o, const Figure& f) {
    double x = w.x, y = reduceAngle(w.y);
    // The upper clamp applies to every figure and keeps the factor at e^100, about 2.7e43, instead
    // of letting it overflow. The lower one applies only when arglimit is whole; otherwise the
    // factor may shrink on towards 0.
    if (x > 100) {
        x = 100;
        raiseAbort(o, f);
    } else if (x < -100 && wholeNumber(f.arglimit)) {
        x = -100;
        raiseAbort(o, f);
    }
    double m = std::exp(x);
    return {m * std::cos(y), m * std::sin(y)};
}

Cplx cplxlog(Cplx w, Orbit& o, const Figure& f) {
    double s = w.x * w.x + w.y * w.y;
    Cplx r;
    if (s > kTiny) {
        r.x = 0.5 * std::log(s);
    } else {
        // The real part stops at the logarithm of the smallest modulus accepted, not at minus
        // infinity. Only with code1 at 6 is the angle forced to 0; otherwise it still comes from
        // w.
        r.x = kLogTinyHalf;
        if (f.code1 == 6) {
            o.abortflag = 1;
            r.y = 0;
            return r;
        }
    }
    r.y = cplxarg(w);
    return r;
}

Cplx cplxpowr(Cplx w, double p, Orbit& o, const Figure& f) {
    // The order of these tests matters. Squares and cubes are plain products, so a zero base gives
    // 0 there without raising the abort flag, while 0 to the power 0 falls through to the zero
    // guard and gives 0, not 1.
    if (p == 0 && !isZero(w)) return kOne;
    if (p == 2) return cplxsqr(w);
    if (p == 3) return cplxcube(w);
    if (isZero(w)) {
        raiseAbort(o, f);
        return {0, 0};
    }
    double t = cplxarg(w);
    double m = std::pow(cplxabs(w), p);
    double a = reduceAngle(p * t);
    return {m * std::cos(a), m * std::sin(a)};
}

Cplx cplxpow(Cplx w, Cplx p, Orbit& o, const Figure& f) {
    if (isZero(w)) {
        raiseAbort(o, f);
        return {0, 0};
    }
    // Whole real exponents go through modulus and angle and so avoid the clamps of cplxexp. Others
    // use exp(p ln w): for -4 to the power 0.5, ln is (1.386, pi), its half is (0.693, pi/2), and
    // the result is 2i.
    if (p.y == 0 && wholeNumber(p.x)) return cplxpowr(w, p.x, o, f);
    return cplxexp(cplxmul(p, cplxlog(w, o, f)), o, f);
}

Cplx cplxsin(Cplx w, Orbit& o, const Figure& f) {
    double x = reduceAngle(w.x), y = w.y;
    // cosh(20) is about 2.43e8, so the result jumps slightly to kSaturation here and then stops
    // growing with y.
    if (y > 20) {
        raiseAbort(o, f);
        return {kSaturation * std::sin(x), kSaturation * std::cos(x)};
    }
    if (y < -20) {
        raiseAbort(o, f);
        return {-kSaturation * std::sin(x), -kSaturation * std::cos(x)};
    }
    return {std::sin(x) * std::cosh(y), std::cos(x) * std::sinh(y)};
}

Cplx cplxcos(Cplx w, Orbit& o, const Figure& f) {
    double x = reduceAngle(w.x), y = w.y;
    if (y > 20) {
        raiseAbort(o, f);
        return {kSaturation * std::cos(x), -kSaturation * std::sin(x)};
    }
    if (y < -20) {
        raiseAbort(o, f);
        return {-kSaturation * std::cos(x), kSaturation * std::sin(x)};
    }
    return {std::cos(x) * std::cosh(y), -std::sin(x) * std::sinh(y)};
}

// Built from two exponentials, so its guard sits at a real part of 100, not 20. Beyond that in
// either direction, one of w and -w hits the upper clamp.
Cplx cplxsinh(Cplx w, Orbit& o, const Figure& f) {
    Cplx a = cplxexp(w, o, f);
    Cplx b = cplxexp({-w.x, -w.y}, o, f);
    return {(a.x - b.x) / 2, (a.y - b.y) / 2};
}

Cplx cplxcosh(Cplx w, Orbit& o, const Figure& f) {
    Cplx a = cplxexp(w, o, f);
    Cplx b = cplxexp({-w.x, -w.y}, o, f);
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Computes ln(w + sqrt(w^2 + 1)). At w = i the root's base is 0, so cplxpow takes its zero guard
// and may raise the abort flag, yet the result is still i pi/2.
Cplx cplxasinh(Cplx w, Orbit& o, const Figure& f) {
    Cplx q = cplxsqr(w);
    Cplx r = cplxpow({q.x + 1, q.y}, {0.5, 0}, o, f);
    return cplxlog({w.x + r.x, w.y + r.y}, o, f);
}

// Uses a single root of w^2 - 1, so the real part can be negative: -2 gives ln(-2 + 1.732), about
// (-1.317, pi).
Cplx cplxacosh(Cplx w, Orbit& o, const Figure& f) {
    Cplx q = cplxsqr(w);
    Cplx r = cplxpow({q.x - 1, q.y}, {0.5, 0}, o, f);
    return cplxlog({w.x + r.x, w.y + r.y}, o, f);
}

// Half the logarithm of (1 + w) / (1 - w): 0.5 gives ln(3) / 2, about 0.549.
Cplx cplxatanh(Cplx w, Orbit& o, const Figure& f) {
    Cplx q = cplxdiv({w.x + 1, w.y}, {1 - w.x, -w.y}, o, f);
    Cplx l = cplxlog(q, o, f);
    return {0.5 * l.x, 0.5 * l.y};
}

Cplx cplxacoth(Cplx w, Orbit& o, const Figure& f) {
    Cplx q = cplxdiv({w.x + 1, w.y}, {w.x - 1, w.y}, o, f);
    Cplx l = cplxlog(q, o, f);
    return {0.5 * l.x, 0.5 * l.y};
}

// With sqflag set, xsq and ysq must belong to the current zx, zy; stale squares would give a wrong
// result with no sign of it. The same holds for orbitcube, and for mapval as their sum in
// orbitrecip.
Cplx orbitsqr(const Orbit& o) {
    double re = o.sqflag ? o.xsq - o.ysq : o.zx * o.zx - o.zy * o.zy;
    return {re, 2 * o.zx * o.zy};
}

Cplx orbitcube(const Orbit& o) {
    double a2 = o.sqflag ? o.xsq : o.zx * o.zx;
    double b2 = o.sqflag ? o.ysq : o.zy * o.zy;
    return {o.zx * (a2 - 3 * b2), o.zy * (3 * a2 - b2)};
}

Cplx orbitrecip(Orbit& o, const Figure& f) {
    double den = o.sqflag ? o.mapval : o.zx * o.zx + o.zy * o.zy;
    if (den == 0) {
        raiseAbort(o, f);
        return {o.zx / kEpsilon, -o.zy / kEpsilon};
    }
    return {o.zx / den, -o.zy / den};
}

// applyhfn relies on the same numbering and passes most numbers on to this switch, so a number
// must change in both.
Cplx applyfn(Cplx w, int n, Orbit& o, const Figure& f) {
    switch (n) {
    case 0: return cplxsin(w, o, f);
    case 1: return cplxsinh(w, o, f);
    case 2: return cplxcos(w, o, f);
    case 3: return cplxcosh(w, o, f);
    case 4: return tangentOf(w, o, f);
    case 5: return hyperbolicTangentOf(w, o, f);
    case 6: return cplxexp(w, o, f);
    case 7: return cplxlog(w, o, f);
    case 8: return cplxpow(w, {o.pcr, o.pci}, o, f);
    case 9: return cplxpow(w, {o.zx, o.zy}, o, f);
    case 10: return cplxdiv(kOne, w, o, f);
    case 11: return cplxsqr(w);
    case 12: return cplxcube(w);
    case 13: return {cplxabs(w), 0};
    case 14: return cplxpow(w, {0.5, 0}, o, f);
    case 15: return w;
    case 16: return {w.x, -w.y};
    case 17: return cplxdiv(kOne, cplxsin(w, o, f), o, f);
    case 18: return cplxdiv(kOne, cplxsinh(w, o, f), o, f);
    case 19: return cplxdiv(kOne, cplxcos(w, o, f), o, f);
    case 20: return cplxdiv(kOne, cplxcosh(w, o, f), o, f);
    case 21: return cotangentOf(w, o, f);
    case 22: return hyperbolicCotangentOf(w, o, f);
    case 23: return cplxmul(w, {o.pcr, o.pci});
    case 24: return kOne;
    // Functions 25 to 32 pair each inverse circular function with its hyperbolic one, turning by
    // i: arcsin w = -i asinh(iw). Function 31 turns back by +i because acoth(iw) is -i arccot w.
    case 25: return cplxmul(kMinusI, cplxasinh(cplxmul(kI, w), o, f));
    case 26: return cplxasinh(w, o, f);
    case 27: return cplxmul(kMinusI, cplxacosh(w, o, f));
    case 28: return cplxacosh(w, o, f);
    case 29: return cplxmul(kMinusI, cplxatanh(cplxmul(kI, w), o, f));
    case 30: return cplxatanh(w, o, f);
    case 31: return cplxmul(kI, cplxacoth(cplxmul(kI, w), o, f));
    case 32: return cplxacoth(w, o, f);
    case 33: {
        Cplx t = cplxcos(w, o, f);
        return {1 - t.x, -t.y};
    }
    case 34: {
        Cplx t = cplxsin(w, o, f);
        return {1 - t.x, -t.y};
    }
    // The third Laguerre polynomial with its sign reversed; it is -1 at w = 0.
    case 35: {
        Cplx q = cplxsqr(w);
        Cplx k = cplxcube(w);
        return {(k.x - 9 * q.x + 18 * w.x - 6) / 6, (k.y - 9 * q.y + 18 * w.y) / 6};
    }
    // Stirling's approximation of w!, (w/e)^w sqrt(2 pi w): w = 1 gives about 0.922.
    case 36: {
        Cplx t = cplxpow(cplxdiv(w, {kGammaE, 0}, o, f), w, o, f);
        Cplx u = cplxpow({kTwoPi * w.x, kTwoPi * w.y}, {0.5, 0}, o, f);
        return cplxmul(t, u);
    }
    case 37: {
        Cplx q = cplxsqr(w);
        Cplx e = cplxexp({-q.x / 2, -q.y / 2}, o, f);
        return {kNormalFactor * e.x, kNormalFactor * e.y};
    }
    // w plays no part. The real exponent is the orbit's own run.limit, which p7 rounds down in
    // place, not a value read from the figure.
    case 38: return cplxpow({o.pcr, o.pci}, {o.run.limit, f.si}, o, f);
    case 39: return {0, 0};
    case 40: return cplxpow(w, {o.run.limit, f.si}, o, f);
    case 41: return {std::fabs(w.x), std::fabs(w.y)};
    default: return {w.y, w.x};  // 42, and every number outside 0..41
    }
}

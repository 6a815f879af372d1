// Numbers with a separate binary exponent, for the deltas and approximation terms of views
// far below the smallest double: a double mantissa times 2^e with a 64-bit e.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Exponent of zero: far below any real exponent, and twice it still fits in 64 bits.
constexpr int64_t kZeroExp = -(int64_t(1) << 60);

// 2^k for k in the exponent range of normal doubles (-1022..1023).
inline double pow2i(int64_t k) {
    uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// x * 2^k for any k; 0 or infinity outside the range of doubles.
inline double scale2(double x, int64_t k) {
    if (k > 3000) k = 3000;
    if (k < -3000) k = -3000;
    return std::ldexp(x, static_cast<int>(k));
}

// k with 2^k <= |a| < 2^(k+1), for a finite non-zero a.
inline int64_t exponentOf(double a) {
    uint64_t bits;
    std::memcpy(&bits, &a, 8);
    int64_t biased = static_cast<int64_t>((bits >> 52) & 0x7ff);
    if (biased != 0) return biased - 1023;
    return std::ilogb(a);   // subnormal
}

// Real value m * 2^e, m zero (e = kZeroExp) or 1 <= |m| < 2.
struct Fe {
    double m = 0;
    int64_t e = kZeroExp;
};

inline Fe feNorm(double m, int64_t e) {
    if (m == 0 || !std::isfinite(m)) return Fe{m, m == 0 ? kZeroExp : e};
    int64_t k = exponentOf(m);
    return Fe{std::ldexp(m, static_cast<int>(-k)), e + k};
}
inline Fe feFrom(double d) { return feNorm(d, 0); }
inline double feToDouble(Fe a) { return a.m == 0 ? 0.0 : scale2(a.m, a.e); }
inline Fe feMul(Fe a, Fe b) { return feNorm(a.m * b.m, a.e + b.e); }
inline Fe feDiv(Fe a, Fe b) { return feNorm(a.m / b.m, a.e - b.e); }
inline Fe feAdd(Fe a, Fe b) {
    if (a.m == 0) return b;
    if (b.m == 0) return a;
    if (a.e < b.e) std::swap(a, b);
    int64_t d = b.e - a.e;
    if (d < -110) return a;
    return feNorm(a.m + std::ldexp(b.m, static_cast<int>(d)), a.e);
}
inline Fe feNeg(Fe a) { return Fe{-a.m, a.e}; }
inline Fe feSqrt(Fe a) {   // a >= 0
    if (a.m == 0) return a;
    double m = a.m;
    int64_t e = a.e;
    if (e & 1) {
        m *= 2;
        e -= 1;
    }
    return feNorm(std::sqrt(m), e / 2);
}
// a < b for values of any sign.
inline bool feLess(Fe a, Fe b) {
    if ((a.m < 0) != (b.m < 0) || a.m == 0 || b.m == 0) return a.m < b.m;
    bool neg = a.m < 0;
    if (a.e != b.e) return neg ? a.e > b.e : a.e < b.e;
    return a.m < b.m;
}
inline Fe feMin(Fe a, Fe b) { return feLess(b, a) ? b : a; }

// Complex value (x + iy) * 2^e with one exponent for both parts: max(|x|, |y|) is zero
// (e = kZeroExp) or in [1, 2). A part far smaller than the other keeps only the precision
// the sum of both needs, which is all complex arithmetic asks of it.
struct Cfe {
    double x = 0, y = 0;
    int64_t e = kZeroExp;
};

inline Cfe cfeNorm(double x, double y, int64_t e) {
    double a = std::fmax(std::fabs(x), std::fabs(y));
    if (a == 0) return Cfe{0, 0, kZeroExp};
    if (!std::isfinite(a)) return Cfe{x, y, e};
    int64_t k = exponentOf(a);
    if (k >= -1022 && k <= 1023) {
        double s = pow2i(-k);
        return Cfe{x * s, y * s, e + k};
    }
    return Cfe{std::ldexp(x, static_cast<int>(-k)), std::ldexp(y, static_cast<int>(-k)), e + k};
}
inline Cfe cfeFrom(double x, double y) { return cfeNorm(x, y, 0); }
inline Cfe cfeFrom(Fe re, Fe im) {
    if (re.m == 0) return cfeNorm(0, im.m, im.e);
    if (im.m == 0) return cfeNorm(re.m, 0, re.e);
    int64_t e = re.e > im.e ? re.e : im.e;
    return cfeNorm(scale2(re.m, re.e - e), scale2(im.m, im.e - e), e);
}
inline double cfeRe(Cfe a) { return a.x == 0 ? 0.0 : scale2(a.x, a.e); }
inline double cfeIm(Cfe a) { return a.y == 0 ? 0.0 : scale2(a.y, a.e); }
inline Fe cfeReFe(Cfe a) { return feNorm(a.x, a.e); }
inline Fe cfeImFe(Cfe a) { return feNorm(a.y, a.e); }

inline Cfe cfeMul(Cfe a, Cfe b) {
    return cfeNorm(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x, a.e + b.e);
}
// a / b; zero for b zero.
inline Cfe cfeDiv(Cfe a, Cfe b) {
    double n = b.x * b.x + b.y * b.y;
    if (n == 0 || (a.x == 0 && a.y == 0)) return Cfe{};
    return cfeNorm((a.x * b.x + a.y * b.y) / n, (a.y * b.x - a.x * b.y) / n, a.e - b.e);
}
inline Cfe cfeSqr(Cfe a) { return cfeNorm((a.x + a.y) * (a.x - a.y), 2 * a.x * a.y, 2 * a.e); }
inline Cfe cfeScale(Cfe a, double k) { return cfeNorm(a.x * k, a.y * k, a.e); }
inline Cfe cfeMul2(Cfe a) { return Cfe{a.x, a.y, a.x == 0 && a.y == 0 ? a.e : a.e + 1}; }
inline Cfe cfeAdd(Cfe a, Cfe b) {
    if (a.e < b.e) std::swap(a, b);
    int64_t d = b.e - a.e;
    if (d < -110) return a;
    double s = pow2i(d);
    return cfeNorm(a.x + b.x * s, a.y + b.y * s, a.e);
}
inline Cfe cfeNeg(Cfe a) { return Cfe{-a.x, -a.y, a.e}; }
inline Cfe cfeSub(Cfe a, Cfe b) { return cfeAdd(a, cfeNeg(b)); }
// |a|^2 and |a| as real values.
inline Fe cfeNorm2(Cfe a) { return feNorm(a.x * a.x + a.y * a.y, 2 * a.e); }
inline Fe cfeAbs(Cfe a) { return feNorm(std::sqrt(a.x * a.x + a.y * a.y), a.e); }

// The formulas a deep view can plot beyond z^2+c (deep-internal): each as its reference step
// in MPFR and its delta step, written once over a complex type that is either two doubles
// (Dc) or a value with its own exponent (Cfe). The orbit is kept as y = z - P, P the
// formula's critical point, so that a pixel rebases where its orbit passes near P.
#pragma once

#include <cmath>

#include "deep/deep.h"

// Two doubles as a complex number.
struct Dc {
    double x = 0, y = 0;
};
inline Dc operator+(Dc a, Dc b) { return {a.x + b.x, a.y + b.y}; }
inline Dc operator-(Dc a, Dc b) { return {a.x - b.x, a.y - b.y}; }
inline Dc operator*(Dc a, Dc b) { return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; }
inline Dc operator*(Dc a, double k) { return {a.x * k, a.y * k}; }
inline Dc realOf(Dc a) { return {a.x, 0}; }
inline Dc imagOf(Dc a) { return {a.y, 0}; }   // the imaginary part as a real value
inline Dc timesI(Dc a) { return {-a.y, a.x}; }
inline double reOf(Dc a) { return a.x; }
inline double imOf(Dc a) { return a.y; }
inline bool positiveRe(Dc a) { return a.x > 0; }

inline Cfe operator+(Cfe a, Cfe b) { return cfeAdd(a, b); }
inline Cfe operator-(Cfe a, Cfe b) { return cfeSub(a, b); }
inline Cfe operator*(Cfe a, Cfe b) { return cfeMul(a, b); }
inline Cfe operator*(Cfe a, double k) { return cfeScale(a, k); }
inline Cfe realOf(Cfe a) { return cfeNorm(a.x, 0, a.e); }
inline Cfe imagOf(Cfe a) { return cfeNorm(a.y, 0, a.e); }
inline Cfe timesI(Cfe a) { return Cfe{-a.y, a.x, a.e}; }
inline double reOf(Cfe a) { return cfeRe(a); }
inline double imOf(Cfe a) { return cfeIm(a); }
inline bool positiveRe(Cfe a) { return a.x > 0; }

template <class T> T realValue(double v);
template <> inline Dc realValue<Dc>(double v) { return {v, 0}; }
template <> inline Cfe realValue<Cfe>(double v) { return cfeFrom(v, 0); }

// (Y + d)^a - Y^a and (Y + d)^b for whole a >= 0.
template <class T>
T powerDelta(T Y, T d, int a) {
    if (a == 0) return T{};
    const T W = Y + d;
    T s = realValue<T>(1), yk = realValue<T>(1);   // s = sum of W^i Y^(k-1-i) for k = 1
    for (int k = 1; k < a; k++) {
        yk = yk * Y;
        s = s * W + yk;
    }
    return d * s;
}
template <class T>
T powerOf(T w, int a) {
    T r = realValue<T>(1);
    for (int k = 0; k < a; k++) r = r * w;
    return r;
}

// The delta step: d' = f(Y + d + P, c + dc) - f(Y + P, c) - P' terms cancelling, for the
// reference value Y (and the one before it, Yp), the pixel's delta d (and the one before,
// dp), the reference constant C and the pixel's offset dc from it (zero on the Julia plane).
template <class T>
T formulaDelta(const DeepFormula& f, T Y, T Yp, T d, T dp, T C, T dc) {
    switch (f.number) {
    case 1: {   // y = z - 1/2: y' = c (1/4 - y^2) - 1/2
        const T c = C + dc;
        return (c * ((Y * 2 + d) * d)) * -1.0 + dc * (realValue<T>(0.25) - Y * Y);
    }
    case 3:   // c z^2 - 1
        return (C + dc) * ((Y * 2 + d) * d) + dc * (Y * Y);
    case 5:   // z^3 + c
        return d * (Y * Y * 3 + Y * d * 3 + d * d) + dc;
    case 7: {   // z^a + j z^b + k zn, j and k the parts of c as real numbers
        int a, b;
        f.powers(a, b);
        if (a < 0) return d;
        const T W = Y + d, Wp = Yp + dp;
        T n = powerDelta(Y, d, a) + realOf(C) * powerDelta(Y, d, b) + imagOf(C) * dp + imagOf(dc) * Wp;
        return n + realOf(dc) * powerOf(W, b);
    }
    case 8: {   // z^2 - 1, plus (j x, k x or k y) where x <= 0, on the full value's x
        T n = (Y * 2 + d) * d;
        const T W = Y + d;
        const bool pixel = !positiveRe(W), ref = !positiveRe(Y);
        const T j = realOf(C), k = imagOf(C), dj = realOf(dc), dk = imagOf(dc);
        auto second = [&](T v) { return f.wholeArg ? realOf(v) : imagOf(v); };
        if (pixel && ref)
            return n + j * realOf(d) + dj * realOf(W) + timesI(k * second(d) + dk * second(W));
        if (pixel) return n + (j + dj) * realOf(W) + timesI((k + dk) * second(W));
        if (ref) return n - (j * realOf(Y) + timesI(k * second(Y)));
        return n;
    }
    default:   // z^2 + c
        return (Y * 2 + d) * d + dc;
    }
}

inline Dc swapped(Dc a) { return {a.y, a.x}; }
inline Cfe swapped(Cfe a) { return Cfe{a.y, a.x, a.e}; }

// With part switching the new value's parts are exchanged, and so are the delta's.
template <class T>
T deltaStep(const DeepFormula& f, T Y, T Yp, T d, T dp, T C, T dc) {
    const T n = formulaDelta(f, Y, Yp, d, dp, C, dc);
    return f.swap ? swapped(n) : n;
}

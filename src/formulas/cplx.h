// Complex arithmetic of the formulas and the 43 selectable functions. Every operation returns
// its value; the guards substitute fixed values and raise o.abortflag only when code1 is 6.
#pragma once

#include <cmath>

#include "formulas/orbit.h"

struct Cplx {
    double x, y;
};

constexpr double kTiny = 2.2250738585072014e-308;   // smallest normal double
constexpr double kEpsilon = 2.220446049250313e-16;  // stands in for a zero divisor
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kLogTinyHalf = -354.19820926613204; // 0.5 * ln(kTiny)
constexpr double kSaturation = 3e8;                  // cosh, sinh of an imaginary part beyond 20
constexpr int kLastFunction = 42;

// Floating-point remainder by 2*pi (keeps the dividend's sign) when |a| exceeds 20.
double reduceAngle(double a);
// The figure's arglimit has no fractional part (selects the whole-number branches).
inline bool wholeNumber(double v) { return std::floor(v) == v; }

inline Cplx cplxmul(Cplx a, Cplx b) { return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; }
inline Cplx cplxsqr(Cplx w) { return {w.x * w.x - w.y * w.y, 2 * w.x * w.y}; }
inline Cplx cplxcube(Cplx w) {
    double a2 = w.x * w.x, b2 = w.y * w.y;
    return {w.x * (a2 - 3 * b2), w.y * (3 * a2 - b2)};
}
double cplxabs(Cplx w);
double cplxarg(Cplx w);
inline double cplxabs(double x, double y) { return cplxabs(Cplx{x, y}); }
inline double cplxarg(double x, double y) { return cplxarg(Cplx{x, y}); }

// Guarded operations: read f.code1 (and f.arglimit for the exponential), may raise o.abortflag.
Cplx cplxdiv(Cplx a, Cplx b, Orbit& o, const Figure& f);
Cplx cplxexp(Cplx w, Orbit& o, const Figure& f);
Cplx cplxlog(Cplx w, Orbit& o, const Figure& f);
Cplx cplxpowr(Cplx w, double p, Orbit& o, const Figure& f);
Cplx cplxpow(Cplx w, Cplx p, Orbit& o, const Figure& f);
Cplx cplxsin(Cplx w, Orbit& o, const Figure& f);
Cplx cplxcos(Cplx w, Orbit& o, const Figure& f);
Cplx cplxsinh(Cplx w, Orbit& o, const Figure& f);
Cplx cplxcosh(Cplx w, Orbit& o, const Figure& f);
Cplx cplxasinh(Cplx w, Orbit& o, const Figure& f);
Cplx cplxacosh(Cplx w, Orbit& o, const Figure& f);
Cplx cplxatanh(Cplx w, Orbit& o, const Figure& f);
Cplx cplxacoth(Cplx w, Orbit& o, const Figure& f);

// z^2, z^3 and 1/z of the orbit's current z, reusing the loop's squares when o.sqflag is set.
Cplx orbitsqr(const Orbit& o);
Cplx orbitcube(const Orbit& o);
Cplx orbitrecip(Orbit& o, const Figure& f);

// Function n (0..42; any other n is 42) at w. Reads c and z from o, limit and si from f.
Cplx applyfn(Cplx w, int n, Orbit& o, const Figure& f);

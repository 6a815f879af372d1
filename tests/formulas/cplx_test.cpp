// Complex library: guards, reduction, powers, the function table against std::complex,
// and a sweep of every function over awkward points.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "formulas/cplx.h"
#include "resources/strings.h"

namespace {

using C = std::complex<double>;

// Checks the complex library from the caller's side: a test sets up an Orbit and a Figure, calls a
// function, and looks at the value and at o.abortflag. The guards tested here return a finite
// value, and with f.code1 at 6 they also set abortflag, which is why several tests run once with 0
// and once with 6. Lib holds the zeroed pair and sends numbered functions through applyfn. Where
// an earlier abortflag or setting could leak into the next check, a fresh Lib is taken.
struct Lib {
    Orbit o{};
    Figure f{};
    Cplx fn(double x, double y, int n) { return applyfn({x, y}, n, o, f); }
};

// The comparison is exact, except that -0 equals 0, and a NaN always fails. A wanted value that
// involves rounding must therefore be computed with the same steps as in the library.
void expectSame(Cplx got, Cplx want, const char* what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

TEST(Cplx, SmallFunctionsAndNumbersOutOfRange) {
    Lib l;
    expectSame(l.fn(3, -4, 42), {-4, 3}, "42 swaps");
    expectSame(l.fn(3, -4, 57), {-4, 3}, "above 42 is 42");
    expectSame(l.fn(3, -4, -1), {-4, 3}, "a negative number is 42 too");
    expectSame(l.fn(3, -4, -100000), {-4, 3}, "far below 0");
    expectSame(l.fn(3, -4, 41), {3, 4}, "41");
    expectSame(l.fn(3, 4, 13), {5, 0}, "abs");
    expectSame(l.fn(-2, 0, 13), {2, 0}, "abs on the axis");
    // 1e-160 squared is 1e-320, and the sum of two such squares counts as zero, so the result is 0
    // and not about 1.4e-160.
    expectSame(l.fn(1e-160, 1e-160, 13), {0, 0}, "abs whose square is below tiny");
    expectSame(l.fn(3, 4, 16), {3, -4}, "conj");
    expectSame(l.fn(3, 4, 24), {1, 0}, "one");
    expectSame(l.fn(3, 4, 39), {0, 0}, "zero");
}

// A string id is the function number plus 900, so the 43 names must stay in step with the numbers
// applyfn takes.
TEST(Cplx, FunctionNamesInTheStringTable) {
    EXPECT_STREQ(loadString(900), "0; sin(w)");
    EXPECT_STREQ(loadString(906), "6: exp(w)");
    EXPECT_STREQ(loadString(938), "38; c^(s+si)");
    EXPECT_STREQ(loadString(942), "42: wy+(wx)*i");
    for (int id = 900; id <= 942; id++) EXPECT_STRNE(loadString(id), "") << id;
}

TEST(Cplx, ArgAndAbs) {
    EXPECT_EQ(cplxarg(-1, 0), kPi);
    // std::atan2 gives -pi for a negative zero here, so it can't simply replace cplxarg.
    EXPECT_EQ(cplxarg(-1, -0.0), kPi) << "negative zero is not below 0";
    // 1e-300 vanishes in the subtraction, so the wanted value is exactly -pi: the angle jumps by a
    // full turn once y is truly negative.
    EXPECT_EQ(cplxarg(-1, -1e-300), std::atan(1e-300) - kPi);
    EXPECT_EQ(cplxarg(0, 0), 0);
    EXPECT_EQ(cplxarg(0, -2), -kHalfPi);
    EXPECT_EQ(cplxarg(1e-310, 2), kHalfPi) << "|x| at most tiny";
    EXPECT_EQ(cplxarg(-1e-310, -2), -kHalfPi);
    EXPECT_DOUBLE_EQ(cplxarg(-1, 1), 0.75 * kPi);
    EXPECT_EQ(cplxabs(-3, 0), 3);
    EXPECT_EQ(cplxabs(3, 4), 5);
}

TEST(Cplx, DivisionRecipFirstAndZeroGuard) {
    for (int code1 : {0, 6}) {
        Lib l;
        l.f.code1 = code1;
        Cplx q = cplxdiv({5, 7}, {0, 0}, l.o, l.f);
        EXPECT_EQ(q.x, 0);
        EXPECT_EQ(q.y, 0);
        // EXPECT_EQ takes -0 and 0 as equal, so the check above can't see the sign.
        EXPECT_TRUE(std::signbit(q.y)) << "the guard gives (0, -0)";
        EXPECT_EQ(l.o.abortflag, code1 == 6);
    }
    Lib l;
    // (1, 0) takes the reciprocal itself: its imaginary part stays -0 for a real divisor.
    Cplx r = cplxdiv({1, 0}, {4, 0}, l.o, l.f);
    EXPECT_EQ(r.x, 0.25);
    EXPECT_TRUE(std::signbit(r.y));
    Cplx a = cplxdiv({3, 1}, {1, 2}, l.o, l.f);  // (3 + i)/(1 + 2i) = 1 - i
    EXPECT_DOUBLE_EQ(a.x, 1);
    EXPECT_DOUBLE_EQ(a.y, -1);
    EXPECT_EQ(l.o.abortflag, 0);
}

TEST(Cplx, LogOfZero) {
    for (int code1 : {0, 6}) {
        Lib l;
        l.f.code1 = code1;
        Cplx v = cplxlog({0, 0}, l.o, l.f);
        EXPECT_EQ(v.x, -354.19820926613204);
        EXPECT_EQ(v.y, 0);
        EXPECT_EQ(l.o.abortflag, code1 == 6);
    }
    // Without code1 6 the imaginary part is still the angle of the tiny argument.
    Lib l;
    // The square of 1e-200 underflows to 0, so the real part is the same as for zero, while the
    // angle is still -pi/2.
    Cplx v = cplxlog({0, -1e-200}, l.o, l.f);
    EXPECT_EQ(v.x, -354.19820926613204);
    EXPECT_EQ(v.y, -kHalfPi);
    l.f.code1 = 6;
    v = cplxlog({0, -1e-200}, l.o, l.f);
    EXPECT_EQ(v.y, 0);
}

TEST(Cplx, ExponentialClampsAndReduction) {
    // A real part beyond 100 in size is clamped to 100 or -100, and 100 itself passes. With
    // arglimit 0.1, -200 is used as it stands and nothing is raised, whereas arglimit 0 or 3 keeps
    // the clamp. Imaginary parts beyond 20 in size are reduced by whole turns: 25 - 3 * 2pi is
    // about 6.15.
    struct Case {
        double x, y, arglimit;
        int code1;
        double rx, ry;
        int abort;
    } cases[] = {
        {200, 0, 0, 0, std::exp(100.0), 0, 0},
        {200, 0, 0, 6, std::exp(100.0), 0, 1},
        {100, 0, 0, 6, std::exp(100.0), 0, 0},
        {-200, 0, 0, 6, std::exp(-100.0), 0, 1},
        {-200, 0, 3, 0, std::exp(-100.0), 0, 0},
        {-200, 0, 0.1, 6, std::exp(-200.0), 0, 0},
        {0, 25, 0, 0, std::cos(25 - kTwoPi * 3), std::sin(25 - kTwoPi * 3), 0},
        {0, -25, 0, 0, std::cos(-6.150444078461241), std::sin(-6.150444078461241), 0},
        {0, 20, 0, 0, std::cos(20.0), std::sin(20.0), 0},  // exactly 20: not reduced
    };
    for (const Case& c : cases) {
        Lib l;
        l.f.arglimit = c.arglimit;
        l.f.code1 = c.code1;
        Cplx v = cplxexp({c.x, c.y}, l.o, l.f);
        EXPECT_EQ(v.x, c.rx) << c.x << " " << c.y << " " << c.arglimit;
        EXPECT_EQ(v.y, c.ry) << c.x << " " << c.y << " " << c.arglimit;
        EXPECT_EQ(l.o.abortflag, c.abort) << c.x << " " << c.y << " " << c.arglimit;
    }
    // fmod keeps the sign of its first argument, so -25 becomes about -6.15 and not the equivalent
    // angle 0.13.
    EXPECT_EQ(reduceAngle(-25), std::fmod(-25.0, kTwoPi));
    EXPECT_NEAR(reduceAngle(-25), -6.150444078461241, 1e-15);
    EXPECT_EQ(reduceAngle(-20), -20);
}

// Past 20 in size the imaginary part is replaced by a factor of 3e8 that carries its sign and
// multiplies both parts. For sin of (0, 25) this is (3e8 * sin 0, 3e8 * cos 0) = (0, 3e8).
TEST(Cplx, SinCosSaturation) {
    for (int code1 : {0, 6}) {
        Lib l;
        l.f.code1 = code1;
        expectSame(cplxsin({0, 25}, l.o, l.f), {0, 3e8}, "sin, large positive imaginary");
        expectSame(cplxcos({0, -25}, l.o, l.f), {-3e8, 0}, "cos, large negative imaginary");
        EXPECT_EQ(l.o.abortflag, code1 == 6);
    }
    Lib l;
    // 30 is past 20 as well, so the library reduces it to about 4.87, and the exact comparison
    // needs that same value.
    double x = std::fmod(30.0, kTwoPi);
    expectSame(cplxsin({30, -21}, l.o, l.f), {-3e8 * std::sin(x), -3e8 * std::cos(x)}, "sin, reduced x");
    expectSame(cplxcos({30, 21}, l.o, l.f), {3e8 * std::cos(x), -3e8 * std::sin(x)}, "cos, reduced x");
    expectSame(cplxsin({0.5, 20}, l.o, l.f), {std::sin(0.5) * std::cosh(20.0), std::cos(0.5) * std::sinh(20.0)},
               "imaginary part of exactly 20 is not saturated");
    EXPECT_EQ(l.o.abortflag, 0);
}

TEST(Cplx, PowerPaths) {
    Lib l;
    const Cplx w{0.6, -0.7};
    // A zero base gives 0 for each exponent tried, even exponent 0, where cplxpowr gives 1.
    for (Cplx p : {Cplx{0, 0}, Cplx{2, 0}, Cplx{-1.5, 0.5}}) {
        for (int code1 : {0, 6}) {
            Lib z;
            z.f.code1 = code1;
            expectSame(cplxpow({0, 0}, p, z.o, z.f), {0, 0}, "zero base");
            EXPECT_EQ(z.o.abortflag, code1 == 6);
        }
    }
    expectSame(cplxpowr(w, 0, l.o, l.f), {1, 0}, "power 0");
    expectSame(cplxpowr({-0.0, 1e-300}, 0, l.o, l.f), {1, 0}, "power 0 of a tiny base");
    // Exponents 2 and 3 must match the multiplying routines to the last bit, without the rounding
    // that pow, cos and sin would add.
    expectSame(cplxpow(w, {2, 0}, l.o, l.f), cplxsqr(w), "exact square");
    expectSame(cplxpow(w, {3, 0}, l.o, l.f), cplxcube(w), "exact cube");
    // atan(y / x) is enough for the angle since x is positive. Four times about -0.862 is -3.45,
    // within 20, so no reduction enters this value.
    double m = std::pow(std::sqrt(0.6 * 0.6 + 0.7 * 0.7), 4.0), a = 4 * std::atan(-0.7 / 0.6);
    expectSame(cplxpow(w, {4, 0}, l.o, l.f), {m * std::cos(a), m * std::sin(a)}, "polar form");
    Cplx viaLog = cplxexp(cplxmul({2, 0.5}, cplxlog(w, l.o, l.f)), l.o, l.f);
    expectSame(cplxpow(w, {2, 0.5}, l.o, l.f), viaLog, "complex exponent through exp and log");
    C s = std::sqrt(C(0.6, -0.7));
    Cplx r = cplxpow(w, {0.5, 0}, l.o, l.f);
    EXPECT_NEAR(r.x, s.real(), 1e-15);
    EXPECT_NEAR(r.y, s.imag(), 1e-15);
    // A large angle is reduced before cos and sin.
    double big = 30 * std::atan(-0.7 / 0.6);
    // The angle is about -25.87, past 20, and fmod brings it to about -0.73.
    m = std::pow(std::sqrt(0.6 * 0.6 + 0.7 * 0.7), 30.0);
    expectSame(cplxpowr(w, 30, l.o, l.f), {m * std::cos(std::fmod(big, kTwoPi)), m * std::sin(std::fmod(big, kTwoPi))},
               "reduced angle");
    EXPECT_EQ(l.o.abortflag, 0);
    // Power 2 of zero is the exact square and raises nothing.
    l.f.code1 = 6;
    expectSame(cplxpowr({0, 0}, 2, l.o, l.f), {0, 0}, "zero squared");
    EXPECT_EQ(l.o.abortflag, 0);
}

TEST(Cplx, FunctionTableAgainstStdComplex) {
    using Fn = C (*)(C);
    // The functions left out are tested elsewhere: 8, 9, 23 and 38 need c or z from the orbit and
    // are in the next test, and the small ones such as 13 and 41 are in the first.
    struct Case {
        int n;
        Fn want;
    } cases[] = {
        {0, [](C w) { return std::sin(w); }},
        {1, [](C w) { return std::sinh(w); }},
        {2, [](C w) { return std::cos(w); }},
        {3, [](C w) { return std::cosh(w); }},
        {4, [](C w) { return std::tan(w); }},
        {5, [](C w) { return std::tanh(w); }},
        {6, [](C w) { return std::exp(w); }},
        {7, [](C w) { return std::log(w); }},
        {10, [](C w) { return 1.0 / w; }},
        {11, [](C w) { return w * w; }},
        {12, [](C w) { return w * w * w; }},
        {14, [](C w) { return std::sqrt(w); }},
        {15, [](C w) { return w; }},
        {17, [](C w) { return 1.0 / std::sin(w); }},
        {18, [](C w) { return 1.0 / std::sinh(w); }},
        {19, [](C w) { return 1.0 / std::cos(w); }},
        {20, [](C w) { return 1.0 / std::cosh(w); }},
        {21, [](C w) { return std::cos(w) / std::sin(w); }},
        {22, [](C w) { return std::cosh(w) / std::sinh(w); }},
        {25, [](C w) { return std::asin(w); }},
        {26, [](C w) { return std::asinh(w); }},
        // The form log(w + sqrt(w^2 - 1)) leaves the principal branch in places.
        {27, [](C w) { return C(0, -1) * std::log(w + std::sqrt(w * w - 1.0)); }},
        {28, [](C w) { return std::log(w + std::sqrt(w * w - 1.0)); }},
        {29, [](C w) { return std::atan(w); }},
        {30, [](C w) { return std::atanh(w); }},
        {31, [](C w) { return std::atan(1.0 / w); }},
        {32, [](C w) { return std::atanh(1.0 / w); }},
        {33, [](C w) { return 1.0 - std::cos(w); }},
        {34, [](C w) { return 1.0 - std::sin(w); }},
        {35, [](C w) { return (w * w * w - 9.0 * w * w + 18.0 * w - 6.0) / 6.0; }},
        {36, [](C w) { return std::sqrt(2 * kPi * w) * std::pow(w / 2.718281828, w); }},
        {37, [](C w) { return 0.39894228 * std::exp(-w * w / 2.0); }},
        {40, [](C w) { return std::pow(w, C(1.5, -0.25)); }},
    };
    // The points cover all four quadrants and stay off both axes, so a branch chosen by the sign
    // of x or y is tried, but no point sits on a cut along an axis.
    const C points[] = {{0.3, 0.4}, {-0.8, 0.6}, {1.7, -0.2}, {-0.4, -1.3}, {0.9, 2.1}};
    for (const Case& c : cases) {
        for (C w : points) {
            Lib l;
            // Function 40 takes its exponent from run.limit and si, so these two must match the
            // 1.5 and -0.25 in its row.
            l.o.run.limit = 1.5;
            l.f.si = -0.25;
            Cplx v = l.fn(w.real(), w.imag(), c.n);
            C e = c.want(w);
            // Relative for results above 1 in size and absolute below that.
            double tol = 1e-12 * std::max(1.0, std::abs(e));
            EXPECT_NEAR(v.x, e.real(), tol) << "function " << c.n << " at " << w;
            EXPECT_NEAR(v.y, e.imag(), tol) << "function " << c.n << " at " << w;
            EXPECT_EQ(l.o.abortflag, 0);
        }
    }
}

TEST(Cplx, FunctionsThatReadTheOrbitAndFigure) {
    Lib l;
    l.o.pcr = 0.5;
    l.o.pci = -0.25;
    l.o.zx = 1.5;
    l.o.zy = 0.5;
    l.o.run.limit = 2;
    l.f.si = 0.5;
    const C w(0.7, 0.2), c(0.5, -0.25), z(1.5, 0.5);
    // The second operand comes from the state set above: c from pcr and pci, z from zx and zy, and
    // the exponent 2 + 0.5i from run.limit and si.
    struct Case {
        int n;
        C want;
    } cases[] = {
        {8, std::pow(w, c)},
        {9, std::pow(w, z)},
        {23, w * c},
        {38, std::pow(c, C(2, 0.5))},
        {40, std::pow(w, C(2, 0.5))},
    };
    for (const Case& k : cases) {
        Cplx v = l.fn(w.real(), w.imag(), k.n);
        EXPECT_NEAR(v.x, k.want.real(), 1e-14) << k.n;
        EXPECT_NEAR(v.y, k.want.imag(), 1e-14) << k.n;
    }
    // The truncated constants of gamma and G are the ones used.
    Cplx g = l.fn(0, 0, 37);
    EXPECT_EQ(g.x, 0.39894228);
    Cplx gamma = l.fn(1, 0, 36);
    // With the full value of e the result would differ by about 1.6e-10, far outside the
    // tolerance.
    EXPECT_NEAR(gamma.x, std::sqrt(kTwoPi) / 2.718281828, 1e-14);
}

TEST(Cplx, OrbitOperations) {
    Orbit o{};
    Figure f{};
    o.zx = 0.5;
    o.zy = -2;
    expectSame(orbitsqr(o), {0.25 - 4, -2}, "square");
    expectSame(orbitcube(o), cplxcube({0.5, -2}), "cube");
    Cplx r = orbitrecip(o, f);
    EXPECT_DOUBLE_EQ(r.x, 0.5 / 4.25);
    EXPECT_DOUBLE_EQ(r.y, 2 / 4.25);
    o.sqflag = 1;  // cached values are used as they stand
    o.xsq = 1;
    o.ysq = 3;
    o.mapval = 8;
    expectSame(orbitsqr(o), {-2, -2}, "cached square");
    // The parts are zx (xsq - 3 ysq) and zy (3 xsq - ysq), so the made-up squares 1 and 3 give -4
    // and 0.
    expectSame(orbitcube(o), {0.5 * (1 - 9), -2 * (3 - 3)}, "cached cube");
    expectSame(orbitrecip(o, f), {0.5 / 8, 2.0 / 8}, "cached modulus");
    // Without this reset the cached modulus of 8 would still be used and the zero guard never
    // reached.
    o.sqflag = 0;
    o.zx = o.zy = 0;
    f.code1 = 6;
    r = orbitrecip(o, f);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(o.abortflag, 1);
}

// Every function at awkward points: a NaN may only come out together with a division by
// zero or an overflow, which the per-pixel floating-point guard turns into colour value 0.
// At zero every guard gives a finite value with no such exception.
TEST(Cplx, SweepNoSilentNaN) {
    // The values sit on both sides of the thresholds: 20 and 20.5 for reduction and saturation,
    // 100 and 101 for the exponential clamp. 1e154 squared is still finite at 1e308, but the sum
    // of two such squares overflows, and 1e300 squared overflows on its own.
    const double vals[] = {0,      -0.0,  1e-310, -1e-310, kTiny, 1e-160, -1e-160, 1e-8, 0.5,
                           -0.5,   1,     -1,     2,       -2,    20,     -20,     20.5, -25,
                           100,    -100,  101,   -200,    1e10,  -1e10,  1e154,   -1e154, 1e300,
                           -1e300, 3.14159, -kHalfPi};
    std::vector<double> pts(std::begin(vals), std::end(vals));
    struct Setting {
        int code1;
        double arglimit;
    } settings[] = {{0, 0}, {6, 0.5}};
    for (const Setting& s : settings) {
        for (int n = -1; n <= 44; n++) {
            for (double x : pts) {
                for (double y : pts) {
                    Lib l;
                    l.f.code1 = s.code1;
                    l.f.arglimit = s.arglimit;
                    l.o.run.limit = 2.5;
                    l.f.si = -1;
                    l.o.pcr = 0.25;
                    l.o.pci = -0.5;
                    l.o.zx = x;
                    l.o.zy = y;
                    // The exception flags are sticky, so they are cleared right before the call;
                    // otherwise an earlier overflow would excuse a NaN.
                    std::feclearexcept(FE_ALL_EXCEPT);
                    Cplx v = l.fn(x, y, n);
                    // FE_INVALID is not in the mask: a NaN that comes with an invalid operation
                    // alone still fails.
                    int raised = std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW);
                    bool nan = std::isnan(v.x) || std::isnan(v.y);
                    if (nan) {
                        EXPECT_NE(raised, 0) << "silent NaN: function " << n << " at (" << x << ", " << y << ")";
                    }
                    // -0.0 == 0 holds, so all four sign combinations of zero are checked.
                    if (x == 0 && y == 0) {
                        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << "function " << n << " at zero";
                        EXPECT_EQ(raised, 0) << "function " << n << " at zero";
                    }
                }
            }
        }
    }
}

}  // namespace

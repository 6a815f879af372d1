// Hypercomplex library and the hypercomplex mode of the formulas.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "formulas/formulas.h"
#include "formulas/hcplx.h"

namespace {

// Comparison is exact, so it suits results that are representable or expected values worked out
// with the same operations in the same order. Zero and minus zero compare equal, while a NaN in a
// part fails the check.
void expectSame(const Hyper& got, const Hyper& want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.z, want.z) << what;
    EXPECT_EQ(got.t, want.t) << what;
}

// The tolerance is absolute and applies to each part on its own. It is for results that reach the
// same value by different routes and so differ in rounding.
void expectNear(const Hyper& got, const Hyper& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
    EXPECT_NEAR(got.t, want.t, tol) << what;
}

// The product of the two halves, joined: what every product must agree with.
Hyper splitProduct(const Hyper& h1, const Hyper& h2) {
    Cplx a1, b1, a2, b2;
    // hsplit fills its second and third arguments. The halves are ordinary complex numbers that
    // multiply independently of each other, which makes this a check on the product that does not
    // rely on hcplxmul.
    hsplit(h1, a1, b1);
    hsplit(h2, a2, b2);
    return hjoin(cplxmul(a1, a2), cplxmul(b1, b2));
}

TEST(Hcplx, UnitProducts) {
    const Hyper i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    expectSame(hcplxmul(i, i), {-1, 0, 0, 0}, "i i");
    expectSame(hcplxmul(j, j), {-1, 0, 0, 0}, "j j");
    // k is i j, so k k = (i i)(j j) = (-1)(-1) = +1. This sign and the equal results for i j and j
    // i below set this algebra apart from the quaternions.
    expectSame(hcplxmul(k, k), {1, 0, 0, 0}, "k k");
    expectSame(hcplxmul(i, j), {0, 0, 0, 1}, "i j");
    expectSame(hcplxmul(j, i), {0, 0, 0, 1}, "j i");
    // i k = i i j = -j, and in the same way j k = -i.
    expectSame(hcplxmul(i, k), {0, 0, -1, 0}, "i k");
    expectSame(hcplxmul(j, k), {0, -1, 0, 0}, "j k");
}

TEST(Hcplx, ProductsAgreeWithTheSplitForm) {
    const Hyper a{0.3, -1.2, 0.7, 0.25}, b{-0.6, 0.4, 1.1, -0.9};
    // The split route adds and subtracts the parts in an order of its own, so agreement is only
    // asked for up to rounding.
    expectNear(hcplxmul(a, b), splitProduct(a, b), 1e-15, "product");
    expectNear(hcplxsqr(a), splitProduct(a, a), 1e-15, "square");
    expectNear(hcplxcube(a), splitProduct(splitProduct(a, a), a), 1e-15, "cube");
    Orbit o{};
    Figure f{};
    // The reciprocal and the quotient are checked by multiplying back, which needs no second
    // formula for the division.
    expectNear(hcplxmul(a, hcplxrecip(a, o, f)), {1, 0, 0, 0}, 1e-15, "reciprocal");
    expectNear(hcplxmul(hcplxdiv(a, b, o, f), b), a, 1e-14, "quotient");
    expectNear(hcplxpowr(a, 2, o, f), hcplxsqr(a), 1e-15, "real power 2");
    expectNear(hcplxpow(a, {4, 0, 0, 0}, o, f), hcplxsqr(hcplxsqr(a)), 1e-14, "power 4");
    // The exponent is real, so only its x part is set. Squaring the result avoids having to say
    // which of the possible roots is returned.
    Hyper r = hcplxpow(a, {0.5, 0, 0, 0}, o, f);
    expectNear(hcplxsqr(r), a, 1e-14, "square root");
    // One orbit went through all the calls above, so a single check shows that none of them left
    // the abort flag raised.
    EXPECT_EQ(o.abortflag, 0);
    // The split form of (x, y, z, t) is (x - t, y + z), (x + t, y - z).
    Cplx sa, sb;
    // Here 1 - 4 = -3 and 2 + 3 = 5 give the first half, 1 + 4 = 5 and 2 - 3 = -1 the second.
    // Joining averages and halves differences: x = (-3 + 5) / 2 = 1 and t = (5 + 3) / 2 = 4.
    hsplit({1, 2, 3, 4}, sa, sb);
    EXPECT_EQ(sa.x, -3);
    EXPECT_EQ(sa.y, 5);
    EXPECT_EQ(sb.x, 5);
    EXPECT_EQ(sb.y, -1);
    expectSame(hjoin(sa, sb), {1, 2, 3, 4}, "join");
}

TEST(Hcplx, ReciprocalOfAZeroDivisor) {
    // Both settings must return the same number. They differ only in whether the abort flag is
    // raised.
    for (int code1 : {0, 6}) {
        Orbit o{};
        Figure f{};
        f.code1 = code1;
        // (1, 0, 0, 1) has the halves (0, 0) and (2, 0). The zero half contributes 0 and the other
        // 1/2, so x = (0 + 0.5) / 2 and t = (0.5 - 0) / 2 are both 0.25. A number can therefore
        // have no inverse without being zero itself.
        expectSame(hcplxrecip({1, 0, 0, 1}, o, f), {0.25, 0, 0, 0.25}, "zero half a");
        EXPECT_EQ(o.abortflag, code1 == 6);
    }
}

TEST(Hcplx, FunctionsOfTheirOwn) {
    Orbit o{};
    Figure f{};
    const Hyper h{3, 4, 0.5, -1.5};
    // With z = t = 0 both halves are (3, 4), so the mean of the two magnitudes is the ordinary 5.
    expectSame(applyhfn({3, 4, 0, 0}, 13, o, f), {5, 0, 0, 0}, "abs");
    Cplx a, b;
    hsplit(h, a, b);
    // The halves are (4.5, 4.5) and (1.5, 3.5), with different magnitudes. A plain join would put
    // half their difference into t, but this function returns the mean in x and zero elsewhere.
    expectSame(applyhfn(h, 13, o, f), {(cplxabs(a) + cplxabs(b)) / 2, 0, 0, 0}, "abs keeps x only");
    f.arglimit = 0;
    // Conjugating each half negates y + z and y - z, which flips y and z and leaves t alone. A
    // fractional arglimit flips t as well.
    expectSame(applyhfn(h, 16, o, f), {3, -4, -0.5, -1.5}, "conj, whole arglimit");
    f.arglimit = 0.1;
    expectSame(applyhfn(h, 16, o, f), {3, -4, -0.5, 1.5}, "conj, fractional arglimit");
    expectSame(applyhfn(h, 24, o, f), {1, 0, 0, 0}, "one");
    expectSame(applyhfn(h, 39, o, f), {0, 0, 0, 0}, "zero");
    expectSame(applyhfn(h, 15, o, f), h, "identity");
    // The hypercomplex constant lives in four separate orbit fields. c repeats their values so
    // that the expected results can be built from the library calls.
    o.pcr = 0.5;
    o.pci = 0.25;
    o.pcj = -1;
    o.pck = 2;
    const Hyper c{0.5, 0.25, -1, 2};
    expectSame(applyhfn(h, 23, o, f), hcplxmul(h, c), "cw");
    expectSame(applyhfn(h, 8, o, f), hcplxpow(h, c, o, f), "w^c");
    // H is given a value different from the argument h, so the check fails if the exponent is
    // taken from the argument.
    o.H = {0.1, 0.2, 0.3, 0.4};
    expectSame(applyhfn(h, 9, o, f), hcplxpow(h, o.H, o, f), "w^z with the hypercomplex orbit value");
    Hyper k = hcplxcube(h), q = hcplxsqr(h);
    // The comparison is exact, so the expected expression has to keep this order of operations.
    // The real constant -1 enters x alone.
    expectSame(applyhfn(h, 35, o, f),
               {k.x / 6 - 1.5 * q.x + 3 * h.x - 1, k.y / 6 - 1.5 * q.y + 3 * h.y, k.z / 6 - 1.5 * q.z + 3 * h.z,
                k.t / 6 - 1.5 * q.t + 3 * h.t},
               "L3");
    // 38 is the same complex value on both halves.
    o.run.limit = 2;
    f.si = 0.5;
    // The complex call gets the point (0, 0) while the hypercomplex one gets h. Equal results show
    // that the point plays no part here, only the constant and the exponent do. Two equal halves
    // join to z = t = 0.
    Cplx v = applyfn({0, 0}, 38, o, f);
    expectSame(applyhfn(h, 38, o, f), {v.x, v.y, 0, 0}, "c^(s+si)");
    // With exponent 1 the constant must come back unchanged. The square of 1e300 lies beyond the
    // range of a double, so an intermediate infinity that reached the result would show up here.
    o.pcr = 1e300;
    o.pci = 0;
    o.run.limit = 1;
    f.si = 0;
    expectSame(applyhfn(h, 38, o, f), {1e300, 0, 0, 0}, "c^(s+si) of a huge constant");
    // Numbers outside 0..42 swap each half's parts, as 42 does.
    expectSame(applyhfn(h, 57, o, f), applyhfn(h, 42, o, f), "57");
    expectSame(applyhfn(h, -3, o, f), applyhfn(h, 42, o, f), "-3");
}

TEST(Hcplx, NoZAndTParts_BehavesAsComplex) {
    // The list holds 0 to 42 without 16, 24, 35 and 39. Of these, 16 and 35 are compared with a
    // tolerance further down, and 24 and 39 are the constants one and zero, checked in the test
    // before this one.
    const int split[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19,
                         20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 40, 41, 42};
    // The points lie inside, near and outside the unit circle, in several quadrants, and the last
    // one is real.
    const Cplx pts[] = {{0.3, 0.4}, {-0.8, 0.6}, {1.7, -0.2}, {-0.4, -1.3}, {0.05, 0}};
    for (int n : split) {
        for (Cplx w : pts) {
            // A fresh orbit and figure for each call pair keeps state written by one function from
            // reaching the next.
            Orbit o{};
            Figure f{};
            o.run.limit = 1.5;
            f.si = -0.5;
            o.pcr = 0.2;
            o.pci = -0.6;
            // Functions that read the orbit value, as 9 does, must see the same number in both
            // forms, so the complex z and H are set to the point alike.
            o.zx = w.x;
            o.zy = w.y;
            o.H = {w.x, w.y, 0, 0};
            Cplx c = applyfn(w, n, o, f);
            Hyper h = applyhfn({w.x, w.y, 0, 0}, n, o, f);
            // Exact equality is reasonable because the two halves are identical: the sum of two
            // equal doubles halves back to the same value, and their difference is exactly 0 for z
            // and t.
            EXPECT_EQ(h.x, c.x) << "function " << n;
            EXPECT_EQ(h.y, c.y) << "function " << n;
            EXPECT_EQ(h.z, 0) << "function " << n;
            EXPECT_EQ(h.t, 0) << "function " << n;
        }
    }
    // 16 and 35 have forms of their own that agree up to rounding.
    Orbit o{};
    Figure f{};
    for (int n : {16, 35}) {
        Cplx c = applyfn({0.3, 0.4}, n, o, f);
        expectNear(applyhfn({0.3, 0.4, 0, 0}, n, o, f), {c.x, c.y, 0, 0}, 1e-15, "function " + std::to_string(n));
    }
}

// As the complex sweep: NaN only together with an exception the pixel guard catches.
TEST(Hcplx, SweepNoSilentNaN) {
    // The values cover both zeros, a subnormal, 1e-160 whose square is subnormal, 1e154 whose
    // square still fits in a double, and -1e300 whose square overflows.
    const double vals[] = {0, -0.0, 1e-310, 1e-160, 0.5, -1, 2, -25, 150, 1e154, -1e300};
    // One number below and one above the range 0 to 42 are swept too.
    for (int n = -1; n <= 43; n++) {
        for (double x : vals)
            for (double y : vals)
                for (double z : vals)
                    for (double t : {0.0, -0.5, 30.0, 1e200}) {
                        Orbit o{};
                        Figure f{};
                        o.pcr = 0.25;
                        o.pci = -0.5;
                        o.pcj = 0.1;
                        o.pck = 0.2;
                        o.H = {x, y, z, t};
                        // Exception flags are sticky, so they are cleared right before the call.
                        // Otherwise a flag left by an earlier iteration could excuse a silent NaN
                        // in this one.
                        std::feclearexcept(FE_ALL_EXCEPT);
                        Hyper h = applyhfn({x, y, z, t}, n, o, f);
                        bool nan = std::isnan(h.x) || std::isnan(h.y) || std::isnan(h.z) || std::isnan(h.t);
                        if (nan) {
                            // Either flag is enough. An invalid operation alone is not accepted,
                            // because the guard would then not notice the NaN.
                            EXPECT_NE(std::fetestexcept(FE_DIVBYZERO | FE_OVERFLOW), 0)
                                << "silent NaN: function " << n << " at (" << x << ", " << y << ", " << z << ", " << t
                                << ")";
                        }
                    }
    }
}

// Hypercomplex mode through the step table.
struct HStep {
    Orbit o{};
    Plot p{};
    // Orbit and plot start zeroed, so hyperinit is 0 and the first step places the start value
    // itself. A test that wants to choose H must set hyperinit to 1, or its H would be replaced.
    HStep() {
        p.hyperflag = 1;
        p.f.convlimit = 0.0001;
        p.bailout = 4;
    }
    // The slot is one higher than the formula number used in the test names: slot 1 runs p0, slot
    // 10 runs p9.
    void run(int slot) { formulatable[slot](o, p); }
};

TEST(HyperMode, FirstStepOfP0WithBothSlices) {
    // The slice decides whether hj = 0.5 becomes the z or the y part. Since i i and j j are both
    // -1, the square is -0.25 either way.
    for (int slice : {0, 1}) {
        HStep s;
        s.p.f.sliceflag = slice;
        s.p.f.hj = 0.5;
        s.run(1);
        EXPECT_EQ(s.o.hyperinit, 1);
        expectSame(s.o.H, {-0.25, 0, 0, 0}, "slice " + std::to_string(slice));
        EXPECT_EQ(s.o.nzx, -0.25);
        EXPECT_EQ(s.o.nzy, 0);
    }
    // The start value places hj, hk by the slice.
    HStep s;
    s.o.zx = 1;
    s.o.zy = 2;
    s.p.f.hj = 3;
    s.p.f.hk = 4;
    // Called directly, so H can be inspected before a step changes it. Slice 0 gives (zx, zy, hj,
    // hk), and slice 1 exchanges the two middle parts.
    hyperstart(s.o, s.p);
    expectSame(s.o.H, {1, 2, 3, 4}, "slice 0");
    s.p.f.sliceflag = 1;
    hyperstart(s.o, s.p);
    expectSame(s.o.H, {1, 3, 2, 4}, "slice 1");
    expectSame(s.o.P, {0, 0, 0, 0}, "P cleared");
    // Later steps use H, not the loop's z.
    s.o.zx = 100;
    // The constant is zero, so the step is a plain square of (1, 3, 2, 4): x = 1 - 9 - 4 + 16 = 4,
    // y = 6 - 16 = -10, z = 4 - 24 = -20, t = 8 + 12 = 20. Starting again from zx = 100 would give
    // a far larger x.
    s.run(1);
    expectSame(s.o.H, {1 - 9 - 4 + 16, 6 - 16, 4 - 24, 8 + 12}, "second step");
}

TEST(HyperMode, ProjectionAndSwitchflag) {
    HStep s;
    s.o.H = {1, 2, 3, 4};
    s.p.f.switchflag = 1;
    hyperproject(s.o, s.p);
    // The turn exchanges x with y, and z with t while negating both. The projection follows the
    // turned value: nzx is the new x, and nzy is the length of the other three, sqrt(1 + 16 + 9).
    expectSame(s.o.H, {2, 1, -4, -3}, "turned");
    EXPECT_EQ(s.o.nzx, 2);
    EXPECT_EQ(s.o.nzy, std::sqrt(26.0));
    s.p.f.switchflag = 0;
    // 1e-160 squared is about 1e-320, whose root would still be nonzero. The expected 0 therefore
    // comes from the cut-off, not from underflow.
    s.o.H = {1, 1e-160, 0, 0};
    hyperproject(s.o, s.p);
    EXPECT_EQ(s.o.nzy, 0) << "imaginary length squared below tiny";
}

TEST(HyperMode, VariantsAgainstTheAlgebra) {
    const Hyper h{0.3, -0.4, 0.2, 0.1}, c{-0.5, 0.6, 0.15, -0.05};
    // These serve only the library calls that build the expected values. Each step under test runs
    // on an orbit of its own.
    Orbit o0{};
    Figure f0{};
    auto addh = [](Hyper a, Hyper b) { return Hyper{a.x + b.x, a.y + b.y, a.z + b.z, a.t + b.t}; };
    Hyper one{1, 0, 0, 0};
    Hyper mh{-h.x, -h.y, -h.z, -h.t};
    // Entry n belongs to slot n + 1. In order: H^2 + C, H(1 - H)C, C(H - 1/H), H^2 C - 1, C^2 /
    // (H^2 + C), H^3 + C and ((H^2 + C - 1) / (2H + C - 2))^2. Adding a slot to the loop below
    // needs an entry in the same place here.
    Hyper want[] = {
        addh(hcplxsqr(h), c),
        hcplxmul(hcplxmul(h, addh(one, mh)), c),
        hcplxmul(c, addh(h, [&] { Hyper r = hcplxrecip(h, o0, f0); return Hyper{-r.x, -r.y, -r.z, -r.t}; }())),
        addh(hcplxmul(hcplxsqr(h), c), {-1, 0, 0, 0}),
        hcplxdiv(hcplxsqr(c), addh(hcplxsqr(h), c), o0, f0),
        addh(hcplxcube(h), c),
        hcplxsqr(hcplxdiv(addh(addh(hcplxsqr(h), c), {-1, 0, 0, 0}),
                          addh(addh(addh(h, h), c), {-2, 0, 0, 0}), o0, f0)),
    };
    for (int slot = 1; slot <= 7; slot++) {
        HStep s;
        // Marks the orbit as started, so that the step uses the H set next instead of deriving one
        // from z.
        s.o.hyperinit = 1;
        s.o.H = h;
        s.o.pcr = c.x;
        s.o.pci = c.y;
        s.o.pcj = c.z;
        s.o.pck = c.t;
        s.o.zx = 9;  // the loop's z is never fed back
        s.run(slot);
        expectNear(s.o.H, want[slot - 1], 1e-15, "slot " + std::to_string(slot));
        EXPECT_EQ(s.o.nzx, s.o.H.x);
        // The loop sees the four-part value as a complex one: x is kept, and y, z and t are folded
        // into one length that is not negative.
        EXPECT_DOUBLE_EQ(s.o.nzy, std::sqrt(s.o.H.y * s.o.H.y + s.o.H.z * s.o.H.z + s.o.H.t * s.o.H.t));
    }
}

TEST(HyperMode, P7KeepsThePreviousValue) {
    HStep s;
    s.o.hyperinit = 1;
    s.o.H = {0.5, 0.25, -0.5, 0.125};
    // With limit -1 and a zero constant, H must come through unchanged. The second and third runs
    // begin with a nonzero P and must give the same result.
    s.o.run.limit = -1;
    for (int i = 0; i < 3; i++) {
        s.run(8);
        expectSame(s.o.H, {0.5, 0.25, -0.5, 0.125}, "stands still");
        expectSame(s.o.P, s.o.H, "previous value");
    }
    EXPECT_EQ(s.o.run.limit, -1);

    // m = 1: H^2 + (pcr, 0, 0, 0) + k P with k = pci + pcj + pck.
    HStep t;
    t.o.hyperinit = 1;
    const Hyper h{0.5, 0.25, -0.5, 0.125}, prev{0.1, 0.2, 0.3, 0.4};
    t.o.H = h;
    t.o.P = prev;
    t.o.pcr = 0.3;
    t.o.pci = 0.1;
    t.o.pcj = 0.2;
    t.o.pck = -0.05;
    // The fraction is dropped, so 1.9 acts as m = 1, and the whole number is written back to the
    // limit, as checked below.
    t.o.run.limit = 1.9;
    t.run(8);
    // Summed from left to right like pci + pcj + pck. Floating-point addition depends on the
    // order, and the comparison below is exact.
    const double k = 0.1 + 0.2 + -0.05;
    Hyper q = hcplxsqr(h);
    expectSame(t.o.H, {q.x + 0.3 + k * prev.x, q.y + k * prev.y, q.z + k * prev.z, q.t + k * prev.t}, "m = 1");
    expectSame(t.o.P, h, "P is the H before the step");
    EXPECT_EQ(t.o.run.limit, 1);

    // m = 3: H^3 + pcr H^2 + k P through the real power.
    t.o.H = h;
    t.o.P = prev;
    // H, P and the limit are all set again because the step before replaced them. The constant
    // stays as it was.
    t.o.run.limit = 3;
    t.run(8);
    Hyper a = hcplxpowr(h, 3, t.o, t.p.f), b = hcplxpowr(h, 2, t.o, t.p.f);
    expectSame(t.o.H, {a.x + 0.3 * b.x + k * prev.x, a.y + 0.3 * b.y + k * prev.y, a.z + 0.3 * b.z + k * prev.z,
                       a.t + 0.3 * b.t + k * prev.t},
               "m = 3");

    // The Renormalize test runs only with qflag and a fractional arglimit.
    for (double arglimit : {0.0, 0.5}) {
        HStep r;
        r.o.hyperinit = 1;
        r.o.H = {0.5, 0, 0, 0};
        r.o.run.qflag = 1;
        r.p.f.arglimit = arglimit;
        r.run(8);
        // convtested records whether the test ran at all, not whether it found convergence.
        EXPECT_EQ(r.o.convtested, arglimit == 0.5) << arglimit;
    }
}

TEST(HyperMode, P8SplitsPointAndConstant) {
    // With z = t = 0 and pcj = pck = 0 both halves are the complex point: complex p8 results.
    for (double arglimit : {0.0, 0.1}) {
        // The sign of x selects the branch, so 0.5 and -0.5 cover both, each with a whole and a
        // fractional arglimit.
        for (double x : {0.5, -0.5}) {
            HStep s;
            s.o.hyperinit = 1;
            s.o.H = {x, 0.75, 0, 0};
            s.o.pcr = 0.3;
            s.o.pci = 0.2;
            s.p.f.arglimit = arglimit;
            s.run(9);
            Plot cp{};
            cp.f.arglimit = arglimit;
            Orbit co{};
            co.zx = x;
            co.zy = 0.75;
            co.pcr = 0.3;
            co.pci = 0.2;
            // The complex step reads zx and zy and writes nzx and nzy. Both halves equal that
            // point, so joining them must give the same pair with z = t = 0.
            stepP8(co, cp);
            expectSame(s.o.H, {co.nzx, co.nzy, 0, 0}, "x " + std::to_string(x));
        }
    }
    // A genuinely four-component step: half a (0.5 - 1, 0.25 + 0.5) = (-0.5, 0.75) takes the
    // second branch with constant (0.3 - 0.4, 0.2 + 0.1); half b (1.5, -0.25) the first.
    HStep s;
    s.o.hyperinit = 1;
    s.o.H = {0.5, 0.25, 0.5, 1};
    s.o.pcr = 0.3;
    s.o.pci = 0.2;
    s.o.pcj = 0.1;
    s.o.pck = 0.4;
    s.run(9);
    // The second branch adds the half's constant times its real part -0.5: 0.25 - 0.5625 - 1 +
    // 0.05 = -1.2625 and -0.75 - 0.15 = -0.9. The first branch squares and subtracts 1 without a
    // constant, giving (1.1875, -0.75).
    Cplx a{0.25 - 0.5625 - 1 + (0.3 - 0.4) * -0.5, 2 * -0.5 * 0.75 + (0.2 + 0.1) * -0.5};
    Cplx b{2.25 - 0.0625 - 1, 2 * 1.5 * -0.25};
    expectSame(s.o.H, hjoin(a, b), "four components");
}

TEST(HyperMode, P9SwapsTheFunctions) {
    HStep s;
    s.o.hyperinit = 1;
    s.o.H = {0.5, -0.25, 0.75, 0.125};
    s.o.pcr = 0.1;
    s.o.pci = 0.2;
    s.o.pcj = 0.3;
    s.o.pck = 0.4;
    // 24 gives the constant one and 15 the identity, so the result shows which function was
    // multiplied by the constant. Here it is fn1: fn2(H) - C fn1(H) = H - C.
    s.p.f.fn1 = 24;
    s.p.f.fn2 = 15;
    s.run(10);
    expectSame(s.o.H, {0.5 - 0.1, -0.25 - 0.2, 0.75 - 0.3, 0.125 - 0.4}, "H - C");

    Orbit o{};
    Plot p{};
    p.f.fn1 = 24;
    p.f.fn2 = 15;
    o.zx = 0.5;
    o.zy = -0.25;
    o.pcr = 0.1;
    o.pci = 0.2;
    stepP9(o, p);
    // The complex step has the roles the other way round, fn1(z) - C fn2(z) = 1 - C z. Here C z =
    // (0.1, 0.075), which gives (0.9, -0.075).
    EXPECT_DOUBLE_EQ(o.nzx, 1 - (0.5 * 0.1 + 0.25 * 0.2));
    EXPECT_DOUBLE_EQ(o.nzy, 0 - (0.5 * 0.2 - 0.25 * 0.1));
}

TEST(HyperMode, P6PostSteps) {
    HStep s;
    s.o.hyperinit = 1;
    s.o.H = {0.5, 0.1, 0, 0};
    s.p.f.defaultflag = 1;
    s.run(7);
    EXPECT_EQ(s.o.run.qflag, 2);
    EXPECT_EQ(s.o.convtested, 1);
    // newflag: hnewtontest, which compares with the loop's previous value, not P.
    HStep t;
    t.o.hyperinit = 1;
    t.o.H = {1, 0, 0, 0};
    // The constant is zero and H is 1, so numerator and denominator both vanish. The previous loop
    // value is (0, 0) from initialisation, equal to the new point, which makes the test report
    // convergence.
    t.o.pcr = 0;
    t.o.run.newflag = 1;
    t.p.argn = 2;
    // A start value other than 1 makes the write to degree visible.
    t.o.run.degree = 7;
    t.run(7);  // H = ((1 - 1)/(2 - 2))^2 = 0 through the zero guard: n = (0, 0)
    EXPECT_EQ(t.o.nzx, 0);
    EXPECT_EQ(t.o.convstate, 1);
    EXPECT_EQ(t.o.run.degree, 1);
}

// hrenormtest: which exits replace (P.x, P.y) with the new value.
TEST(HyperMode, HrenormtestPreviousValue) {
    struct Case {
        const char* what;
        int argn, julia;
        // (nx, ny) is the new point and (px, py) the stored previous one. State 1 marks ordinary
        // convergence and 2 a point at rest in the fixed-point test. That test runs in the rows
        // with julia 11 or argn 2 and not for argn 0 with julia 10.
        double nx, ny, px, py;
        int state;
        bool overwritten;
    } cases[] = {
        {"far from 1", 0, 11, 5, 0, 0.3, 0.3, 0, false},
        {"converged near 1", 0, 10, 1, 0, 0.3, 0.3, 1, true},
        {"no fixed-point test on Mandelbrot0", 0, 10, 0.5, 0, 0.3, 0.3, 0, false},
        {"fixed-point test, moving", 0, 11, 0.5, 0, 0.3, 0.3, 0, true},
        {"fixed-point test, still", 0, 11, 0.5, 0, 0.5, 0, 2, true},
        {"argn 2 allows the fixed-point test", 2, 10, 0.5, 0, 0.5, 0, 2, true},
        {"argn 6 moving", 6, 10, 0.5, 0.25, 0.1, 0.1, 0, true},
        {"argn 7 against P", 7, 10, -0.1, -0.1, 0.1, 0.1, 1, true},
        {"argn 8 against P", 8, 10, -0.1, -0.1, 0.1, 0.1, 1, true},
        {"argn 4 moving", 4, 10, 0.5, 0.5, 0.1, 0.1, 0, true},
        {"argn 4 still", 4, 10, 0.5, 0.5, 0.5, -0.5, 1, true},
    };
    for (const Case& c : cases) {
        HStep s;
        s.p.argn = c.argn;
        s.p.f.julia = c.julia;
        s.o.nzx = c.nx;
        s.o.nzy = c.ny;
        // 7 and 8 are markers outside the comparison. The z marker is checked afterwards, as only
        // x and y may be replaced.
        s.o.P = {c.px, c.py, 7, 8};
        s.o.ozx = -100;  // the loop's previous value plays no part
        s.o.ozy = -100;
        hrenormtest(s.o, s.p);
        EXPECT_EQ(s.o.convstate, c.state) << c.what;
        EXPECT_EQ(s.o.P.x, c.overwritten ? c.nx : c.px) << c.what;
        EXPECT_EQ(s.o.P.y, c.overwritten ? c.ny : c.py) << c.what;
        EXPECT_EQ(s.o.P.z, 7) << c.what;
    }
}

TEST(HyperMode, HnewtontestCases) {
    struct Case {
        const char* what;
        int argn, bioflag;
        // (ox, oy) is the loop's previous value. The argn decides what is compared: for 6, |0.5| +
        // |-0.25| equals |-0.25| + |0.5|, and for 3 the squares of both points add up to 0.5. With
        // bioflag 2, one matching part is enough, as in (0.5, 0.5) against (0.5, 0.1).
        double nx, ny, ox, oy;
        int state, degree;  // degree starts at 9
    } cases[] = {
        {"argn 2 still", 2, 0, 0.5, 0.5, 0.5, 0.5, 1, 1},
        {"argn 0 still: no state", 0, 0, 0.5, 0.5, 0.5, 0.5, 0, 9},
        {"argn 5 still: no state", 5, 0, 0.5, 0.5, 0.5, 0.5, 0, 9},
        {"argn 2 moving", 2, 0, 0.5, 0.5, 0.1, 0.1, 0, 9},
        {"argn 0 bio: one square", 0, 2, 0.5, 0.5, 0.5, 0.1, 1, 9},
        {"far from 1 still counts", 2, 0, 50, 0, 50, 0, 1, 1},
        {"argn 6 abs sums", 6, 0, 0.5, -0.25, -0.25, 0.5, 1, 1},
        {"argn 7 sign rule", 7, 0, -0.1, -0.1, 0.1, 0.1, 1, 1},
        {"argn 8 moving", 8, 0, 0.2, -0.1, 0.3, -0.1, 0, 9},
        {"argn 3 square sums", 3, 0, 0.5, 0.5, -0.5, 0.5, 1, 1},
        {"argn 4 square sums: no state", 4, 0, 0.5, 0.5, -0.5, 0.5, 0, 9},
        {"argn 4 bio", 4, 2, 0.5, 0.5, 0.1, 0.5, 1, 1},
    };
    for (const Case& c : cases) {
        HStep s;
        s.p.argn = c.argn;
        s.p.f.bioflag = c.bioflag;
        s.o.run.degree = 9;
        s.o.nzx = c.nx;
        s.o.nzy = c.ny;
        s.o.ozx = c.ox;
        s.o.ozy = c.oy;
        hnewtontest(s.o, s.p);
        // The test counts as done even when the point is still moving, so this flag is expected in
        // each row whatever the state.
        EXPECT_EQ(s.o.convtested, 1) << c.what;
        EXPECT_EQ(s.o.convstate, c.state) << c.what;
        EXPECT_EQ(s.o.convbonus, 0) << c.what;
        // Degree drops to 1 on convergence, except in the argn 0 row with bioflag, where the state
        // is set and the degree stays at 9.
        EXPECT_EQ(s.o.run.degree, c.degree) << c.what;
    }
}

}  // namespace

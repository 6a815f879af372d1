// Complex-mode step functions, formula selection and the Renormalize post-step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formulas/cplx.h"
#include "formulas/formulas.h"

namespace {

// Runs single orbit steps on hand-set state and compares the outcome with values worked out from
// plain arithmetic. A test puts z, c and any option fields into the two structs, calls a step
// through formulatable by slot number, and reads the next z back from the orbit; the flags and run
// fields that the step changed are read from the same structs. The state stays in place between
// calls, so a test that needs untouched flags starts another Step. The last test bypasses the
// table and calls renormtest directly on a filled-in orbit.
struct Step {
    Orbit o{};
    Plot p{};
    Step() {
        p.f.convlimit = 0.0001;
        p.bailout = 4;
    }
    // Sets only z and c. The cached squares, the previous point and the run fields keep what they
    // held, so a test that depends on them sets them separately.
    void at(double zx, double zy, double cr, double ci) {
        o.zx = zx;
        o.zy = zy;
        o.pcr = cr;
        o.pci = ci;
    }
    // The slot must be 1 to 10, because slot 0 is null and the call goes through the pointer
    // unchecked. The result is copied from nzx and nzy; z itself is not advanced, so a second run
    // starts from the same point.
    Cplx run(int slot) {
        formulatable[slot](o, p);
        return {o.nzx, o.nzy};
    }
};

TEST(Formulas, TableHoldsTenStepsAfterAnEmptySlot) {
    EXPECT_EQ(formulatable[0], nullptr);
    for (int i = 1; i <= 10; i++) EXPECT_NE(formulatable[i], nullptr) << i;
    EXPECT_EQ(formulatable[1], &stepP0);
    EXPECT_EQ(formulatable[10], &stepP9);
}

TEST(Formulas, ValuesAtHalfAndQuarter) {
    struct Case {
        int slot;
        double x, y;
    } cases[] = {
        {1, 0.5, 0},                                    // p0: z^2 + c
        {2, 0.0625, 0},                                 // p1: c z (1 - z)
        {3, (0.5 - 2) * 0.25, 0},                       // p2: c (z - 1/z)
        {4, 0.25 * 0.25 - 1, 0},                        // p3: c z^2 - 1
        {5, 0.0625 / (0.25 + 0.25), 0},                 // p4: c^2 / (c + z^2)
        {6, 0.375, 0},                                  // p5: z^3 + c
        {7, std::pow((0.25 + 0.25 - 1) / (1 + 0.25 - 2), 2), 0},  // p6
    };
    // All inputs are real, z = 0.5 and c = 0.25, so each result can be worked by hand: slot 5
    // gives 0.0625 / 0.5 = 0.125, and slot 7 gives (-0.5 / -0.75)^2 = 0.444...
    for (const Case& c : cases) {
        Step s;
        s.at(0.5, 0, 0.25, 0);
        Cplx n = s.run(c.slot);
        EXPECT_DOUBLE_EQ(n.x, c.x) << "slot " << c.slot;
        // EXPECT_DOUBLE_EQ allows 4 units in the last place, which around an expected 0 is
        // practically nothing: an imaginary part of 1e-17 would fail here.
        EXPECT_DOUBLE_EQ(n.y, c.y) << "slot " << c.slot;
        EXPECT_EQ(s.o.zx, 0.5) << "a step must not write z";
    }
}

TEST(Formulas, ComplexValuesAgainstDirectArithmetic) {
    // z = 0.3 + 0.4i, c = -0.7 + 0.2i; values from plain complex arithmetic.
    const double zx = 0.3, zy = 0.4, cr = -0.7, ci = 0.2;
    auto mul = [](Cplx a, Cplx b) { return Cplx{a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; };
    // Multiplies by the conjugate of b and divides by its squared length, so b must not be 0. For
    // 1 / z the length is 0.25 and the result 1.2 - 1.6i.
    auto div = [](Cplx a, Cplx b) {
        double d = b.x * b.x + b.y * b.y;
        return Cplx{(a.x * b.x + a.y * b.y) / d, (a.y * b.x - a.x * b.y) / d};
    };
    Cplx z{zx, zy}, c{cr, ci}, z2 = mul(z, z);
    // Indexed by slot - 1, so the order must follow the table. The first entry is z^2 + c = (-0.07
    // - 0.7) + (0.24 + 0.2)i = -0.77 + 0.44i.
    Cplx expect[] = {
        {z2.x + cr, z2.y + ci},
        mul(mul({1 - zx, -zy}, z), c),
        mul(c, {zx - div({1, 0}, z).x, zy - div({1, 0}, z).y}),
        {mul(z2, c).x - 1, mul(z2, c).y},
        div(mul(c, c), {cr + z2.x, ci + z2.y}),
        {mul(z2, z).x + cr, mul(z2, z).y + ci},
        mul(div({z2.x + cr - 1, z2.y + ci}, {2 * zx + cr - 2, 2 * zy + ci}),
            div({z2.x + cr - 1, z2.y + ci}, {2 * zx + cr - 2, 2 * zy + ci})),
    };
    for (int slot = 1; slot <= 7; slot++) {
        // Both passes store squares that agree with z, so the flag may change how a step gets its
        // result but not the result itself.
        for (int sq = 0; sq <= 1; sq++) {
            Step s;
            s.at(zx, zy, cr, ci);
            s.o.sqflag = sq;
            s.o.xsq = zx * zx;
            s.o.ysq = zy * zy;
            s.o.mapval = s.o.xsq + s.o.ysq;
            Cplx n = s.run(slot);
            // The steps may group their operations differently from mul and div, so rounding can
            // differ in the last digits; the tolerance absorbs that.
            EXPECT_NEAR(n.x, expect[slot - 1].x, 1e-13) << "slot " << slot << " sqflag " << sq;
            EXPECT_NEAR(n.y, expect[slot - 1].y, 1e-13) << "slot " << slot << " sqflag " << sq;
        }
    }
}

TEST(Formulas, StepsUseTheCachedSquaresWhenValid) {
    // Deliberately inconsistent cache: the step must read it, not recompute.
    Step s;
    // With c = 0 the result is the bare power of z, which makes the source of the squares visible:
    // 5 - 2 = 3 from the cache, 1 - 0 = 1 from z.
    s.at(1, 0, 0, 0);
    s.o.sqflag = 1;
    s.o.xsq = 5;
    s.o.ysq = 2;
    EXPECT_EQ(s.run(1).x, 3);                 // p0 uses xsq - ysq
    EXPECT_EQ(s.run(6).x, 1 * (5 - 3 * 2));   // p5 through orbitcube
    // The false squares 5 and 2 were put in above; with the flag cleared they must no longer
    // count.
    s.o.sqflag = 0;
    EXPECT_EQ(s.run(1).x, 1);
}

TEST(Formulas, ZeroDivisorsGiveZeroAndAbortOnlyForCode6) {
    for (int code1 : {0, 6}) {
        Step s;
        s.p.f.code1 = code1;
        // c is nonzero here, so the zero result comes from the bracket: z is 0 and its reciprocal
        // is taken as 0.
        s.at(0, 0, 0.5, 0.25);  // p2 at z = 0: the reciprocal guard gives 0
        Cplx n = s.run(3);
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(s.o.abortflag, code1 == 6 ? 1 : 0);

        // A separate Step, so that an abortflag raised by the p2 case cannot pass for one raised
        // by p4.
        Step t;
        t.p.f.code1 = code1;
        t.at(0, 0, 0, 0);  // p4 with c = 0 and z = 0
        n = t.run(5);
        EXPECT_EQ(n.x, 0);
        EXPECT_EQ(n.y, 0);
        EXPECT_EQ(t.o.abortflag, code1 == 6 ? 1 : 0);
    }
}

TEST(Formulas, P7FloorsLimitAndPicksItsBranch) {
    // cr and ci act as two separate real factors j and k here, not as one complex number, and ozx,
    // ozy is the previous point zn. For m = 2 the real part is 0.1875 + 0.15 + 0.02 = 0.3575.
    const double zx = 0.5, zy = 0.25, cr = 0.3, ci = 0.2, ozx = 0.1, ozy = -0.1;
    struct Case {
        double limit, floored;
        double nx, ny;
    } cases[] = {
        // m = 2: z^2 + j z + k zn
        {2.7, 2, (zx * zx - zy * zy) + cr * zx + ci * ozx, 2 * zx * zy + cr * zy + ci * ozy},
        // m = 0: z^2 + j + k zn
        {0.5, 0, (zx * zx - zy * zy) + cr + ci * ozx, 2 * zx * zy + ci * ozy},
        // -3 < m < 0: z unchanged
        {-1.5, -2, zx, zy},
        // m = -3: z^3 + j z + k zn (b is z itself)
        {-3, -3, zx * (zx * zx - 3 * zy * zy) + cr * zx + ci * ozx,
         zy * (3 * zx * zx - zy * zy) + cr * zy + ci * ozy},
    };
    for (const Case& c : cases) {
        Step s;
        s.at(zx, zy, cr, ci);
        s.o.ozx = ozx;
        s.o.ozy = ozy;
        s.o.run.limit = c.limit;
        Cplx n = s.run(8);
        // The floored value is written back into the run state. -1.5 tells floor from truncation:
        // it must become -2, not -1.
        EXPECT_EQ(s.o.run.limit, c.floored);
        EXPECT_NEAR(n.x, c.nx, 1e-15) << c.limit;
        EXPECT_NEAR(n.y, c.ny, 1e-15) << c.limit;
    }
    // The other exponents go through the polar power: z^a + j z^b + k zn.
    struct Polar {
        // In these cases a positive m gives the exponents m and m - 1, a negative one -m and -m -
        // 2: 4 gives 4 and 3, -5 gives 5 and 3.
        double limit;
        int a, b;
    } polar[] = {{4, 4, 3}, {-4, 4, 2}, {-5, 5, 3}};
    // z^a has length r^a and angle a * t, which gives the expected values without repeated
    // multiplication.
    const double r = std::hypot(zx, zy), t = std::atan2(zy, zx);
    for (const Polar& c : polar) {
        Step s;
        s.at(zx, zy, cr, ci);
        s.o.ozx = ozx;
        s.o.ozy = ozy;
        s.o.run.limit = c.limit;
        Cplx n = s.run(8);
        EXPECT_NEAR(n.x, std::pow(r, c.a) * std::cos(c.a * t) + cr * std::pow(r, c.b) * std::cos(c.b * t) + ci * ozx, 1e-14) << c.limit;
        EXPECT_NEAR(n.y, std::pow(r, c.a) * std::sin(c.a * t) + cr * std::pow(r, c.b) * std::sin(c.b * t) + ci * ozy, 1e-14) << c.limit;
    }
}

TEST(Formulas, P8BranchesAndArglimit) {
    struct Case {
        double zx, zy, arglimit, nx, ny;
    } cases[] = {
        {0.5, 0.25, 0, 0.25 - 0.0625 - 1, 0.25},                        // x > 0
        {0, 0.5, 0.1, -0.25 - 1, 0.2 * 0.5},                            // k·zy
        {0, 0.5, 0, -0.25 - 1, 0},                                      // k·zx
        {-0.5, 0.5, 2, 0.25 - 0.25 - 1 + 0.3 * -0.5, -0.5 + 0.2 * -0.5},  // whole arglimit
    };
    // With x at or below 0, j·zx joins the real part, and the imaginary part gains k times zy or
    // zx. The fraction 0.1 selects zy, while 0 and 2 select zx. The last case tells them apart by
    // sign: -0.5 + 0.2 * -0.5 = -0.6, where zy would give -0.4.
    for (const Case& c : cases) {
        Step s;
        s.at(c.zx, c.zy, 0.3, 0.2);
        s.p.f.arglimit = c.arglimit;
        Cplx n = s.run(9);
        EXPECT_DOUBLE_EQ(n.x, c.nx) << c.zx << " " << c.arglimit;
        EXPECT_DOUBLE_EQ(n.y, c.ny) << c.zx << " " << c.arglimit;
    }
}

TEST(Formulas, P9EvaluatesFn1MinusFn2TimesC) {
    Step s;
    s.at(0.5, -0.75, 0.25, 0.5);
    s.p.f.fn1 = 15;  // w
    s.p.f.fn2 = 24;  // 1
    Cplx n = s.run(10);
    EXPECT_EQ(n.x, 0.5 - 0.25);
    EXPECT_EQ(n.y, -0.75 - 0.5);
    // The same z and c are used again with other functions. z^2 is -0.3125 - 0.75i and conj(z) c
    // is -0.25 + 0.4375i, so the result is -0.0625 - 1.1875i.
    s.p.f.fn1 = 11;  // w^2
    s.p.f.fn2 = 16;  // conj(w): z^2 - conj(z) c
    n = s.run(10);
    EXPECT_DOUBLE_EQ(n.x, (0.25 - 0.5625) - (0.5 * 0.25 - 0.75 * 0.5));
    EXPECT_DOUBLE_EQ(n.y, -0.75 - (0.5 * 0.5 + 0.75 * 0.25));
}

TEST(Formulas, P6DefaultflagAndPostStep) {
    Step s;
    s.at(0.5, 0.1, 0.25, 0);
    s.p.f.defaultflag = 1;
    s.o.run.newflag = 1;
    // Starts away from 1, so that the degree of 1 expected below must have been written by the
    // step.
    s.o.run.degree = 5;
    s.run(7);
    EXPECT_EQ(s.o.run.qflag, 2);
    EXPECT_EQ(s.o.run.degree, 1);
    EXPECT_EQ(s.o.convtested, 0) << "newflag replaces the Renormalize test";

    Step t;  // without qflag or newflag p6 still runs the Renormalize test
    t.at(0.5, 0.1, 0.25, 0);
    t.run(7);
    EXPECT_EQ(t.o.convtested, 1);
    EXPECT_EQ(t.o.run.qflag, 0);

    Step u;  // other formulas run it only with qflag
    u.at(0.5, 0.1, 0.25, 0);
    u.run(1);
    EXPECT_EQ(u.o.convtested, 0);
    // The run without qflag has to come first: once convtested is 1, its check for 0 would mean
    // nothing.
    u.o.run.qflag = 1;
    u.run(1);
    EXPECT_EQ(u.o.convtested, 1);
}

TEST(Formulas, ParseformulaAndSlot) {
    struct Case {
        const char* name;
        int slot;
    } cases[] = {
        {"p0; z^2+c", 1}, {"p9; fn(z)-cfn(z)", 10}, {"P3 anything", 4}, {"p3", 4},
        {"z^2", 1},       {"px", 1},                {"p12", 2},         {"pp3", 1},
        {"p", 0},         {"", 0},                  {"pPp", 0},
    };
    // The slot is the digit after the p plus one, in either case of the letter. One digit counts,
    // so "p12" gives 1 + 1 = 2.
    for (const Case& c : cases) {
        EXPECT_EQ(parseformula(c.name), c.slot) << c.name;
        // A result of 0 is turned into slot 1, so these names never lead to the null entry of the
        // table.
        EXPECT_EQ(formulaSlot(c.name), c.slot ? c.slot : 1) << c.name;
    }
}

// renormtest: each case sets n, o, argn and the figure, and checks the convergence state.
TEST(Renormtest, Cases) {
    struct Case {
        const char* what;
        // julia matters to the fixed-point test: with argn 0 a resting point is not reported on 10
        // but is on 11, 13 and 15, while argn 2 reports it on 10 as well.
        int argn, bioflag, julia;
        // The fixed-point test compares squared distance with convlimit: a y difference of 0.001
        // exceeds 0.0001, but its square 0.000001 does not, so that case converges.
        double nx, ny, ox, oy;
        // In the cases far from 1, n equals o exactly and still does not count as converged,
        // unless this text holds a lower-case n.
        const char* z3;
        // State 2 marks a fixed point and comes without a bonus. State 1 brings a bonus of 10,
        // except when it is reached through the n in z3.
        int state, bonus, degree;  // expected; degree starts at 9
    } cases[] = {
        {"argn 0 at 1", 0, 0, 10, 1, 0, 5, 5, "", 1, 10, 9},
        {"argn 2 at 1 keeps degree 2", 2, 0, 10, 1, 0, 5, 5, "", 1, 10, 2},
        {"argn 2 away, no fixed point", 2, 0, 10, 0.5, 0, 0, 0, "", 0, 0, 2},
        {"argn 2 fixed point", 2, 0, 10, 0.5, 0, 0.5, 0.001, "", 2, 0, 2},
        {"argn 0 fixed point only on Julia planes", 0, 0, 10, 0.5, 0, 0.5, 0, "", 0, 0, 9},
        {"argn 0 fixed point on Julia", 0, 0, 11, 0.5, 0, 0.5, 0, "", 2, 0, 9},
        {"argn 0 fixed point on Julia Tower", 0, 0, 13, 0.5, 0, 0.5, 0, "", 2, 0, 9},
        {"argn 0 fixed point on 15", 0, 0, 15, 0.5, 0, 0.5, 0, "", 2, 0, 9},
        {"bio: exactly one of u^2, y^2", 1, 2, 10, 1, 0.5, 0, 0, "", 1, 10, 9},
        {"bio: both exceed", 1, 2, 10, 1.5, 0.5, 0, 0, "", 0, 0, 9},
        {"bio fixed point: exactly one", 0, 2, 11, 0.5, 0.5, 0.5, 0, "", 2, 0, 9},
        {"far from 1", 0, 0, 11, 5, 0, 5, 0, "0", 0, 0, 9},
        {"far from 1 with n", 0, 0, 11, 5, 0, 5, 0, "0n", 1, 0, 9},
        {"far from 1, capital N", 0, 0, 11, 5, 0, 5, 0, "0N", 0, 0, 9},
        {"argn 3 unchanged square sum", 3, 0, 10, 0.5, 0.5, -0.5, 0.5, "", 1, 10, 1},
        {"argn 3 moving", 3, 0, 10, 0.5, 0.5, 0.1, 0.1, "", 0, 0, 1},
        {"argn 3 bio: one square difference", 3, 2, 10, 0.5, 0.5, 0.1, 0.5, "", 1, 10, 1},
        {"argn 6 abs sums equal", 6, 0, 10, 0.5, -0.25, -0.25, 0.5, "", 1, 10, 1},
        {"argn 6 moving", 6, 0, 10, 0.5, 0.25, 0.1, 0.1, "", 0, 0, 1},
        {"argn 6 bio: one difference", 6, 2, 10, 0.5, 0.25, 0.1, 0.25, "", 1, 10, 1},
        // m = 7: dx = -nx - ox when nx - ox < 0, so a backwards step can converge
        {"argn 7 forwards", 7, 0, 10, 0.3, 0.3, 0.2, 0.2, "", 0, 0, 1},
        {"argn 7 backwards", 7, 0, 10, 0.2, 0.2, 0.3, 0.3, "", 1, 10, 1},
        {"argn 7 sign rule", 7, 0, 10, -0.5, -0.5, 0.1, 0.1, "", 0, 0, 1},
        {"argn 7 equal", 7, 0, 10, 0.5, 0.5, 0.5, 0.5, "", 1, 10, 1},
        {"argn 8 sign rule", 8, 0, 10, -0.1, -0.1, 0.1, 0.1, "", 1, 10, 1},
        {"argn 8 abs of sum", 8, 0, 10, 0.2, -0.1, 0.3, -0.1, "", 0, 0, 1},
        {"argn 8 bio", 8, 2, 10, 0.2, -0.1, 0.1, -0.1, "", 1, 10, 1},
    };
    for (const Case& c : cases) {
        Step s;
        s.p.argn = c.argn;
        s.p.f.bioflag = c.bioflag;
        s.p.f.julia = c.julia;
        // A start value that no case sets, so 9 afterwards shows that the degree was left alone;
        // argn 2 sets it to 2, and argn 3, 6, 7 and 8 set it to 1.
        s.o.run.degree = 9;
        setText(s.p.f.z3, c.z3);
        s.o.nzx = c.nx;
        s.o.nzy = c.ny;
        s.o.ozx = c.ox;
        s.o.ozy = c.oy;
        renormtest(s.o, s.p);
        // convtested says that the test ran, not that it succeeded, so it is 1 for the cases with
        // state 0 too.
        EXPECT_EQ(s.o.convtested, 1) << c.what;
        EXPECT_EQ(s.o.convstate, c.state) << c.what;
        EXPECT_EQ(s.o.convbonus, c.bonus) << c.what;
        EXPECT_EQ(s.o.run.degree, c.degree) << c.what;
    }
}

}  // namespace

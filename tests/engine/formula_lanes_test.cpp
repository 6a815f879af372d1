// The formula lanes pixel by pixel against the one-pixel loop: every pixel the lanes finish
// must end with the loop's count, orbit values, level and convergence values, and no flag
// raised; a pixel whose loop raises a flag or meets a division's zero guard must come back
// for the one-pixel loop.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/formula_lanes.h"
#include "engine/run.h"
#include "figure/figure.h"
#include "formulas/formulas.h"

namespace {

constexpr int kFaults = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

// The values of a plot the loops read, set up from the figure as the plot driver sets them.
struct LoopPlot {
    Plot p{};
    std::atomic<int> stop{0};

    explicit LoopPlot(const Figure& f) {
        p.f = f;
        p.argn = std::atoi(f.z3);
        p.bailout = f.limitflag == 2 ? static_cast<double>(f.zlimit) * f.zlimit : f.zlimit;
        p.formula = formulaSlot(f.z);
        p.hyperflag = (f.cj != 0 || f.ck != 0 || f.hj != 0 || f.hk != 0) ? 1 : 0;
        p.fasttest = f.fastflag == 1 ? 1 : f.fastflag == 4 ? 4 : 0;
        p.repeatmode = f.code1 == 7 || f.code1 == 8;
    }

    struct Outcome {
        Orbit o;
        int count, degree;
        bool faulted;
    };
    Outcome run(const LanePixel& q) {
        PlotRun r(p);
        r.stop = &stop;
        r.step = formulatable[p.formula];
        const Figure& f = p.f;
        r.o.run = RunChanges{f.qflag, f.newflag, f.limit, kNoDegree, 0, 0, 0, 0, 0};
        Orbit& o = r.o;
        resetPixel(o);
        o.zx = q.zx, o.zy = q.zy, o.pcr = q.pcr, o.pci = q.pci, o.pcj = q.pcj, o.pck = q.pck;
        std::feclearexcept(FE_ALL_EXCEPT);
        const int count = f.fastflag ? fastLoop(o, p, r.step) : generalLoop(r, 0, 0);
        const bool faulted = std::fetestexcept(kFaults) != 0;
        return {o, count, o.run.degree, faulted};
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The figure every case starts from: p0 on the Mandelbrot plane, 100 iterations.
void baseFigure() {
    std::memset(&fig, 0, sizeof fig);
    resetfigure(0);
    fig.fastflag = 0;
    fig.solidflag = 0;
    fig.iterations = 100;
}

struct Region {
    double rmin, rmax, imin, imax;
};

// A grid over the region (as z, or as c on plane types 10 and 12), and the pixels at the
// edges of the arithmetic: huge and tiny values, NaN, zero denominators of p2, p4 and p6 (at
// the first step and later), and a quotient whose numerator is 1.
std::vector<LanePixel> pixelsOf(const Figure& f, const Region& g) {
    std::vector<LanePixel> px;
    const bool cPlane = f.julia == 10 || f.julia == 12;
    for (int y = 0; y < 18; y++)
        for (int x = 0; x < 24; x++) {
            const double re = g.rmin + (g.rmax - g.rmin) * x / 23, im = g.imax - (g.imax - g.imin) * y / 17;
            if (cPlane)
                px.push_back({f.julia == 10 ? f.cr : re + f.cr, f.julia == 10 ? f.ci : im + f.ci, re, im, f.cj, f.ck});
            else
                px.push_back({re, im, f.cr, f.ci, f.cj, f.ck});
        }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LanePixel edges[] = {
        {1e140, -1e140, f.cr, f.ci, f.cj, f.ck},      // overflows at once
        {3e76, 2e76, 0.3, 0.1, f.cj, f.ck},           // overflows a few steps on
        {1e-140, 1e-140, 1e-140, 0, f.cj, f.ck},      // underflows
        {nan, 0.5, f.cr, f.ci, f.cj, f.ck},
        {0.5, 0.5, nan, 0.2, f.cj, f.ck},
        {0, 0, 0.3, -0.2, f.cj, f.ck},                // p2: 1/0 at the first step
        {1, 0, -0.4, 0.3, f.cj, f.ck},                // p2: z - 1/z = 0, then 1/0
        {1, 0, -1, 0, f.cj, f.ck},                    // p4: c + z^2 = 0
        {0.75, 0, 0.5, 0, f.cj, f.ck},                // p6: 2z + c - 2 = 0
        {1, 0, 0, 0, f.cj, f.ck},                     // p6: 0/0
        {1, 0.25, 1.0625, -0.5, f.cj, f.ck},          // p6: the numerator is 1, a zero part
        {0.5, 0, 1, 0, f.cj, f.ck},                   // p4: c^2 = 1, a zero part
        {f.hk, -f.hj, 0.2, 0.1, f.cj, f.ck},          // hypercomplex: a zero half
        {1, 0, 0, 0, 0, 0},                           // the fixed point 1
    };
    px.insert(px.end(), std::begin(edges), std::end(edges));
    return px;
}

struct LaneCase {
    std::string name;
    std::function<void()> setup;
    Region region;
};

// Runs the case's pixels on every vector kind with formula lanes and on the one-pixel loop.
void expectLanesMatchTheLoop(const LaneCase& c) {
    SCOPED_TRACE(c.name);
    baseFigure();
    c.setup();
    LoopPlot lp(fig);
    const LaneSetup sp = laneSetup(lp.p);
    ASSERT_NE(sp.formula, kLaneNone) << "the case does not run on the lanes";
    const std::vector<LanePixel> px = pixelsOf(fig, c.region);
    std::vector<LoopPlot::Outcome> want;
    for (const LanePixel& q : px) want.push_back(lp.run(q));
    const bool hyper = lp.p.hyperflag != 0, fast = fig.fastflag != 0;
    for (int kind : {static_cast<int>(kKernelAvx2), static_cast<int>(kKernelAvx512)}) {
        if (!formulaLanesSupported(kind)) continue;
        SCOPED_TRACE(kernelName(kind));
        FormulaStream s;
        s.reset(kind, sp);
        ASSERT_TRUE(s.active());
        std::feclearexcept(FE_ALL_EXCEPT);
        s.push(px.data(), static_cast<int>(px.size()));
        int onLanes = 0;
        for (int i = 0; i < static_cast<int>(px.size()); i++) {
            const LaneResult& k = s.result(i);
            const LoopPlot::Outcome& w = want[i];
            const Orbit& o = w.o;
            SCOPED_TRACE(testing::Message() << "pixel " << i << " z " << px[i].zx << ", " << px[i].zy
                                            << " c " << px[i].pcr << ", " << px[i].pci);
            if (k.state != 0) continue;   // back to the one-pixel loop
            onLanes++;
            EXPECT_FALSE(w.faulted) << "the loop raised a flag the lanes did not see";
            EXPECT_EQ(k.count, w.count);
            EXPECT_TRUE(sameBits(k.zx, o.zx)) << k.zx << " " << o.zx;
            EXPECT_TRUE(sameBits(k.zy, o.zy)) << k.zy << " " << o.zy;
            EXPECT_TRUE(sameBits(k.ozx, o.ozx) && sameBits(k.ozy, o.ozy));
            EXPECT_TRUE(sameBits(k.mapval, o.mapval)) << k.mapval << " " << o.mapval;
            if (o.sqflag) {
                EXPECT_TRUE(sameBits(k.xsq, o.xsq) && sameBits(k.ysq, o.ysq));
            }
            EXPECT_EQ(k.convstate, o.convstate);
            EXPECT_EQ(k.convbonus, o.convbonus);
            EXPECT_EQ(k.convtested, o.convtested);
            EXPECT_EQ(k.degree, w.degree);
            if (!fast) {
                EXPECT_TRUE(sameBits(k.minmap, o.minmap)) << k.minmap << " " << o.minmap;
                EXPECT_TRUE(sameBits(k.minmap2, o.minmap2)) << k.minmap2 << " " << o.minmap2;
                EXPECT_EQ(k.miniter, o.miniter);
                EXPECT_EQ(k.last, static_cast<int>(o.curiter));
            }
            if (hyper) {
                const double h[4] = {o.H.x, o.H.y, o.H.z, o.H.t}, pv[4] = {o.P.x, o.P.y, o.P.z, o.P.t};
                for (int j = 0; j < 4; j++) EXPECT_TRUE(sameBits(k.h[j], h[j]) && sameBits(k.p[j], pv[j]));
            }
        }
        // Most of the grid runs on the lanes; the edge pixels may all come back.
        EXPECT_GT(onLanes, 24 * 18 / 2);
    }
}

void formula(const char* name) { setText(fig.z, name); }
void hyper(double h, double c) { fig.hj = fig.hk = h, fig.cj = fig.ck = c; }
void renormalize(const char* arg) { fig.qflag = 1, setText(fig.z3, arg); }

const Region kWide{-2, 2, -1.5, 1.5};

TEST(FormulaLanesPixels, DivisionsMatchTheOnePixelLoop) {
    const std::vector<LaneCase> cases = {
        {"p2 as its example", [] {
             formula("p2; c(z-1/z)");
             fig.julia = 11, fig.cr = -0.29645, fig.ci = -0.46624, fig.iterations = 80;
             fig.zlimit = 2, fig.levelflag = 2;
         }, {-4, 4, -3, 3}},
        {"p2 hyper, level values", [] {
             formula("p2; c(z-1/z)");
             fig.julia = 11, fig.cr = -0.29645, fig.ci = -0.46624, fig.levelflag = 3, fig.zlimit = 2;
             hyper(0.05, 0.01);
         }, {-4, 4, -3, 3}},
        {"p2 Z-Real map, Mandelbrot plane", [] {
             formula("p2; c(z-1/z)");
             fig.julia = 12, fig.ci = 0.1, fig.limitflag = 3, fig.levelflag = 2, fig.zlimit = 8;
         }, kWide},
        {"p2 abort rule, fast biomorph", [] {
             formula("p2; c(z-1/z)");
             fig.fastflag = 4, fig.bioflag = 1, fig.julia = 11, fig.cr = 0.4, fig.ci = 0.3;
             fig.code1 = 6, fig.zlimit = 10;
         }, kWide},
        {"p4 as its example", [] {
             formula("p4; c^2/(c+z^2)");
             fig.julia = 11, fig.cr = -1.617021, fig.ci = 0.646919, fig.iterations = 150;
             fig.zlimit = 4, fig.levelflag = 1, fig.multflag = 3, fig.bioflag = 1;
         }, {-1.6, 1.65, -1.2, 1.23}},
        {"p4 hyper, abort rule", [] {
             formula("p4; c^2/(c+z^2)");
             fig.julia = 11, fig.cr = -1.617021, fig.ci = 0.646919, fig.code1 = 6, fig.levelflag = 2;
             hyper(0.2, -0.05);
         }, kWide},
        {"p4 Min(|x|,|y|) map on the Mandelbrot plane", [] {
             formula("p4; c^2/(c+z^2)");
             fig.julia = 10, fig.cr = 0.1, fig.limitflag = 5, fig.levelflag = 5, fig.zlimit = 3;
         }, kWide},
    };
    for (const LaneCase& c : cases) expectLanesMatchTheLoop(c);
}

// p6 always ends its step with the post-step; with Renormalize the loop takes its convergence
// path. Every test of the post-step and of the loop: the argument values and their branches,
// one part converged (bioflag 2), escapes that go on ("n"), the fixed-point and the standing
// orbit tests of plane types 11 and 13.
TEST(FormulaLanesPixels, RenormalizeMatchesTheOnePixelLoop) {
    std::vector<LaneCase> cases = {
        {"p6 as its example", [] {
             formula("p6; ((z^2+c-1)/(2z+c-2))^2");
             fig.julia = 10, fig.iterations = 150, fig.zlimit = 50;
             renormalize("2n");
             hyper(0.318309, 0.01);
         }, {0.45, 0.56, 1.04, 1.125}},
        {"p6 without Renormalize", [] {
             formula("p6; ((z^2+c-1)/(2z+c-2))^2");
             fig.julia = 10, fig.levelflag = 2, fig.zlimit = 10;
             setText(fig.z3, "2");
         }, kWide},
        {"p6 hyper without Renormalize, fast", [] {
             formula("p6; ((z^2+c-1)/(2z+c-2))^2");
             fig.fastflag = 1, fig.julia = 11, fig.cr = 0.3, fig.ci = 0.6, fig.zlimit = 10;
             hyper(0.1, 0.02);
         }, kWide},
        {"p0 Renormalize, the loop's own tests", [] {
             fig.julia = 11, fig.cr = -0.75, fig.ci = 0.1, fig.levelflag = 3;
             renormalize("4");
         }, kWide},
        {"p1 Renormalize, escapes go on", [] {
             formula("p1; cz(1-z)");
             fig.julia = 11, fig.cr = 1.121903, fig.ci = -0.485696, fig.zlimit = 10;
             renormalize("1n");
         }, {-0.5, 1.5, -0.8, 0.8}},
        {"p3 hyper Renormalize", [] {
             formula("p3; cz^2-1");
             fig.julia = 13, fig.cr = 0.024141, fig.ci = 0.793073, fig.cx = -0.0097, fig.cy = -0.3;
             renormalize("3");
             hyper(0.05, 0.01);
         }, kWide},
        {"p7 Renormalize", [] {
             formula("p7; z^2+j+kzn");
             fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limit = 0.5;
             renormalize("2");
         }, kWide},
        {"p7 hyper Renormalize, whole arglimit: no post-step", [] {
             formula("p7; z^2+j+kzn");
             fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limit = 1, fig.arglimit = 1;
             renormalize("2");
             hyper(0.25, 0.01);
         }, kWide},
        {"p8 Renormalize", [] {
             formula("p8; (x^2-y^2-1,2xy) when x>0; else (x^2-y^2-1+jx,2xy+kx)");
             fig.julia = 11, fig.cr = -0.711107, fig.ci = -0.260376;
             renormalize("7");
         }, kWide},
        {"p2 Renormalize, levels", [] {
             formula("p2; c(z-1/z)");
             fig.julia = 11, fig.cr = -0.29645, fig.ci = -0.46624, fig.levelflag = 2;
             renormalize("2");
         }, {-4, 4, -3, 3}},
        {"p4 hyper Renormalize", [] {
             formula("p4; c^2/(c+z^2)");
             fig.julia = 12, fig.bioflag = 2;
             renormalize("8");
             hyper(0.1, 0.01);
         }, kWide},
    };
    for (const char* arg : {"0", "2", "2n", "3", "4", "6", "7", "8"})
        for (int julia : {10, 11})
            for (int bio : {0, 2})
                for (bool hyp : {false, true})
                    cases.push_back({std::string("p6 argument ") + arg + " plane " + std::to_string(julia) +
                                         " bioflag " + std::to_string(bio) + (hyp ? " hyper" : ""),
                                     [=] {
                                         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
                                         fig.julia = julia, fig.bioflag = bio, fig.zlimit = 20;
                                         fig.cr = 0.2, fig.ci = 0.4, fig.convlimit = 1e-6;
                                         renormalize(arg);
                                         if (hyp) hyper(0.3, 0.01);
                                     },
                                     {-1.5, 2.5, -1.5, 1.5}});
    for (const LaneCase& c : cases) expectLanesMatchTheLoop(c);
}

// What stays on the one-pixel loop: p6's default function type (its step turns Renormalize
// on), the other convergence test (newflag), the Fast loop with Renormalize, and any switch in
// hypercomplex mode (the projection turns H).
TEST(FormulaLanesPixels, PlotsTheLanesDoNotRun) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"p6 default function type", [] { formula("p6; ((z^2+c-1)/(2z+c-2))^2"), fig.defaultflag = 1; }},
        {"p6 newflag", [] { formula("p6; ((z^2+c-1)/(2z+c-2))^2"), fig.newflag = 1; }},
        {"fast Renormalize", [] { formula("p4; c^2/(c+z^2)"), fig.fastflag = 1, renormalize("2"); }},
        {"hyper switch 2", [] { formula("p2; c(z-1/z)"), fig.switchflag = 2, hyper(0.1, 0); }},
        {"p9", [] { formula("p9; fn(z)-cfn(z)"); }},
    };
    for (const auto& [name, setup] : cases) {
        baseFigure();
        setup();
        LoopPlot lp(fig);
        EXPECT_EQ(laneSetup(lp.p).formula, kLaneNone) << name;
    }
}

}  // namespace

// Plot driver and pixel evaluation on whole plots: escape tests, solid-guessing sizes, sector
// placement, stop and continue, symmetry, tesseral's first rectangle, floating-point faults,
// rotation, the values written back into the figure, the shell hooks, bad figures, lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <random>

#include "engine/colour.h"
#include "engine/run.h"
#include "figure/record.h"
#include "plot_harness.h"

namespace {

// A plot run of the live figure for calling pixel evaluation and the loops directly.
struct DirectRun {
    std::vector<uint8_t> pic = std::vector<uint8_t>(kPicW * kPicH, 0);
    std::atomic<int> stop{0};
    std::unique_ptr<Plot> plot = std::make_unique<Plot>();
    std::unique_ptr<PlotRun> r;
    DirectRun(StepFn step, double bailout, int repeat = 0, int argn = 0) {
        Plot& p = *plot;
        p.f = fig;
        p.pic = pic.data(), p.picwidth = kPicW, p.picheight = kPicH;
        p.stride = kPicW, p.bandrows = kPicH;
        p.palcolors = palcolors;
        p.argn = argn;
        colourSetup(p);
        computeSteps(p);
        p.bailout = bailout;
        p.repeatmode = repeat;
        r = std::make_unique<PlotRun>(p);
        r->o.run = RunChanges{fig.qflag, fig.newflag, fig.limit, fig.degree, repeat, 0, 0, 0, 0};
        r->stop = &stop;
        r->step = step;
    }
};

// A step that walks a scripted orbit (its last point repeats) and can play the Renormalize
// post-step by setting convstate and convbonus at one call.
struct Script {
    std::vector<std::pair<double, double>> z;
    int convAt = -1, bonus = 0, tested = 0;
};
const Script* script = nullptr;
int scriptCalls = 0;
void scriptedStep(Orbit& o, const Plot&) {
    const auto& z = script->z;
    auto [x, y] = z[std::min<size_t>(scriptCalls, z.size() - 1)];
    o.nzx = x, o.nzy = y;
    o.convtested = script->tested;
    if (scriptCalls == script->convAt) o.convstate = 1, o.convbonus = script->bonus;
    scriptCalls++;
}

// A step that keeps z and raises abortflag at one chosen call.
int stepCalls = 0, abortOnCall = 0;
void countingStep(Orbit& o, const Plot&) {
    o.nzx = o.zx, o.nzy = o.zy;
    if (++stepCalls == abortOnCall) o.abortflag = 1;
}

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override { defaultPlotFigure(); }
    // A one-pixel figure at plane point (re, im) with pixel steps (step, -step).
    static void onePixel(double re, double im, double step = 0.01) {
        fig.rsteps = fig.isteps = 1;
        fig.rmin = re, fig.imax = im;
        fig.rtl = fig.rmax = re + step;
        fig.itl = im, fig.imin = im - step;
    }
    static constexpr int kOneX = (kPicW - 1) / 2, kOneY = (kPicH - 1) / 2;
    // Bytes of the figure area (sector 0) in the harness picture.
    static std::vector<uint8_t> area(const PlotHarness& h) {
        std::vector<uint8_t> v;
        int x0 = (kPicW - fig.rsteps) / 2, y0 = (kPicH - fig.isteps) / 2;
        for (int y = y0; y < y0 + fig.isteps; y++)
            for (int x = x0; x < x0 + fig.rsteps; x++) v.push_back(h.at(x, y));
        return v;
    }
};

TEST_F(PlotTest, EscapeIsStrictlyAboveBailoutOnEveryLoop) {
    // c = 4: the first step lands on |z|^2 = 16, the bailout itself, and escapes one step later.
    struct Loop { const char* formula; int fastflag; } loops[] = {
        {"p0; z^2+c", 1},   // inline path
        {"p5; z^3+c", 1},   // Fast loop
        {"p0; z^2+c", 0},   // General loop
    };
    struct Point { double re; int byte; } points[] = {{4.0, 11}, {4.01, 10}, {0.0, 245}};
    for (const Loop& l : loops)
        for (const Point& pt : points) {
            defaultPlotFigure();
            setText(fig.z, l.formula);
            fig.fastflag = l.fastflag;
            onePixel(pt.re, 0);
            PlotHarness h;
            ASSERT_EQ(h.run(), 1);
            EXPECT_EQ(h.at(kOneX, kOneY), pt.byte) << l.formula << " fast " << l.fastflag << " c " << pt.re;
        }
}

TEST_F(PlotTest, BoundaryProbeSeparatesInteriorFromBoundary) {
    // Both points stay bounded; only 0.24 has a neighbour one pixel step away that escapes.
    struct Case { double re; int byte; } cases[] = {{0.0, 10}, {0.24, 245}};
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.fastflag = 0, fig.boundflag = 1;
        onePixel(c.re, 0, 0.02);
        PlotHarness h;
        h.run();
        EXPECT_EQ(h.at(kOneX, kOneY), c.byte) << c.re;
    }
}

TEST_F(PlotTest, AnAbortInsideTheBoundaryProbeStaysWithItsPixel) {
    // p9 with 1/w: the first pixel's probe starts at z = 0 and aborts in the guard (code1 6);
    // the second pixel never meets a guard and lies on the boundary either way.
    for (int code1 : {0, 6}) {
        defaultPlotFigure();
        setText(fig.z, "p9");
        fig.fn1 = 10, fig.fn2 = 15, fig.julia = 11, fig.cr = fig.ci = 0, fig.code1 = code1;
        fig.fastflag = 0, fig.boundflag = 1, fig.iterations = 1, fig.zlimit = 2, fig.limitflag = 2;
        fig.rsteps = 1, fig.isteps = 2;
        fig.rmin = -0.5, fig.rtl = 0, fig.rmax = 0, fig.imax = 0, fig.itl = 0, fig.imin = -0.5;
        PlotHarness h;
        ASSERT_EQ(h.run(), 1);
        EXPECT_EQ(h.at(kOneX, kOneY), 10) << "code1 " << code1;
        EXPECT_EQ(h.at(kOneX, kOneY + 1), 245) << "code1 " << code1;
    }
}

TEST_F(PlotTest, InversionOfThePlanePoints) {
    // Circle around (-0.5, 0.3) with radius 0.8; the centre itself stays put (its distance
    // is raised to the floor, so nothing divides by zero), a point at distance 0.4 goes to
    // distance 1.6, c = (1.1, 0.3), which escapes at the third step.
    struct Case { double re, im; int byte; } cases[] = {{-0.5, 0.3, 245}, {-0.1, 0.3, 12}};
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.invert = 1, fig.Ox = -0.5, fig.Oy = 0.3, fig.radius = 0.8;
        onePixel(c.re, c.im);
        long traps = fptraps.load();
        PlotHarness h;
        h.run();
        EXPECT_EQ(h.at(kOneX, kOneY), c.byte) << c.re;
        EXPECT_EQ(fptraps.load(), traps) << c.re;
    }
}

TEST_F(PlotTest, SolidGuessingWritesItsSizesBack) {
    // hookAspect: the shell's Auto Aspect option, -1 to leave the figure's aspect in force.
    struct Case { int rsteps, aspect, hookAspect, symmetry, wantR, wantI, fallback; } cases[] = {
        {650, 1, -1, 0, 640, 480, 0}, {650, 2, -1, 0, 480, 480, 0}, {650, 0, -1, 0, 640, 480, 0},
        {100, 1, -1, 0, 96, 72, 0},   {100, 1, -1, 3, 96, 72, 0},   {80, 1, -1, 1, 64, 48, 0},
        {650, 1, 2, 0, 480, 480, 0},  {650, 2, 1, 0, 640, 480, 0},
        {200, 2, -1, 0, 192, 192, 0},
        {64, 2, -1, 0, 96, 96, 1},    // no square of whole blocks below 96: 96 x 96, said so
    };
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.solidflag = 1, fig.rsteps = c.rsteps, fig.isteps = c.rsteps * 3 / 4;
        fig.aspect = c.aspect, fig.symmetry = c.symmetry;
        PlotHarness h;
        h.stopAt = 1;   // the sizes are fixed before the first pixel
        PlotSettings s = h.settings();
        s.aspect = c.hookAspect;
        PlotTarget t{h.pic.data(), kPicW, kPicH};
        plotLive(t, s);
        EXPECT_EQ(fig.rsteps, c.wantR) << c.rsteps << " aspect " << c.aspect << "/" << c.hookAspect;
        EXPECT_EQ(fig.isteps, c.wantI) << c.rsteps << " aspect " << c.aspect << "/" << c.hookAspect;
        EXPECT_EQ(lastPlot().sizeFallback, c.fallback) << c.rsteps;
    }
}

TEST_F(PlotTest, SectorsPlaceThePlotInTheirQuarter) {
    struct Case { int sector, x, y; } cases[] = {
        {0, 160, 120}, {1, 0, 0}, {2, 320, 0}, {3, 0, 240}, {4, 320, 240}};
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.sector = c.sector, fig.rsteps = 320, fig.isteps = 240, fig.fastflag = 2;
        PlotHarness h;
        h.run();
        int minx = kPicW, miny = kPicH, maxx = -1, maxy = -1;
        for (int y = 0; y < kPicH; y++)
            for (int x = 0; x < kPicW; x++)
                if (h.at(x, y) != kUnwritten)
                    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y),
                    maxy = std::max(maxy, y);
        EXPECT_EQ(minx, c.x) << "sector " << c.sector;
        EXPECT_EQ(miny, c.y) << "sector " << c.sector;
        EXPECT_EQ(maxx - minx + 1, 320);
        EXPECT_EQ(maxy - miny + 1, 240);
    }
}

TEST_F(PlotTest, StopThenContinueGivesTheUninterruptedPicture) {
    // column: the resume column a stopped line scan stores (-1: not checked).
    struct Case { int solidflag, outline, symmetry; long stopAt; int column; } cases[] = {
        {0, -1, 0, 100 * 120 + 5, 100},   // line scan, column 100
        {0, -1, 3, 50 * 61 + 5, 50},      // line scan with XY symmetry: 61 rows a column
        {1, -1, 0, 3000, -1},             // solid guessing, inside a block column
        {1, -1, 2, 2000, -1},             // solid guessing with mirrored columns
        {2, -1, 0, 10, -1},               // tesseral, inside the first rectangle
        {2, 40, 0, 2500, -1},             // tesseral with outline, deep in the subdivision
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "solidflag " << c.solidflag << " symmetry " << c.symmetry
                                        << " stop at " << c.stopAt);
        auto setup = [&] {
            defaultPlotFigure();
            fig.rsteps = 160, fig.isteps = 120;
            fig.solidflag = c.solidflag, fig.outlinecolor = c.outline, fig.symmetry = c.symmetry;
        };
        setup();
        PlotHarness whole;
        whole.run();

        setup();
        PlotHarness h;
        h.stopAt = c.stopAt;
        ASSERT_EQ(h.run(), 1);
        EXPECT_EQ(fig.continueflag, 1);
        if (c.column >= 0) {
            EXPECT_EQ(fig.contcol, c.column);
            EXPECT_EQ(fig.contbufcol, (kPicW - 160) / 2 + c.column);
            // The pixel constant of the last pixel mapped before the stop: the row above.
            const int row = static_cast<int>((c.stopAt - 1) % (c.symmetry ? 61 : 120)) - 1;
            EXPECT_DOUBLE_EQ(fig.contcr, -2.5 + c.column * (4.0 / 160));
            EXPECT_DOUBLE_EQ(fig.contci, 1.5 - row * (3.0 / 120));
        }
        EXPECT_NE(h.pic, whole.pic);
        h.stop = 0;
        h.stopAt = -1;
        ASSERT_EQ(h.run(), 1);
        EXPECT_EQ(fig.continueflag, 0);
        EXPECT_EQ(fig.contcol, 160);
        EXPECT_TRUE(h.pic == whole.pic);
    }
}

TEST_F(PlotTest, SymmetryComputesPartAndMirrorsTheRest) {
    // pixels -1: solid guessing, whose count depends on the picture.
    struct Case { int solidflag, symmetry, rsteps, isteps; long pixels; } cases[] = {
        {0, 1, 96, 72, 96 * 37}, {0, 2, 96, 72, 48 * 72}, {0, 3, 96, 72, 48 * 37},
        {0, 3, 95, 71, 48 * 37}, {1, 1, 96, 72, -1},      {1, 2, 96, 72, -1},
        {1, 3, 96, 72, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "solidflag " << c.solidflag << " symmetry " << c.symmetry);
        defaultPlotFigure();
        fig.solidflag = c.solidflag;
        fig.symmetry = c.symmetry, fig.rsteps = c.rsteps, fig.isteps = c.isteps;
        PlotHarness h;
        h.run();
        if (c.pixels >= 0) {
            EXPECT_EQ(h.pumps, c.pixels);
        }
        // The mirrored rest completes the plot: nothing is left to continue.
        EXPECT_EQ(fig.continueflag, 0);
        EXPECT_EQ(fig.rsteps, c.rsteps);
        EXPECT_EQ(fig.isteps, c.isteps);
        int x0 = (kPicW - c.rsteps) / 2, y0 = (kPicH - c.isteps) / 2, bad = 0;
        for (int y = 0; y < c.isteps; y++)
            for (int x = 0; x < c.rsteps; x++) {
                uint8_t b = h.at(x0 + x, y0 + y);
                if (b == kUnwritten) bad++;
                if (c.symmetry != 1 && b != h.at(x0 + c.rsteps - 1 - x, y0 + y)) bad++;
                if (c.symmetry != 2 && b != h.at(x0 + x, y0 + c.isteps - 1 - y)) bad++;
            }
        EXPECT_EQ(bad, 0) << "symmetry " << c.symmetry;
    }
}

TEST_F(PlotTest, TesseralNeverFillsTheFirstRectangle) {
    setRegion(-0.2, 0.1, -0.1, 0.1);   // wholly inside the set: every border is uniform
    fig.solidflag = 2;
    PlotHarness h;
    h.run();
    EXPECT_GT(h.pumps, 2 * (95 + 71));
    for (uint8_t b : area(h)) ASSERT_EQ(b, 245);
}

TEST_F(PlotTest, TesseralOutlineOfAFilledRectangle) {
    // 16 x 12, wholly inside the set: the first rectangle splits into four 7 x 5 ones that
    // are filled, each outlined one pixel inside its top and left sides and on its right
    // and bottom ones.
    setRegion(-0.2, 0.1, -0.1, 0.1);
    fig.solidflag = 2, fig.rsteps = 16, fig.isteps = 12, fig.outlinecolor = 40;
    PlotHarness h;
    h.run();
    const int x0 = (kPicW - 16) / 2, y0 = (kPicH - 12) / 2;
    // The rectangle (1, 1, 7, 5): row 2 for x 2..6, column 7 for y 2..4, row 5 for x 7..3,
    // column 2 for y 5..3.
    const std::vector<std::pair<int, int>> outline = {
        {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {7, 3}, {7, 4},
        {7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 3}};
    for (int y = 0; y <= 5; y++)
        for (int x = 0; x <= 7; x++) {
            bool on = std::find(outline.begin(), outline.end(), std::make_pair(x, y)) != outline.end();
            EXPECT_EQ(h.at(x0 + x, y0 + y), on ? 50 : 245) << x << "," << y;
        }
    int outlined = 0;
    for (uint8_t b : area(h)) outlined += b == 50;
    EXPECT_EQ(outlined, 4 * 16);
}

TEST_F(PlotTest, OverflowingPixelsGetColourValueZero) {
    // newflag alone never bails out, so escaping orbits overflow.
    fig.fastflag = 0, fig.newflag = 1, fig.startcolor = 20;
    long before = fptraps.load();
    PlotHarness h;
    ASSERT_EQ(h.run(), 1);
    EXPECT_EQ(fig.continueflag, 0);
    long zero = 0, inside = 0;
    for (uint8_t b : area(h)) {
        if (b == 30) zero++;
        else if (b == 245) inside++;
    }
    EXPECT_GT(zero, 0);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(zero + inside, 96 * 72);
    EXPECT_EQ(fptraps.load() - before, zero);
}

TEST_F(PlotTest, RotationTurnsTheCornersOnce) {
    struct Case { double rmin, rmax, rtl, want[6]; } cases[] = {
        // want: rmin, imax, rtl, itl, rmax, imin
        {-2, 2, 2, {2, 2, 2, -2, -2, -2}},
        {2, -2, -2, {-2, 2, -2, -2, 2, -2}},   // mirrored region: the angle changes sign
    };
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.rsteps = fig.isteps = 8;
        fig.rmin = c.rmin, fig.rmax = c.rmax, fig.rtl = c.rtl;
        fig.imax = fig.itl = 2, fig.imin = -2;
        fig.rotation = 90;
        PlotHarness h;
        h.run();
        EXPECT_EQ(fig.rotation, 0);
        const double got[6] = {fig.rmin, fig.imax, fig.rtl, fig.itl, fig.rmax, fig.imin};
        for (int i = 0; i < 6; i++) EXPECT_NEAR(got[i], c.want[i], 1e-5) << "rmin " << c.rmin << " corner " << i;
    }
}

TEST_F(PlotTest, PlotChangesReachTheLiveFigure) {
    fig.rsteps = fig.isteps = 8;
    setText(fig.z, "p7; z^2+j+kzn");
    fig.fastflag = 0, fig.limit = 2.7;
    fig.invert = 1, autocentre = 1;
    PlotHarness h;
    h.run();
    EXPECT_EQ(fig.limit, 2.0);
    EXPECT_EQ(autocentre, 0);
    EXPECT_DOUBLE_EQ(fig.radius, 0.5);
    EXPECT_DOUBLE_EQ(fig.Ox, -0.5);
    EXPECT_DOUBLE_EQ(fig.Oy, 0.0);

    defaultPlotFigure();
    fig.rsteps = fig.isteps = 8;
    // The auto-save timer records the pixel constant in the live figure while the plot
    // runs; a completed plot keeps it, a stopped one stores its own.
    for (int stopAt : {-1, 20}) {
        defaultPlotFigure();
        fig.rsteps = fig.isteps = 8;
        PlotHarness timed;
        timed.stopAt = stopAt;
        timed.onPump = [] { fig.contcr = 7, fig.contci = -7; };
        PlotTarget target{timed.pic.data(), kPicW, kPicH};
        plotLive(target, timed.settings());
        EXPECT_EQ(fig.continueflag, stopAt > 0 ? 1 : 0);
        EXPECT_EQ(fig.contcr == 7, stopAt < 0) << "stop at " << stopAt;
        EXPECT_EQ(fig.contci == -7, stopAt < 0) << "stop at " << stopAt;
    }

    // "Use default function type" clears them during iteration and, on the other loops,
    // at the end of the plot.
    for (int fastflag : {0, 1}) {
        defaultPlotFigure();
        fig.rsteps = fig.isteps = 8;
        fig.fastflag = fastflag, fig.qflag = 1, fig.newflag = 1, fig.defaultflag = 1;
        h.run();
        EXPECT_EQ(fig.qflag, 0) << "fastflag " << fastflag;
        EXPECT_EQ(fig.newflag, 0) << "fastflag " << fastflag;
    }
}

TEST_F(PlotTest, WindowHooks) {
    PlotHarness none;
    PlotTarget empty;
    EXPECT_EQ(plotLive(empty, none.settings()), 0);
    EXPECT_EQ(none.pumps, 0);

    fig.rsteps = fig.isteps = 8;
    PlotHarness h;
    h.showFails = 1;   // the first column's copy fails: a repaint follows the next one
    ASSERT_EQ(h.run(), 1);
    EXPECT_EQ(h.pumps, 64);   // one before every pixel
    EXPECT_EQ(h.pushes, 8);
    EXPECT_EQ(h.shows, 8);
    EXPECT_EQ(h.paints, 2);   // the recovered copy and the end of the plot
    // A line scan with code1 4 pushes every column but shows none.
    fig.code1 = 4;
    PlotHarness quiet;
    quiet.run();
    EXPECT_EQ(quiet.pushes, 8);
    EXPECT_EQ(quiet.shows, 0);
}

TEST_F(PlotTest, RepeatModeWithoutAbortStillEnds) {
    for (int fastflag : {1, 0}) {
        defaultPlotFigure();
        fig.fastflag = fastflag;
        PlotHarness once;
        once.run();
        defaultPlotFigure();
        fig.fastflag = fastflag, fig.code1 = 7;
        PlotHarness h;
        ASSERT_EQ(h.run(), 1);
        EXPECT_EQ(fig.continueflag, 0);
        EXPECT_TRUE(h.pic == once.pic) << "fastflag " << fastflag;
    }
}

TEST_F(PlotTest, RepeatModeEndsWithTheFirstAbortedPass) {
    // Ten steps per pass; an abort ends Repeat mode for the rest of the plot.
    constexpr int kIter = 10;
    struct Case { int abortOn, firstPixelCalls, repeatAfter, secondPixelCalls; } cases[] = {
        {0, kRepeatPasses * kIter, 1, kRepeatPasses * kIter},   // never aborts: bounded
        {3, 3, 0, kIter},                                       // first pass aborts
        {kIter + 4, kIter + 4, 0, kIter},                       // second pass aborts
    };
    for (const Case& c : cases) {
        fig.fastflag = 0, fig.code1 = 7, fig.iterations = kIter;
        DirectRun d(countingStep, 4, 1);
        auto& r = d.r;
        stepCalls = 0, abortOnCall = c.abortOn;
        EXPECT_EQ(evaluatePixel(*r, 0, 0), 1);
        EXPECT_EQ(stepCalls, c.firstPixelCalls) << "abort on " << c.abortOn;
        EXPECT_EQ(r->o.run.repeatmode, c.repeatAfter) << "abort on " << c.abortOn;
        stepCalls = 0, abortOnCall = 0;
        EXPECT_EQ(evaluatePixel(*r, 1, 0), 1);
        EXPECT_EQ(stepCalls, c.secondPixelCalls) << "abort on " << c.abortOn;
    }
}

TEST_F(PlotTest, JuliaTowerConstantFollowsTheRow) {
    // Row 6 of 12: c moves by half of (cx, cy, cz, cw), a quarter of that in quarter mode.
    for (int quarter : {0, 1}) {
        defaultPlotFigure();
        fig.julia = 13, fig.fastflag = 2, fig.isteps = 12, fig.quarterflag = quarter;
        fig.cr = 0.1, fig.ci = 0.2, fig.cj = 0.3, fig.ck = 0.4;
        fig.cx = 0.6, fig.cy = -1.2, fig.cz = 2.4, fig.cw = 4.8;
        DirectRun d(nullptr, 16);
        ASSERT_EQ(evaluatePixel(*d.r, 3, 6), 1);
        const double k = quarter ? 0.125 : 0.5;
        const Orbit& o = d.r->o;
        EXPECT_DOUBLE_EQ(o.pcr, 0.1 + 0.6 * k) << "quarter " << quarter;
        EXPECT_DOUBLE_EQ(o.pci, 0.2 - 1.2 * k) << "quarter " << quarter;
        EXPECT_DOUBLE_EQ(o.pcj, 0.3 + 2.4 * k) << "quarter " << quarter;
        EXPECT_DOUBLE_EQ(o.pck, 0.4 + 4.8 * k) << "quarter " << quarter;
    }
}

TEST_F(PlotTest, ConvergencePathTests) {
    // Abs(Z) with zlimit 2 (bailout 4), convergence limit 0.0001, 20 iterations, z from 0.
    const std::vector<std::pair<double, double>> toOne = {{1.5, 0}, {1.2, 0}, {1, 0}};
    struct Case {
        const char* what;
        Script s;
        int julia = 10, qflag = 1, newflag = 0, iterations = 20;
        const char* z3 = "";
        int count, convstate;
    } cases[] = {
        {"escape", {{{3, 0}}}, 10, 1, 0, 20, "", 0, 0},
        {"escape ignored with n: far from 1", {{{4, 0}}}, 10, 1, 0, 20, "0n", 0, 1},
        {"reaches 1: ten more", {toOne}, 10, 1, 0, 20, "", 12, 1},
        {"reaches 1 too late", {toOne}, 10, 1, 0, 10, "", 0, 1},
        {"Julia fixed point", {{{0.5, 0}}}, 11, 1, 0, 20, "", 1, 2},
        {"Julia Tower fixed point", {{{0.5, 0}}}, 13, 1, 0, 20, "", 1, 2},
        {"no fixed-point test on Mandelbrot planes", {{{0.5, 0}}}, 10, 1, 0, 20, "", 20, 0},
        {"post-step converged: bonus", {{{0.5, 0}}, 2, 5}, 10, 1, 0, 20, "", 7, 1},
        {"post-step bonus past the end", {{{0.5, 0}}, 2, 30}, 10, 1, 0, 20, "", 0, 1},
        {"already tested", {toOne, -1, 0, 1}, 10, 1, 0, 20, "", 20, 0},
        {"already tested, argument 4", {toOne, -1, 0, 1}, 10, 1, 0, 20, "4", 12, 1},
        {"newflag alone never escapes", {{{3, 0}}}, 10, 0, 1, 20, "", 20, 0},
    };
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.fastflag = 0, fig.julia = c.julia, fig.qflag = c.qflag, fig.newflag = c.newflag;
        fig.iterations = c.iterations, fig.zlimit = 2, fig.convlimit = 0.0001;
        fig.levelflag = 2;
        setText(fig.z3, c.z3);
        DirectRun d(scriptedStep, 4, 0, std::atoi(c.z3));
        script = &c.s, scriptCalls = 0;
        Orbit& o = d.r->o;
        o.zx = o.zy = 0, o.minmap = o.minmap2 = 100, o.miniter = 0;
        EXPECT_EQ(generalLoop(*d.r, 0, 0), c.count) << c.what;
        EXPECT_EQ(o.convstate, c.convstate) << c.what;
    }
    // The smallest |z| along the orbit is tracked in minmap2 on this path.
    defaultPlotFigure();
    fig.fastflag = 0, fig.qflag = 1, fig.zlimit = 2, fig.levelflag = 2, fig.convlimit = 0.0001;
    const Script dip{{{1.9, 0}, {0.3, 0.4}, {1.8, 0}, {1.2, 0}, {1, 0}}};
    DirectRun d(scriptedStep, 4);
    script = &dip, scriptCalls = 0;
    d.r->o.minmap = d.r->o.minmap2 = 100;
    EXPECT_EQ(generalLoop(*d.r, 0, 0), 14);
    EXPECT_DOUBLE_EQ(d.r->o.minmap2, 0.5);
    EXPECT_EQ(d.r->o.miniter, 2);
}

TEST_F(PlotTest, StandardPathTests) {
    struct Case {
        const char* what;
        Script s;
        int limitflag, bioflag, switchflag, count;
        double zx, zy;   // final z
    } cases[] = {
        {"biomorph test on a small Map value", {{{2.5, 0}}}, 5, 1, 0, 0, 2.5, 0},
        {"no biomorph test", {{{2.5, 0}}}, 5, 0, 0, 20, 2.5, 0},
        {"escape at the third step", {{{1, 0}, {1, 1}, {3, 0}}}, 2, 0, 0, 2, 3, 0},
        {"parts exchanged", {{{1, 0.5}}}, 3, 0, 1, 20, 0.5, 1},
    };
    for (const Case& c : cases) {
        defaultPlotFigure();
        fig.fastflag = 0, fig.iterations = 20, fig.zlimit = 2;
        fig.limitflag = c.limitflag, fig.bioflag = c.bioflag, fig.switchflag = c.switchflag;
        DirectRun d(scriptedStep, c.limitflag == 2 ? 4 : 2);
        script = &c.s, scriptCalls = 0;
        Orbit& o = d.r->o;
        EXPECT_EQ(generalLoop(*d.r, 0, 0), c.count) << c.what;
        EXPECT_EQ(o.zx, c.zx) << c.what;
        EXPECT_EQ(o.zy, c.zy) << c.what;
    }

    // Level minima, even-only and the growing constant of spin, along one orbit.
    defaultPlotFigure();
    fig.fastflag = 0, fig.iterations = 4, fig.levelflag = 2, fig.evenonly = 1, fig.epflag = 1;
    fig.spinflag = 1, fig.cx = 1;
    const Script dip{{{1.9, 0}, {0.3, 0.4}, {1.8, 0}}};
    DirectRun d(scriptedStep, 4);
    script = &dip, scriptCalls = 0;
    Orbit& o = d.r->o;
    o.minmap = 100, o.pcr = 1, o.pci = -2;
    EXPECT_EQ(generalLoop(*d.r, 0, 0), 4);
    EXPECT_DOUBLE_EQ(o.minmap, 0.5);
    EXPECT_EQ(o.miniter, 2);
    EXPECT_EQ(o.evenflag, 0);   // the last iteration, 3, is odd
    EXPECT_DOUBLE_EQ(o.pcr, 3.28125);   // 1, 1.25, 1.875, 3.28125
    EXPECT_DOUBLE_EQ(o.pci, -6.5625);
}

TEST_F(PlotTest, SignedMapTestsEscapeOnlyOnThePositiveSide) {
    // z^3 + c from c = -3 runs off to minus infinity along the real axis.
    struct Case { int limitflag; int byte; } cases[] = {
        {3, 245},   // Z-Real: beyond the single-precision range counts as never escaping
        {0, 10},    // Z-Real+Z-Imag: never escapes, the orbit overflows: colour value 0
        {6, 11},    // Abs(Z-Real): escapes at the second step (|-30| > 4)
    };
    for (const Case& c : cases) {
        defaultPlotFigure();
        setText(fig.z, "p5; z^3+c");
        fig.fastflag = 0, fig.zlimit = 4, fig.limitflag = c.limitflag;
        onePixel(-3, 0);
        PlotHarness h;
        ASSERT_EQ(h.run(), 1);
        EXPECT_EQ(h.at(kOneX, kOneY), c.byte) << "limitflag " << c.limitflag;
    }
}

TEST_F(PlotTest, FastOrbitAndNewtonOnlyCount) {
    for (int fastflag : {2, 3}) {
        defaultPlotFigure();
        fig.fastflag = fastflag;
        PlotHarness h;
        h.run();
        for (uint8_t b : area(h)) ASSERT_EQ(b, 245) << "fastflag " << fastflag;
    }
}

TEST_F(PlotTest, BadFiguresPlotWithoutHarm) {
    struct Case { const char* what; void (*set)(); } cases[] = {
        {"larger than the picture", [] { fig.rsteps = 2000, fig.isteps = 1500; }},
        {"odd sizes in sector 3", [] { fig.sector = 3, fig.rsteps = 333, fig.isteps = 251; }},
        {"zero width", [] { fig.rsteps = 0; }},
        {"zero height", [] { fig.isteps = 0; }},
        {"negative sizes", [] { fig.rsteps = -7, fig.isteps = -3; }},
        {"tiny", [] { fig.rsteps = 3, fig.isteps = 2; }},
        {"NaN corners", [] { fig.rmin = fig.imax = std::numeric_limits<double>::quiet_NaN(); }},
        {"no iterations", [] { fig.iterations = 0; }},
        {"negative iterations", [] { fig.iterations = -5; }},
        {"unknown map", [] { fig.fastflag = 0, fig.limitflag = 12; }},
        {"unknown plane", [] { fig.julia = 3; }},
        {"unknown fast mode", [] { fig.fastflag = 7; }},
        {"symmetric tiny", [] { fig.symmetry = 3, fig.rsteps = 5, fig.isteps = 3; }},
        {"resume far out", [] { fig.continueflag = 1, fig.contcol = 1e300, fig.contbufcol = 30000; }},
        {"resume negative", [] { fig.continueflag = 1, fig.contcol = -5, fig.contbufcol = -9; }},
        {"outline past the plot", [] { fig.outlinecolor = 3, fig.isteps = 1; }},
    };
    for (const Case& c : cases)
        for (int solidflag : {0, 1, 2}) {
            defaultPlotFigure();
            fig.iterations = 20;
            fig.solidflag = solidflag;
            c.set();
            PlotHarness h;
            EXPECT_EQ(h.run(), 1) << c.what << " solidflag " << solidflag;
        }
}

TEST_F(PlotTest, RandomFiguresThatApplyAcceptsPlotWithoutHarm) {
    // Records with many fields set to small, extreme or non-finite values; sizes and
    // iteration counts are capped afterwards so that the table runs quickly.
    std::mt19937 rng(20261222);
    auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const double reals[] = {0, 1, -1, 0.5, -2.25, 3, 1e-310, 1e300, -1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    const char* names[] = {"p0; z^2+c", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "P", "zz"};
    const char* args[] = {"", "2", "0n", "4", "3n", "x"};
    for (int n = 0; n < 300; n++) {
        defaultPlotFigure();
        FigureRecord rec;
        store(rec);
        auto small = [&] { return chance(5) ? (chance(50) ? -32768 : 32767) : static_cast<int>(rng() % 46) - 5; };
        auto real = [&] {
            return chance(60) ? std::uniform_real_distribution<double>(-3, 3)(rng)
                              : reals[rng() % std::size(reals)];
        };
#define KORVO_FUZZ_D(o) if (chance(30)) putD(rec, o, real());
#define KORVO_FUZZ_I16(o) if (chance(30)) put16(rec, o, small());
#define KORVO_FUZZ_U16(o) if (chance(30)) put16(rec, o, small());
#define KORVO_FUZZ_I32(o) if (chance(30)) putI32(rec, o, static_cast<int>(rng() % 10));
#define KORVO_FUZZ_D6(o)
#define KORVO_FUZZ_T(o)
#define KORVO_FUZZ(name, offset, kind) KORVO_FUZZ_##kind(offset)
        KORVO_RECORD_FIELDS(KORVO_FUZZ)
#undef KORVO_FUZZ
        put16(rec, off::version, kRecordVersion);
        putText(rec, off::z, names[rng() % std::size(names)], 81);
        putText(rec, off::z3, args[rng() % std::size(args)], 61);
        apply(rec);
        fig.iterations = std::min(std::abs(fig.iterations), 60);
        fig.rsteps = std::min(fig.rsteps, 48);
        fig.isteps = std::min(fig.isteps, 36);
        PlotHarness h;
        ASSERT_EQ(h.run(), 1) << "record " << n;
    }
}

TEST(LineDrawing, StepsAlongTheLongerAxis) {
    struct Case { int x0, y0, x1, y1; std::vector<std::pair<int, int>> points; } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}}},
        {3, 5, 2, 1, {{3, 5}, {3, 4}, {3, 3}, {3, 2}, {2, 1}}},
        {4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}, {1, 1}}},
        {7, 7, 7, 7, {{7, 7}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pic(kPicW * kPicH, 0);
        std::vector<std::pair<int, int>> screen;
        LineSink sink;
        sink.ctx = &screen;
        sink.setPixel = [](void* ctx, int x, int y, int colour, int memory) {
            EXPECT_EQ(colour, 5);
            EXPECT_EQ(memory, 0);
            static_cast<std::vector<std::pair<int, int>>*>(ctx)->push_back({x, y});
        };
        drawLine(PlotTarget{pic.data(), kPicW, kPicH}, sink, c.x0, c.y0, c.x1, c.y1, 5);
        EXPECT_EQ(screen, c.points) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        size_t set = 0;
        for (auto [x, y] : c.points) EXPECT_EQ(pic[(kPicH - y - 1) * kPicW + x], 15);
        for (uint8_t b : pic) set += b != 0;
        EXPECT_EQ(set, c.points.size());
    }
}

TEST(LineDrawing, ClipsToThePictureAndFallsBackToTheBitmap) {
    std::vector<uint8_t> pic(16 * 8, 0);
    int screen = 0;
    LineSink sink;
    sink.ctx = &screen;
    sink.setPixel = [](void* ctx, int, int, int, int) { ++*static_cast<int*>(ctx); };
    drawLine(PlotTarget{pic.data(), 16, 8}, sink, 2, -20, 3, 30, 1);   // steep, far outside
    drawLine(PlotTarget{pic.data(), 16, 8}, sink, -9, 3, 40, 4, 1);    // shallow, far outside
    EXPECT_EQ(screen, 51 + 50);
    int inside = 0;
    for (uint8_t b : pic) inside += b == 11;
    EXPECT_EQ(inside, 8 + 16 - 1);   // the two lines cross once

    std::vector<int> memory;
    sink.ctx = &memory;
    sink.setPixel = [](void* ctx, int, int, int, int m) { static_cast<std::vector<int>*>(ctx)->push_back(m); };
    drawLine(PlotTarget{}, sink, 0, 0, 0, 0, 1);
    EXPECT_EQ(memory, (std::vector<int>{0, 1}));
}

}  // namespace

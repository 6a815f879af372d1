// Plots on the worker pool against the one-thread scan (picture bytes and the figure after),
// stop and continue on the pool, the one-thread list, and the vector kernels against the
// plain z^2+c loop.
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "engine/kernel.h"
#include "engine/parallel.h"
#include "engine/threadpool.h"
#include "plot_harness.h"

namespace {

constexpr int kThreads = 6;

void formula(const char* name) { setText(fig.z, name); }

struct Outcome {
    std::vector<uint8_t> pic;
    Figure after;
    int reason;
};

// Plots the figure `setup` makes (from the default plot figure) with `threads` threads.
Outcome plotWith(int threads, const std::function<void()>& setup) {
    defaultPlotFigure();
    fig.rsteps = 160, fig.isteps = 120;
    setup();
    setThreadCount(threads);
    PlotHarness h;
    EXPECT_EQ(h.run(), 1);
    Outcome o{h.pic, fig, lastSerialReason()};
    setThreadCount(1);
    return o;
}

// The figure fields a plot writes, compared one by one for a readable failure, then the
// whole record.
void expectSameFigure(const Figure& a, const Figure& b) {
    EXPECT_EQ(a.continueflag, b.continueflag);
    EXPECT_EQ(a.contcol, b.contcol);
    EXPECT_EQ(a.contbufcol, b.contbufcol);
    EXPECT_EQ(a.degree, b.degree);
    EXPECT_EQ(std::memcmp(&a.limit, &b.limit, sizeof a.limit), 0) << a.limit << " " << b.limit;
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.qflag, b.qflag);
    EXPECT_EQ(a.newflag, b.newflag);
    EXPECT_EQ(a.rsteps, b.rsteps);
    EXPECT_EQ(a.isteps, b.isteps);
    EXPECT_EQ(a.tessx0, b.tessx0);
    EXPECT_EQ(a.tessy0, b.tessy0);
    EXPECT_EQ(a.tessx1, b.tessx1);
    EXPECT_EQ(a.tessy1, b.tessy1);
    EXPECT_EQ(a.rmin, b.rmin);
    EXPECT_EQ(a.itl, b.itl);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

struct Case {
    const char* name;
    std::function<void()> setup;
};

// Every scan, plane type and loop; the mapping changes made once per plot; the figure
// values a plot writes (degree, limit, tesseral rectangle); colourings and exceptions.
const Case kCases[] = {
    {"line", [] {}},
    {"solid", [] { fig.solidflag = 1; }},
    {"tesseral", [] { fig.solidflag = 2; fig.outlinecolor = -1; }},
    {"tesseral_outline", [] { fig.solidflag = 2; fig.outlinecolor = 40; }},
    {"tesseral_wide", [] { fig.solidflag = 2; fig.rsteps = 320; fig.isteps = 240; fig.iterations = 60; }},
    // The first rectangles' borders, shared between the workers, are uniform and fill.
    {"tesseral_inside", [] { fig.solidflag = 2; fig.outlinecolor = 40; setRegion(-0.5, 0.1, -0.3, 0.3); }},
    {"tesseral_outside", [] { fig.solidflag = 2; fig.iterations = 3; setRegion(3, 4, 3, 4); }},
    {"sym_rows_line", [] { fig.symmetry = 1; fig.isteps = 121; }},
    {"sym_cols_line", [] { fig.symmetry = 2; fig.rsteps = 161; }},
    {"sym_xy_line", [] { fig.symmetry = 3; }},
    {"sym_xy_solid", [] { fig.symmetry = 3; fig.solidflag = 1; }},
    {"sym_cols_solid", [] { fig.symmetry = 2; fig.solidflag = 1; fig.rsteps = 200; }},
    {"solid_square", [] { fig.solidflag = 1; fig.aspect = 2; fig.rsteps = 200; }},
    {"sector_3", [] { fig.sector = 3; fig.solidflag = 1; }},
    {"julia", [] { fig.julia = 11; fig.cr = -0.75; fig.ci = 0.11; setRegion(-2, 2, -1.5, 1.5); }},
    {"mandelbrotp", [] { fig.julia = 12; fig.cr = 0.25; fig.ci = -0.1; }},
    {"julia_tower", [] {
         fig.fastflag = 0, fig.julia = 13, fig.cr = -0.75, fig.ci = 0.1, fig.cx = 0.6, fig.cy = -0.3;
         setRegion(-2, 2, -1.5, 1.5);
     }},
    {"rotation", [] { fig.rotation = 30; fig.solidflag = 1; }},
    {"inversion_auto", [] { fig.invert = 1; autocentre = 1; }},
    {"general_loop", [] { fig.fastflag = 0; fig.limitflag = 8; fig.levelflag = 2; }},
    {"boundary_scan", [] { fig.fastflag = 0; fig.boundflag = 1; fig.iterations = 40; }},
    {"spin_switch", [] { fig.fastflag = 0; fig.spinflag = 1; fig.cx = 0.02; fig.switchflag = 1; }},
    {"filter", [] { fig.filter = 5; }},
    {"filter_general", [] { fig.fastflag = 0; fig.filter = 12; fig.solidflag = 1; }},
    {"potential", [] { fig.colorflag = 3; fig.qfactor = 150; fig.solidflag = 2; }},
    {"decomposition", [] { fig.preflag = 2; fig.decompangle = 12; }},
    {"renormalize_degree", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.iterations = 60;
         setText(fig.z3, "2");
         setRegion(-3, 5, -3, 3);
     }},
    {"renormalize_solid", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.julia = 11, fig.iterations = 60, fig.solidflag = 1;
         fig.cr = 1.3, fig.ci = 0.4;
         setText(fig.z3, "3");
         setRegion(-3, 3, -2.25, 2.25);
     }},
    {"phoenix_limit", [] {
         formula("p7; z^2+j+kzn");
         fig.fastflag = 0, fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limit = 2.7;
         setRegion(-1.6, 1.6, -1.2, 1.2);
     }},
    {"hypercomplex", [] { fig.cj = 0.2; fig.solidflag = 1; }},
    {"overflow", [] { fig.fastflag = 0; fig.newflag = 1; fig.iterations = 2000; }},
    {"default_function_inline", [] { fig.defaultflag = 1; fig.qflag = 1; }},
    {"split_cutoff_even", [] { fig.splitflag = 3; fig.cutoff = 1.5; fig.fastflag = 0; fig.evenonly = 1; fig.epflag = 1; }},
    {"set_only_level", [] { fig.setflag = 1; fig.fastflag = 0; fig.levelflag = 3; }},
    {"decomposition_internal", [] { fig.preflag = 3; fig.solidflag = 1; }},
    {"filter24_trap_tesseral", [] { fig.filter = 24; fig.fastflag = 0; fig.solidflag = 2; fig.epsilon = 0.02; }},
    {"biomorph_fast", [] {
         formula("p5; z^3+c");
         fig.fastflag = 4, fig.julia = 11, fig.bioflag = 1, fig.biomorph = 100;
         fig.cr = 0.4, fig.ci = 0.1, fig.zlimit = 10;
         setRegion(-2, 2, -1.5, 1.5);
     }},
    {"renormalize_binary", [] {
         formula("p6; ((z^2+c-1)/(2z+c-2))^2");
         fig.fastflag = 0, fig.qflag = 1, fig.iterations = 60, fig.preflag = 1;
         setText(fig.z3, "0n");
         setRegion(-3, 5, -3, 3);
     }},
    {"larger_than_picture", [] { fig.rsteps = 700; fig.isteps = 500; fig.iterations = 60; }},
    {"resume_line", [] { fig.continueflag = 1; fig.contcol = 37.6; fig.contbufcol = 250; }},
    {"resume_line_sym", [] { fig.continueflag = 1; fig.contcol = 20; fig.contbufcol = 260; fig.symmetry = 3; }},
    {"resume_solid_odd", [] { fig.solidflag = 1; fig.continueflag = 1; fig.contcol = 21; fig.contbufcol = 5; }},
    {"function_code6", [] {
         formula("p9; fn(z)-cfn(z)");
         fig.fastflag = 0, fig.code1 = 6, fig.fn1 = 11, fig.fn2 = 7;
         setRegion(-3, 3, -2.25, 2.25);
     }},
};

class ParallelTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParallelTest, SameBytesAndFigureAsOneThread) {
    const Case& c = GetParam();
    Outcome one = plotWith(1, c.setup);
    Outcome many = plotWith(kThreads, c.setup);
    EXPECT_EQ(one.reason, kSerialOneThread);
    EXPECT_EQ(many.reason, kParallelOk) << serialReasonName(many.reason);
    EXPECT_TRUE(one.pic == many.pic);
    expectSameFigure(one.after, many.after);
}

INSTANTIATE_TEST_SUITE_P(Figures, ParallelTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The ten examples, and hypercomplex ones, at their own sizes.
TEST(ParallelExamples, SameAsOneThread) {
    for (int k = 1; k <= 10; k++)
        for (int hyper : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "example " << k << " hyper " << hyper);
            auto setup = [&] {
                runExample(k);
                fig.rsteps = 160, fig.isteps = 120;
                if (hyper) fig.cj = 0.05, fig.ck = 0.01;
            };
            Outcome one = plotWith(1, setup);
            Outcome many = plotWith(kThreads, setup);
            EXPECT_EQ(many.reason, kParallelOk) << serialReasonName(many.reason);
            EXPECT_TRUE(one.pic == many.pic);
            expectSameFigure(one.after, many.after);
        }
}

// Random figures over the fields that choose the scan, plane, loop, map and colouring.
TEST(ParallelRandom, SameAsOneThread) {
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    static const char* const formulas[] = {
        "p0; z^2+c", "p1; cz(1-z)", "p2; c(z-1/z)", "p3; cz^2-1", "p4; c^2/(c+z^2)",
        "p5; z^3+c", "p6; ((z^2+c-1)/(2z+c-2))^2", "p7; z^2+j+kzn", "p8; z^2-1+jx", "p9; fn(z)-cfn(z)"};
    int parallel = 0;
    for (int n = 0; n < 40; n++) {
        std::mt19937::result_type seed = rng();
        auto setup = [seed, &pick, &real, &rng] {
            rng.seed(seed);
            formula(formulas[pick(0, 9)]);
            fig.julia = pick(10, 13);
            fig.fastflag = pick(0, 1);
            fig.solidflag = pick(0, 2);
            fig.symmetry = pick(0, 3);
            fig.limitflag = pick(0, 8);
            fig.levelflag = pick(0, 3);
            fig.colorflag = pick(0, 6);
            fig.preflag = pick(0, 1) * pick(0, 4);
            fig.filter = pick(0, 1) * pick(0, 20);
            fig.iterations = pick(1, 120);
            fig.zlimit = pick(2, 30);
            fig.fn1 = pick(0, 42), fig.fn2 = pick(0, 42);
            fig.cr = real(-1, 1), fig.ci = real(-1, 1), fig.cx = real(-0.5, 0.5), fig.cy = real(-0.5, 0.5);
            double x = real(-2, 1), y = real(-1.2, 1.2), w = real(0.05, 3);
            setRegion(x - w / 2, x + w / 2, y - w * 0.375, y + w * 0.375);
            fig.rotation = pick(0, 1) * pick(-90, 90);
            fig.rsteps = pick(40, 200), fig.isteps = pick(30, 150);
        };
        SCOPED_TRACE(testing::Message() << "random figure " << n);
        Outcome one = plotWith(1, setup);
        Outcome many = plotWith(kThreads, setup);
        if (many.reason == kParallelOk) parallel++;
        EXPECT_TRUE(one.pic == many.pic);
        expectSameFigure(one.after, many.after);
    }
    EXPECT_GE(parallel, 30);   // filter 18 and the count-only loops are the exceptions
}

// A band of the picture: the scans skip the blocks and rectangles outside it, and the
// tesseral rectangle the figure keeps is the last one traced inside it.
TEST(ParallelBand, SameBytesAndFigureAsOneThread) {
    for (int solid : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "solidflag " << solid);
        Outcome o[2];
        for (int k = 0; k < 2; k++) {
            defaultPlotFigure();
            fig.rsteps = 320, fig.isteps = 240, fig.solidflag = solid, fig.iterations = 200;
            setThreadCount(k ? kThreads : 1);
            PlotHarness h;
            PlotTarget t{h.pic.data(), kPicW, kPicH};
            t.bandtop = 170, t.bandrows = 45;   // plot rows 50 to 94
            EXPECT_EQ(plotLive(t, h.settings()), 1);
            o[k] = {h.pic, fig, lastSerialReason()};
            setThreadCount(1);
        }
        EXPECT_EQ(o[1].reason, kParallelOk) << serialReasonName(o[1].reason);
        EXPECT_TRUE(o[0].pic == o[1].pic);
        expectSameFigure(o[0].after, o[1].after);
    }
}

// The figure korvo-render plots at a picture of w x h: the start-up region over the whole
// picture, with the given scan and symmetry. A band is rows [top, top + rows); its bytes go
// into the whole picture `pic` (rows bottom-up), which starts unwritten.
int plotSized(int w, int h, int solid, int symmetry, int threads, int top, int rows, std::vector<uint8_t>& pic) {
    defaultPlotFigure();
    fig.rsteps = w, fig.isteps = h, fig.solidflag = solid, fig.symmetry = symmetry, fig.iterations = 40;
    setThreadCount(threads);
    std::vector<uint8_t> band(size_t(w) * size_t(rows), kUnwritten);
    PlotTarget t{band.data(), w, h, w, top, rows};
    EXPECT_EQ(plotLive(t, PlotSettings{}), 1);
    EXPECT_EQ(fig.continueflag, 0);
    for (int y = top; y < top + rows; y++)
        std::memcpy(&pic[size_t(h - 1 - y) * size_t(w)], &band[size_t(top + rows - 1 - y) * size_t(w)], size_t(w));
    setThreadCount(1);
    return lastSerialReason();
}

// Pictures that are not whole blocks wide or high: every scan plots every pixel, on one
// thread and on many, and bands of 7 rows give the whole picture.
TEST(EdgeBlocks, EveryPixelOfAnySizeIsPlotted) {
    struct Size {
        int w, h;
        bool bands;
    } sizes[] = {{7000, 5250, false}, {7001, 5250, false}, {6401, 4800, false}, {103, 77, true}, {97, 72, true},
                 {650, 487, true}};
    for (const Size& z : sizes)
        for (int solid : {0, 1, 2})
            for (int symmetry : {0, 3}) {
                if (!z.bands && (symmetry || solid != 1)) continue;   // the large ones: solid guessing
                SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " solidflag " << solid << " symmetry " << symmetry);
                const size_t n = size_t(z.w) * size_t(z.h);
                std::vector<uint8_t> one(n, kUnwritten), many(n, kUnwritten);
                plotSized(z.w, z.h, solid, symmetry, 1, 0, z.h, one);
                EXPECT_EQ(std::count(one.begin(), one.end(), kUnwritten), 0);
                const int reason = plotSized(z.w, z.h, solid, symmetry, kThreads, 0, z.h, many);
                EXPECT_EQ(reason, solid == 1 && symmetry ? kSerialMirrorEdge : kParallelOk) << serialReasonName(reason);
                EXPECT_TRUE(one == many);
                if (!z.bands) continue;
                for (int threads : {1, kThreads}) {
                    std::vector<uint8_t> banded(n, kUnwritten);
                    for (int top = 0; top < z.h; top += 7) plotSized(z.w, z.h, solid, symmetry, threads, top, std::min(7, z.h - top), banded);
                    EXPECT_TRUE(one == banded) << threads << " threads";
                }
            }
}

TEST(ParallelRules, FiguresWhoseBytesDependOnPixelOrderRunOnOneThread) {
    struct Rule {
        std::function<void()> setup;
        int reason;
    } rules[] = {
        {[] { fig.julia = 0; }, kSerialPlane},
        {[] { fig.penmode = 2; }, kSerialPenMode},
        {[] { fig.filter = 18; }, kSerialFilter18},
        {[] { fig.fastflag = 0; fig.defaultflag = 1; }, kSerialDefaultFunction},
        {[] { fig.code1 = 7; fig.fastflag = 0; }, kSerialRepeat},
        {[] { fig.quarterflag = 1; }, kSerialQuarter},
        {[] { fparmed.store(kFpDivide); }, kSerialArming},
        {[] { fig.fastflag = 2; formula("p5; z^3+c"); }, kSerialNoLoop},
        {[] { fig.solidflag = 1; fig.code1 = 4; }, kSerialPixelResume},
        {[] { fig.rsteps = 1; }, kSerialTooSmall},
        {[] { fig.solidflag = 1; fig.rsteps = 16; fig.isteps = 12; }, kSerialTooSmall},
        {[] { fig.continueflag = 1; fig.contcol = 170; fig.contbufcol = 400; }, kSerialTooSmall},
    };
    for (const Rule& r : rules) {
        Outcome one = plotWith(1, r.setup);
        Outcome many = plotWith(kThreads, r.setup);
        EXPECT_EQ(many.reason, r.reason) << serialReasonName(many.reason);
        EXPECT_TRUE(one.pic == many.pic);
        expectSameFigure(one.after, many.after);
    }
    fpArmFull();
}

// A plot heavy enough that the first pump (a few milliseconds in) stops it. The first
// continues stop again at their first pump, the last one runs to the end; the result must be
// the picture of one uninterrupted plot. A continued tesseral plot runs on one thread, pumping before every
// pixel, so it is stopped after many pixels instead.
TEST(ParallelStop, StopAndContinueGivesTheUninterruptedPicture) {
    struct StopCase {
        const char* name;
        int solidflag;
        int symmetry;
        bool inside = false;   // all inside the set: the stop comes while the first borders are traced
    } cases[] = {{"line", 0, 0}, {"line_sym", 0, 3}, {"solid", 1, 0}, {"solid_sym", 1, 2},
                 {"tesseral", 2, 0}, {"tesseral_inside", 2, 0, true}};
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto setup = [&] {
            defaultPlotFigure();
            fig.rsteps = 320, fig.isteps = 240;
            fig.solidflag = c.solidflag, fig.symmetry = c.symmetry, fig.outlinecolor = -1;
            fig.iterations = c.inside ? 100000 : 20000;
            if (c.inside)
                setRegion(-0.5, 0.1, -0.3, 0.3);
            else if (c.solidflag == 2)
                setRegion(-0.80, -0.70, 0.05, 0.125);   // fine boundary: little to fill
            else
                setRegion(-1.0, 0.3, -0.49, 0.49);      // mostly inside: every part is slow
        };
        setup();
        setThreadCount(kThreads);
        PlotHarness whole;
        ASSERT_EQ(whole.run(), 1);
        EXPECT_EQ(fig.continueflag, 0);
        Figure done = fig;

        setup();
        setThreadCount(kThreads);
        PlotHarness h;
        int runs = 0;
        do {
            h.stop = 0;
            h.pumps = 0;
            h.stopAt = runs >= 3 ? -1 : c.solidflag == 2 && runs > 0 ? 10000 : 1;
            ASSERT_EQ(h.run(), 1);
            runs++;
        } while (fig.continueflag && runs < 10);
        EXPECT_GE(runs, 2);
        EXPECT_EQ(fig.continueflag, 0);
        EXPECT_TRUE(h.pic == whole.pic);
        EXPECT_EQ(fig.contcol, done.contcol);
        setThreadCount(1);
    }
}

TEST(ParallelStop, StoppedLineScanResumesAtAColumnBoundaryWithANarrowFront) {
    defaultPlotFigure();
    fig.rsteps = 640, fig.isteps = 480, fig.iterations = 20000;
    setRegion(-1.9, 0.6, -1.2, 1.2);
    setThreadCount(kThreads);
    PlotHarness h;
    h.stopAt = 3;   // a few pumps in: a few hundred tiles done
    ASSERT_EQ(h.run(), 1);
    ASSERT_EQ(fig.continueflag, 1);
    const int col = static_cast<int>(fig.contcol);
    EXPECT_EQ(fig.contbufcol, (kPicW - 640) / 2 + col);
    // Columns before the resume column are complete, so Continue may start there, and the
    // work went on in column order: only the few tiles each thread held when it stopped
    // leave columns partly done (a thread kept off the processor may hold its own a while
    // longer, while the others complete later columns).
    for (int x = 0; x < col; x++)
        for (int y = 0; y < 480; y++) ASSERT_NE(h.at(x, y), kUnwritten) << x << "," << y;
    int partly = 0, last = -1;
    for (int x = col; x < 640; x++) {
        int written = 0;
        for (int y = 0; y < 480; y++) written += h.at(x, y) != kUnwritten;
        if (written > 0) last = x;
        if (written > 0 && written < 480) partly++;
    }
    // At most the tiles the threads held (the current one and the few their streams ran
    // ahead into, about four each) and the columns by which a band may run ahead of the one
    // furthest behind before its thread looks again (two, plus three claims of two columns).
    EXPECT_LE(partly, 4 * kThreads + 8);
    EXPECT_LT(last, 639);   // stopped early: the test says something
    setThreadCount(1);
}

TEST(ThreadPool, RunsEveryJobOnceStopsOnRequestAndNests) {
    ThreadPool pool(4);
    for (int count : {0, 1, 3, 1000}) {
        std::vector<std::atomic<int>> hits(count);
        EXPECT_EQ(pool.run(count, [&](int i) { hits[i]++; }), count);
        for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
    // A run pumps before its workers start: a stop that came before it starts none of its
    // jobs, however fast they would end.
    int early = 0;
    std::atomic<int> ran{0};
    EXPECT_EQ(pool.run(64, [&](int) { ran++; }, [&] { return ++early > 0; }, 1000), 0);
    EXPECT_EQ(early, 1);
    EXPECT_EQ(ran.load(), 0);
    // A stop from the pump: the jobs started are a prefix, each run once.
    std::vector<std::atomic<int>> hits(100000);
    int pumps = 0;
    int started = pool.run(static_cast<int>(hits.size()), [&](int i) {
        hits[i]++;
        volatile double x = 0;
        for (int k = 0; k < 2000; k++) x = x + k;
    }, [&] { return ++pumps >= 2; }, 1);
    EXPECT_LT(started, static_cast<int>(hits.size()));
    for (size_t i = 0; i < hits.size(); i++) ASSERT_EQ(hits[i].load(), i < static_cast<size_t>(started) ? 1 : 0);
    // A run started by the pump of a run: the outer jobs wait for it, so the pump comes
    // while they run however slow the machine is.
    int inner = 0;
    bool nested = false;
    std::atomic<bool> innerDone{false};
    pool.run(8, [&](int) {
        while (!innerDone.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, [&] {
        if (!nested) {
            nested = true;
            inner = pool.run(5, [](int) {});
            innerDone = true;
        }
        return false;
    }, 1);
    EXPECT_EQ(inner, 5);
}

// ---- Vector kernels against the plain loop ------------------------------------------------

struct Plain {
    double zx, zy, xsq, ysq, mapval;
    int count, fp;
};

// The inline loop of pixel evaluation, written out plainly, with the exceptions it raises.
Plain plainLoop(const KernelPixel& q, int iterations, double bailout) {
    feclearexcept(FE_ALL_EXCEPT);
    Plain r{q.zx, q.zy, 0, 0, 0, 0, 0};
    r.xsq = r.zx * r.zx;
    r.ysq = r.zy * r.zy;
    for (r.count = 0; r.count < iterations; r.count++) {
        double t = r.xsq - r.ysq + q.pcr;
        double p = r.zx * r.zy;
        r.zy = p + q.pci + p;
        r.zx = t;
        r.xsq = r.zx * r.zx;
        r.ysq = r.zy * r.zy;
        r.mapval = r.xsq + r.ysq;
        if (r.mapval > bailout) break;
    }
    r.fp = (fetestexcept(FE_DIVBYZERO) ? kFpDivide : 0) | (fetestexcept(FE_OVERFLOW) ? kFpOverflow : 0) |
           (fetestexcept(FE_UNDERFLOW) ? kFpUnderflow : 0);
    feclearexcept(FE_ALL_EXCEPT);
    return r;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectPlain(const std::vector<KernelPixel>& px, const std::vector<KernelResult>& res,
                 int iterations, double bailout) {
    int bad = 0;
    for (size_t i = 0; i < px.size() && bad < 5; i++) {
        Plain w = plainLoop(px[i], iterations, bailout);
        const KernelResult& k = res[i];
        if (k.count != w.count || k.fpflags != w.fp || !same(k.zx, w.zx) || !same(k.zy, w.zy) ||
            !same(k.xsq, w.xsq) || !same(k.ysq, w.ysq) || !same(k.mapval, w.mapval)) {
            ADD_FAILURE() << "pixel " << i << " (" << px[i].zx << ", " << px[i].zy << ", "
                          << px[i].pcr << ", " << px[i].pci << "): count " << k.count << " vs "
                          << w.count << ", fp " << k.fpflags << " vs " << w.fp;
            bad++;
        }
    }
}

std::vector<KernelPixel> kernelPixels() {
    std::vector<KernelPixel> v;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A grid over the set: inside, outside and along the boundary.
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 48; j++) v.push_back({0, 0, -2.5 + i * 3.5 / 64, -1.3125 + j * 2.625 / 48});
    // Deep near the boundary, Julia starts, extremes of range.
    for (int i = 0; i < 200; i++) v.push_back({0, 0, -0.743643887037151 + i * 1e-7, 0.13182590420533});
    for (int i = 0; i < 100; i++) v.push_back({-1.5 + i * 0.03, 0.2, -0.75, 0.11});
    const KernelPixel odd[] = {
        {0, 0, 1e300, 1e300},   {0, 0, -1e200, 3},   {1e154, 1e154, 0, 0}, {1e-200, 1e-200, 0, 0},
        {1e-160, 0, 1e-310, 0}, {0, 0, 4.9e-324, 0}, {inf, 0, 0, 0},       {0, 0, nan, 0},
        {nan, nan, nan, nan},   {0, 0, -inf, 0},     {-0.0, -0.0, -0.0, -0.0}, {0, 0, 0.25, 0},
        {0, 0, -2, 0},          {0, 0, 2, 2},        {3, -3, 0, 0},        {1e-170, 1e-170, 1e-300, -1e-300},
    };
    for (const KernelPixel& q : odd) v.push_back(q);
    return v;
}

TEST(Kernel, EveryKindMatchesThePlainLoopBitForBit) {
    const std::vector<KernelPixel> px = kernelPixels();
    struct Setting {
        int iterations;
        double bailout;
    } settings[] = {{0, 16}, {1, 16}, {7, 4}, {150, 16}, {1000, 16}, {300, 1e300}, {100, 0.5},
                    {100, 2.0}, {50, std::numeric_limits<double>::infinity()}};
    for (int kind = 0; kind < kKernelKinds; kind++) {
        if (!kernelSupported(kind)) continue;
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << kernelName(kind) << " iterations " << s.iterations
                                            << " bailout " << s.bailout);
            std::vector<KernelResult> res(px.size());
            feclearexcept(FE_ALL_EXCEPT);
            feraiseexcept(FE_INEXACT);
            runKernel(kind, px.data(), res.data(), static_cast<int>(px.size()), s.iterations, s.bailout);
            EXPECT_TRUE(fetestexcept(FE_INEXACT));   // the caller's flags are kept
            EXPECT_FALSE(fetestexcept(FE_OVERFLOW | FE_UNDERFLOW | FE_DIVBYZERO));
            expectPlain(px, res, s.iterations, s.bailout);
        }
    }
}

// A stream takes its pixels in pieces of every size and hands out each result when asked,
// with the caller's own exception flags pending, while later pixels are still in flight and
// earlier ones are dropped: the results are the plain loop's all the same.
TEST(Kernel, StreamResultsAsPixelsArriveMatchThePlainLoop) {
    const std::vector<KernelPixel> px = kernelPixels();
    for (int kind = 0; kind < kKernelKinds; kind++) {
        if (!kernelSupported(kind)) continue;
        for (auto [iterations, bailout] : {std::pair{1000, 16.0}, {100, 2.0}, {300, 1e300}}) {
            SCOPED_TRACE(testing::Message() << kernelName(kind) << " iterations " << iterations
                                            << " bailout " << bailout);
            KernelStream st;
            st.reset(kind, iterations, bailout);
            std::vector<KernelResult> res(px.size());
            const int pieces[] = {1, 7, 50, 300, 3};
            size_t pushed = 0, asked = 0, dropped = 0;
            for (int p = 0; pushed < px.size(); p++) {
                for (int k = 0; k < pieces[p % 5] && pushed < px.size(); k++) st.push(px[pushed++]);
                // Ask for all but the last few pushed, the caller's overflow flag raised.
                const size_t upTo = pushed == px.size() ? pushed : pushed - pushed / 8;
                for (; asked < upTo; asked++) {
                    feclearexcept(FE_ALL_EXCEPT);
                    feraiseexcept(FE_OVERFLOW);
                    res[asked] = st.result(static_cast<int>(asked - dropped));
                    ASSERT_TRUE(fetestexcept(FE_OVERFLOW));
                    ASSERT_FALSE(fetestexcept(FE_UNDERFLOW | FE_DIVBYZERO));
                }
                if (p % 3 == 2) {
                    st.drop(static_cast<int>(asked - dropped));
                    dropped = asked;
                }
            }
            feclearexcept(FE_ALL_EXCEPT);
            expectPlain(px, res, iterations, bailout);
        }
    }
}

// The plot with the kernel and with the plain loop: the same picture on one and on many
// threads, for each scan; also for views whose pixels partly fault (overflow of huge
// coordinates, underflow of tiny ones, overflow in the mapping alone), where the pixels
// after a lost one must not inherit its flags.
TEST(Kernel, PlotsWithAndWithoutTheKernelAgree) {
    struct View {
        const char* name;
        double rmin, rmax, imin, imax;
        double ci = 0;   // with plane type 12: z starts at c + i ci
    } views[] = {
        {"zoom", -0.7436 - 0.01, -0.7436 + 0.01, 0.1318 - 0.0075, 0.1318 + 0.0075},
        {"huge", -3e154, 3e154, -2.25e154, 2.25e154},
        {"tiny", -1e-160, 1e-160, -0.75e-160, 0.75e-160},
        {"mapping overflow", -0.8e308, 0.8e308, -0.6e308, 0.6e308, -1.5e308},
    };
    for (const View& v : views)
        for (int solid : {0, 1, 2})
            for (int threads : {1, kThreads}) {
                SCOPED_TRACE(testing::Message() << v.name << " solidflag " << solid << " threads " << threads);
                auto setup = [&] {
                    fig.solidflag = solid;
                    fig.iterations = 500;
                    setRegion(v.rmin, v.rmax, v.imin, v.imax);
                    if (v.ci != 0) fig.julia = 12, fig.ci = v.ci;
                };
                setPlotKernel(kKernelScalar);
                long trapsBefore = fptraps.load();
                Outcome plain = plotWith(threads, setup);
                long plainTraps = fptraps.load() - trapsBefore;
                setPlotKernel(-1);
                Outcome fast = plotWith(threads, setup);
                EXPECT_TRUE(plain.pic == fast.pic);
                expectSameFigure(plain.after, fast.after);
                if (v.name[0] != 'z') {
                    EXPECT_GT(plainTraps, 0);   // the view does fault
                }
            }
}

// The General and Fast loops of p0 to p8 on the formula lanes against the one-pixel loop
// (the scalar kernel kind runs no lanes): the same picture and figure, on one thread and on
// many, for each scan, with the colourings that read what the loop leaves (the final z, the
// Map value, the smallest level value and its iteration, the count's parity), hypercomplex
// mode with and without Pick's slice, Renormalize, every plane type, and views whose pixels
// fault.
TEST(FormulaLanes, PlotsMatchTheOnePixelLoop) {
    struct LaneCase {
        std::string name;
        std::function<void()> setup;
    };
    std::vector<LaneCase> cases = {
        {"p0 levels", [] { fig.fastflag = 0, fig.levelflag = 2, fig.colorflag = 6; }},
        {"p0 hyper slice", [] { fig.fastflag = 0, fig.cj = 0.1, fig.hk = 0.2, fig.sliceflag = 1; }},
        {"p1 biomorph", [] {
             formula("p1; cz(1-z)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 1.121903, fig.ci = -0.485696;
             fig.bioflag = 1, fig.biomorph = 200, fig.zlimit = 10, fig.iterations = 120;
             setRegion(-0.5, 1.5, -0.8, 0.8);
         }},
        {"p1 hyper", [] {
             formula("p1; cz(1-z)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 1.121903, fig.ci = -0.485696;
             fig.hj = fig.hk = 0.05, fig.cj = fig.ck = 0.01, fig.phflag = 1, fig.zlimit = 10;
             setRegion(-0.5, 1.5, -0.8, 0.8);
         }},
        {"p3 tower potential", [] {
             formula("p3; cz^2-1");
             fig.fastflag = 0, fig.julia = 13, fig.cr = 0.024141, fig.ci = 0.793073;
             fig.cx = -0.009656, fig.cy = -0.317229, fig.levelflag = 1, fig.colorflag = 1;
             fig.qfactor = 100, fig.gradflag = 1, fig.zlimit = 10;
             setRegion(-1.8, 1.8, -1.5, 1.2);
         }},
        {"p3 hyper decomposition", [] {
             formula("p3; cz^2-1");
             fig.fastflag = 0, fig.julia = 12, fig.cj = 0.02, fig.ck = -0.03, fig.preflag = 2;
             fig.decompangle = 30;
             setRegion(-2, 2, -1.5, 1.5);
         }},
        {"p5 even only", [] {
             formula("p5; z^3+c");
             fig.fastflag = 0, fig.evenonly = 1, fig.epflag = 1, fig.levelflag = 3;
             setRegion(-1.5, 1.5, -1.2, 1.2);
         }},
        {"p5 hyper", [] {
             formula("p5; z^3+c");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 0.457018, fig.ci = -0.535875;
             fig.hj = fig.hk = 0.3, fig.cj = fig.ck = 0.01, fig.phflag = 1, fig.zlimit = 64;
             setRegion(-1.5, 1.3, -0.5, 1.2);
         }},
        {"p7 phoenix", [] {
             formula("p7; z^2+j+kzn");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limit = 0.5;
             setRegion(-1.6, 1.6, -1.2, 1.2);
         }},
        {"p7 cube", [] {
             formula("p7; z^2+j+kzn");
             fig.fastflag = 0, fig.limit = 3.5, fig.levelflag = 2;
             setRegion(-1.6, 1.6, -1.2, 1.2);
         }},
        {"p7 negative cube", [] {
             formula("p7; z^2+j+kzn");
             fig.fastflag = 0, fig.limit = -3;
             setRegion(-1.6, 1.6, -1.2, 1.2);
         }},
        {"p7 hyper", [] {
             formula("p7; z^2+j+kzn");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limit = 1;
             fig.hj = fig.hk = 0.25, fig.cj = fig.ck = 0.01, fig.phflag = 1;
             setRegion(0.46, 1.09, -0.44, 0.03);
         }},
        {"p0 hyper real map", [] {   // as the p0 example: Z-Real, potential
             fig.fastflag = 0, fig.julia = 11, fig.cr = -0.758688, fig.ci = -0.107818;
             fig.hj = fig.hk = 0.35, fig.cj = fig.ck = 0.01, fig.phflag = 1, fig.limitflag = 3;
             fig.colorflag = 1, fig.qfactor = 65, fig.gradflag = 1, fig.iterations = 200;
             setRegion(-0.45, 0.72, -0.07, 0.81);
         }},
        {"p7 hyper imaginary map", [] {   // as the p7 example
             formula("p7; z^2+j+kzn");
             fig.fastflag = 0, fig.julia = 11, fig.cr = 0.56667, fig.ci = -0.5, fig.limitflag = 4;
             fig.hj = fig.hk = 0.25, fig.cj = fig.ck = 0.01, fig.phflag = 1, fig.cutoff = 0.5;
             fig.colorflag = 1, fig.qfactor = 13, fig.iterations = 128, fig.zlimit = 20;
             setRegion(0.46, 1.09, -0.44, 0.03);
         }},
        {"p1 fast", [] {
             formula("p1; cz(1-z)");
             fig.fastflag = 1, fig.julia = 11, fig.cr = 1.121903, fig.ci = -0.485696, fig.zlimit = 10;
             setRegion(-0.5, 1.5, -0.8, 0.8);
         }},
        {"p5 fast biomorph", [] {
             formula("p5; z^3+c");
             fig.fastflag = 4, fig.julia = 11, fig.bioflag = 1, fig.biomorph = 100;
             fig.cr = 0.4, fig.ci = 0.1, fig.zlimit = 10;
             setRegion(-2, 2, -1.5, 1.5);
         }},
        {"p3 fast hyper", [] {
             formula("p3; cz^2-1");
             fig.fastflag = 1, fig.cj = 0.05, fig.hj = 0.1, fig.levelflag = 1;
             setRegion(-2, 2, -1.5, 1.5);
         }},
        {"p8 whole", [] {
             formula("p8; (x^2-y^2-1,2xy) when x>0; else (x^2-y^2-1+jx,2xy+kx)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = -0.711107, fig.ci = -0.260376;
             setRegion(-2, 2, -1.5, 1.5);
         }},
        {"p8 hyper", [] {
             formula("p8; (x^2-y^2-1,2xy) when x>0; else (x^2-y^2-1+jx,2xy+kx)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = -0.711107, fig.ci = -0.260376;
             fig.hj = fig.hk = 0.05, fig.cj = fig.ck = 0.01, fig.arglimit = 0.1;
             setRegion(-2, 2, -1.5, 1.5);
         }},
        {"p2 as its example", [] {   // levels, potential, decomposition
             formula("p2; c(z-1/z)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = -0.29645, fig.ci = -0.46624;
             fig.iterations = 80, fig.zlimit = 2, fig.levelflag = 2, fig.colorflag = 3;
             fig.preflag = 1, fig.decompangle = 80, fig.qfactor = 80;
             setRegion(-4, 4, -3, 3);
         }},
        {"p4 hyper abort rule", [] {
             formula("p4; c^2/(c+z^2)");
             fig.fastflag = 0, fig.julia = 11, fig.cr = -1.617021, fig.ci = 0.646919;
             fig.code1 = 6, fig.bioflag = 1, fig.zlimit = 4, fig.multflag = 3;
             fig.hj = fig.hk = 0.2, fig.cj = -0.05;
             setRegion(-1.6, 1.65, -1.2, 1.23);
         }},
        {"p6 hyper Renormalize as its example", [] {
             formula("p6; ((z^2+c-1)/(2z+c-2))^2");
             fig.fastflag = 0, fig.julia = 10, fig.qflag = 1, fig.iterations = 150, fig.zlimit = 50;
             setText(fig.z3, "2n");
             fig.hj = fig.hk = 0.318309, fig.cj = fig.ck = 0.01;
             setRegion(0.450285, 0.561342, 1.041741, 1.125034);
         }},
        {"p6 Renormalize levels", [] {   // convergence colours, the smallest level value
             formula("p6; ((z^2+c-1)/(2z+c-2))^2");
             fig.fastflag = 0, fig.julia = 11, fig.qflag = 1, fig.levelflag = 2, fig.zlimit = 20;
             fig.cr = 0.2, fig.ci = 0.4;
             setText(fig.z3, "3");
             setRegion(-1.5, 2.5, -1.5, 1.5);
         }},
        {"p0 hyper switch", [] {   // the projection turns H
             fig.fastflag = 0, fig.switchflag = 2, fig.hj = 0.1, fig.cj = 0.05;
         }},
        {"p1 huge", [] {
             formula("p1; cz(1-z)");
             fig.fastflag = 0;
             setRegion(-3e100, 3e100, -2e100, 2e100);
         }},
        {"p5 tiny", [] {
             formula("p5; z^3+c");
             fig.fastflag = 0, fig.julia = 12, fig.ci = 1e-170;
             setRegion(-1e-120, 1e-120, -1e-120, 1e-120);
         }},
    };
    // Every Map test, with orbits that run off the float range on one side.
    for (int map : {0, 1, 3, 4, 5, 6, 7, 8, 11})
        cases.push_back({"p3 map " + std::to_string(map), [map] {
                             formula("p3; cz^2-1");
                             fig.fastflag = 0, fig.limitflag = map, fig.levelflag = 2;
                             fig.iterations = 300;
                             setRegion(-3, 3, -2.25, 2.25);
                         }});
    for (const LaneCase& c : cases)
        for (int solid : {0, 1, 2})
            for (int threads : {1, kThreads}) {
                SCOPED_TRACE(testing::Message() << c.name << " solidflag " << solid << " threads " << threads);
                auto setup = [&] {
                    c.setup();
                    fig.solidflag = solid;
                    fig.outlinecolor = -1;
                };
                setPlotKernel(kKernelScalar);
                Outcome plain = plotWith(threads, setup);
                setPlotKernel(-1);
                Outcome lanes = plotWith(threads, setup);
                EXPECT_TRUE(plain.pic == lanes.pic);
                expectSameFigure(plain.after, lanes.after);
            }
}

}  // namespace

// The engine keeps no state between plots: two figures plotted at once from two threads
// (one on a pool of its own, one on its calling thread) give the bytes and the changes each
// gives alone.
TEST(ConcurrentPlots, TwoFiguresAtOnceEqualEachAlone) {
    struct Plotted {
        std::vector<uint8_t> pic;
        PlotResult res;
    };
    auto figureA = [] {
        defaultPlotFigure();
        fig.rsteps = 320, fig.isteps = 240, fig.iterations = 3000, fig.solidflag = 1;
        setRegion(-1.0, 0.3, -0.49, 0.49);
        return fig;
    };
    auto figureB = [] {
        defaultPlotFigure();
        fig.rsteps = 320, fig.isteps = 240, fig.iterations = 500, fig.rotation = 30;
        setText(fig.z, "p5");
        fig.fastflag = 0;
        return fig;
    };
    const Figure a = figureA(), b = figureB();
    ThreadPool pool(kThreads);
    auto plot = [](const Figure& f, ThreadPool* pool) {
        Plotted out;
        out.pic.assign(kPicW * kPicH, 0);
        PlotSettings s;
        s.pool = pool;
        out.res = runPlot(f, {out.pic.data(), kPicW, kPicH}, s);
        return out;
    };
    const Plotted aloneA = plot(a, &pool), aloneB = plot(b, nullptr);
    for (int round = 0; round < 3; round++) {
        Plotted togetherA, togetherB;
        std::thread other([&] { togetherB = plot(b, nullptr); });
        togetherA = plot(a, &pool);
        other.join();
        EXPECT_TRUE(togetherA.pic == aloneA.pic);
        EXPECT_TRUE(togetherB.pic == aloneB.pic);
        for (const auto& [f, x, y] : {std::tuple{a, togetherA.res, aloneA.res}, std::tuple{b, togetherB.res, aloneB.res}}) {
            Figure fx = f, fy = f;
            storePlotResult(fx, x);
            storePlotResult(fy, y);
            EXPECT_EQ(std::memcmp(&fx, &fy, sizeof fx), 0);
            EXPECT_EQ(x.serialReason, y.serialReason);
        }
    }
}

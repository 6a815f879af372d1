// Deep plots through the plot driver: pictures from the deep counts, the same for every
// thread count and scan, doubles kept wherever they resolve the view, the stop during the
// reference orbit, rotation and the options a deep plot leaves out.
#include <set>

#include "../deep/views.h"
#include "deep/deep.h"
#include "plot_harness.h"

namespace {
constexpr int kW = 64, kH = 48;

void deepFigure(const char* re, const char* im, const char* width, int iterations) {
    defaultPlotFigure();
    fig.rsteps = kW;
    fig.isteps = kH;
    fig.iterations = iterations;
    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion(re, im, width, kW, kH, r));
    deepSetFigureRegion(fig, r);
}

struct Shot {
    PlotResult res;
    std::vector<uint8_t> pic = std::vector<uint8_t>(kPicW * kPicH, kUnwritten);
    uint8_t at(int x, int y) const { return pic[static_cast<size_t>(kPicH - 1 - y) * kPicW + x]; }
};

Shot plot(const Figure& f) {
    Shot s;
    PlotSettings set;
    set.pool = testPool();
    set.palcolors = palcolors;
    s.res = runPlot(f, PlotTarget{s.pic.data(), kPicW, kPicH}, set);
    return s;
}

// The picture the deep counts give with escape colouring and a modulus palette.
TEST(DeepPlot, PicturesAreTheDeepCountsInColour) {
    deepFigure(kMini300Re, kMini300Im, "1e-300", 20000);
    Shot s = plot(fig);
    ASSERT_EQ(s.res.ran, 1);
    EXPECT_EQ(s.res.deepran, 1);
    EXPECT_EQ(s.res.faults, 0) << "the deep arithmetic's underflows belong to no pixel";
    EXPECT_EQ(s.res.deepignored, 0u);

    DeepView v;
    deepViewGrid(*fig.deep, kW, kH, false, v);
    v.iterations = fig.iterations;
    v.test.bailout = double(fig.zlimit) * fig.zlimit;   // Abs(Z)
    const int crange = fig.endcolor - fig.startcolor, base = 10 + fig.startcolor;
    DeepPlanPtr plan = deepPrepare(v, {}, {});
    ASSERT_TRUE(plan);
    const int x0 = (kPicW - kW) / 2, y0 = (kPicH - kH) / 2;
    std::set<int> values;
    int wrong = 0;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            int64_t n = deepPixel(*plan, x, y).count;
            int colour = n < v.iterations ? static_cast<int>(n % crange) : crange;
            wrong += s.at(x0 + x, y0 + y) != base + colour;
            values.insert(s.at(x0 + x, y0 + y));
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(values.size(), 100u) << "a picture with detail, not blocks";
}

TEST(DeepPlot, SamePictureForEveryThreadCount) {
    deepFigure(kSpiral60Re, kSpiral60Im, "1e-60", 2000);
    for (int solid : {0, 1, 2}) {
        fig.solidflag = solid;
        setThreadCount(1);
        Shot one = plot(fig);
        setThreadCount(8);
        Shot many = plot(fig);
        setThreadCount(1);
        EXPECT_EQ(one.pic, many.pic) << "scan " << solid;
        EXPECT_EQ(many.res.serialReason, 0) << "scan " << solid;
    }
}

// Views doubles resolve plot in doubles; past their reach the plot goes deep by itself and
// the figure gains its region.
TEST(DeepPlot, DoublesTakeOverOnlyPastTheirReach) {
    defaultPlotFigure();
    fig.rsteps = kPicW;
    fig.isteps = kH;
    // Beside the spiral of the deep tests.
    const double re = -1.0200461822593852, im = 0.3674840351832474;
    for (double width : {4.0, 1e-6, 1e-9}) {
        setRegion(re - width / 2, re + width / 2, im - width * 0.0375, im + width * 0.0375);
        Shot s = plot(fig);
        EXPECT_EQ(s.res.deepran, 0) << width;
        EXPECT_EQ(s.res.deep, nullptr);
    }
    // 1e-15 wide: doubles plot a few blocks of colour here.
    fig.iterations = 3000;
    setRegion(re - 0.5e-15, re + 0.5e-15, im - 0.0375e-15, im + 0.0375e-15);
    Shot s = plot(fig);
    EXPECT_EQ(s.res.deepran, 1);
    ASSERT_NE(s.res.deep, nullptr);
    Figure after = fig;
    storePlotResult(after, s.res);
    EXPECT_EQ(deepRegionOf(after), s.res.deep);
    std::set<uint8_t> values(s.pic.begin(), s.pic.end());
    EXPECT_GT(values.size(), 30u);
}

TEST(DeepPlot, StopDuringTheReferenceOrbit) {
    deepFigure(kMini300Re, kMini300Im, "1e-300", 200000);
    PlotHarness h;
    h.onReference = [&h](double f) {
        if (f > 0.2) h.stop = 1;
    };
    const PlotResult r = runPlot(fig, PlotTarget{h.pic.data(), kPicW, kPicH}, h.settings());
    EXPECT_EQ(r.ran, 1);
    EXPECT_EQ(r.continueflag, 1);
    for (uint8_t b : h.pic) ASSERT_EQ(b, kUnwritten);
    EXPECT_GT(h.pumps, 0) << "the reference orbit pumps messages";
}

// A turned deep figure plots as its turned region, which the figure keeps; inversion, spin
// and part switching are left out and said so.
TEST(DeepPlot, RotationAtDepthAndOptionsLeftOut) {
    deepFigure(kSpiral60Re, kSpiral60Im, "1e-60", 2000);
    Figure turned = fig;
    turned.rotation = 30;
    Shot a = plot(turned);
    ASSERT_NE(a.res.deep, nullptr);
    EXPECT_EQ(a.res.rotation, 0);
    storePlotResult(turned, a.res);
    ASSERT_EQ(deepRegionOf(turned), a.res.deep);
    EXPECT_NE(*a.res.deep, *fig.deep);
    Shot b = plot(turned);
    EXPECT_EQ(a.pic, b.pic);
    EXPECT_NE(a.pic, plot(fig).pic);

    Figure odd = fig;
    odd.invert = 1;
    odd.spinflag = 1;
    Shot c = plot(odd);
    EXPECT_EQ(c.res.deepignored, unsigned(kDeepNoInversion | kDeepNoSpin));
    EXPECT_EQ(c.pic, plot(fig).pic);
    odd.switchflag = 1;   // part switching plots deep
    Shot d = plot(odd);
    EXPECT_EQ(d.res.deepignored, unsigned(kDeepNoInversion | kDeepNoSpin));
    EXPECT_NE(d.pic, plot(fig).pic);

    Figure other = fig;
    setText(other.z, "p2; c(z-1/z)");
    EXPECT_EQ(plot(other).res.deepignored, unsigned(kDeepUnavailable));
}

// The formulas beyond z^2+c plot deep, their pictures the deep counts, on every thread count;
// p7 leaves its exponent floored as its step does.
TEST(DeepPlot, OtherFormulasPlotTheirDeepCounts) {
    struct Case {
        const char *z, *re, *im;
        double cr, limit;
        int number, power;
        int julia = 10;
        double ci = 0, cx = 0, cy = 0;
    };
    const Case cases[] = {{"p5; z^3+c", kP5At30Re, kP5At30Im, 0, 0, 5, 2},
                          {"p1; cz(1-z)", kP1Re, kP1Im, 0.5, 0, 1, 2},
                          {"p7; z^2+j+kzn", kP7Re, kP7Im, 0, 1.5, 7, 1},
                          {"p8", kP8Re, kP8Im, 0, 0, 8, 2},
                          {"p5; z^3+c", kP5JuliaRe, kP5JuliaIm, 0.5402, 0, 5, 2, 13, 0.4952, 1e-3, -5e-4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        deepFigure(c.re, c.im, "1e-30", 3000);
        setText(fig.z, c.z);
        fig.cr = c.cr;
        fig.ci = c.ci;
        fig.cx = c.cx;
        fig.cy = c.cy;
        fig.julia = c.julia;
        fig.limit = c.limit;
        setThreadCount(1);
        Shot one = plot(fig);
        setThreadCount(8);
        Shot many = plot(fig);
        setThreadCount(1);
        ASSERT_EQ(one.res.deepran, 1);
        EXPECT_EQ(one.res.deepignored, 0u);
        EXPECT_EQ(one.pic, many.pic);
        if (c.number == 7) EXPECT_EQ(one.res.limit, 1.0);

        DeepView v;
        deepViewGrid(*fig.deep, kW, kH, false, v);
        v.iterations = fig.iterations;
        v.cr = c.cr;
        v.ci = c.ci;
        v.julia = c.julia;
        v.towerx = c.cx / kH;
        v.towery = c.cy / kH;
        v.formula = DeepFormula{c.number, c.power};
        v.test.bailout = double(fig.zlimit) * fig.zlimit;
        DeepPlanPtr plan = deepPrepare(v, {}, {});
        ASSERT_TRUE(plan);
        const int crange = fig.endcolor - fig.startcolor, base = 10 + fig.startcolor;
        const int x0 = (kPicW - kW) / 2, y0 = (kPicH - kH) / 2;
        std::set<int> values;
        int wrong = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                int64_t n = deepPixel(*plan, x, y).count;
                wrong += one.at(x0 + x, y0 + y) != base + (n < v.iterations ? static_cast<int>(n % crange) : crange);
                values.insert(one.at(x0 + x, y0 + y));
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(values.size(), 3u) << "detail, not one colour";
    }
}

// Loops that read every value (level tracking, the boundary probe, Renormalize) step the deep
// orbit without approximation; their escaped pixels are those of the approximated loop.
TEST(DeepPlot, SteppedLoopsAgreeWithApproximatedOnes) {
    deepFigure(kMini60Re, kMini60Im, "1e-60", 3000);
    fig.fastflag = 0;
    Shot plain = plot(fig);
    for (int variant = 0; variant < 3; variant++) {
        Figure f = fig;
        if (variant == 0) f.levelflag = 2;
        if (variant == 1) f.boundflag = 1;
        if (variant == 2) f.filter = 15, f.fastflag = 1;
        Shot s = plot(f);
        EXPECT_EQ(s.res.deepran, 1);
        int escapedSame = 0, escaped = 0;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                int px = (kPicW - kW) / 2 + x, py = (kPicH - kH) / 2 + y;
                if (plain.at(px, py) == 245) continue;   // inside
                escaped++;
                escapedSame += plain.at(px, py) == s.at(px, py);
            }
        if (variant < 2) EXPECT_EQ(escapedSame, escaped) << variant;
        else EXPECT_LT(escapedSame, escaped) << "the filter changes the colours";
    }
}
}  // namespace

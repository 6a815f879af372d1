// The evaluator's batch contract: results come back in the order asked, the same whichever
// evaluator runs them and however they were announced, and a pixel that raises an armed
// exception is lost (colour 0, counted) while the flags of mappings made ahead count for none.
#include <algorithm>
#include <random>
#include <vector>

#include "engine/evaluator.h"
#include "engine/kernel.h"
#include "engine/run.h"
#include "plot_harness.h"

namespace {

struct Evaluated {
    std::vector<int> colours;
    std::vector<uint8_t> pic;
    long faults = 0;
};

// The pixels (x, y) of the live figure, evaluated by the plot's evaluator for `kind` (the
// one-pixel loops for the scalar kind) in batches of `batch`, all announced first when
// `announce`.
Evaluated evaluate(int kind, const std::vector<std::pair<int, int>>& xy, int batch, bool announce) {
    Evaluated e;
    e.pic.assign(kPicW * kPicH, kUnwritten);
    PlotSettings s;
    s.kernel = kind;
    PreparedPlot pp(fig, PlotTarget{e.pic.data(), kPicW, kPicH}, s);
    PlotRun& r = pp.run;
    std::vector<BatchPixel> px;
    for (auto [x, y] : xy) px.push_back({x, y, x + pp.plot.colbase, y + pp.plot.rowbase});
    const int n = static_cast<int>(px.size());
    e.colours.assign(px.size(), -1);
    if (announce)
        for (int k = 0; k < n; k += batch) r.eval->ahead(r, &px[k], std::min(batch, n - k));
    for (int k = 0; k < n; k += batch) {
        const int m = std::min(batch, n - k);
        EXPECT_EQ(r.eval->run(r, &px[k], m, &e.colours[k]), m);
    }
    r.eval->forget();
    e.faults = r.fp.faults;
    return e;
}

TEST(Evaluator, BatchesGiveEachPixelItsOwnResultInTheOrderAsked) {
    struct Case {
        const char* name;
        void (*setup)();
        bool faults;   // some pixels are lost to an exception
    } cases[] = {
        {"inline z^2+c", [] {}, false},
        {"formula lanes", [] { setText(fig.z, "p3; cz^2-1"), fig.fastflag = 0; }, false},
        {"formula lanes, Renormalize", [] { setText(fig.z, "p6; ((z^2+c-1)/(2z+c-2))^2"), fig.fastflag = 0, fig.qflag = 1; }, false},
        {"overflow in the loop", [] { setRegion(-2, 1e300, -1e299, 1e299); }, true},
        {"underflow in the mapping", [] { setRegion(0, 1e-309, 0, 7e-310); }, true},
    };
    const int best = kernelBest();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaultPlotFigure();
        c.setup();
        std::vector<std::pair<int, int>> xy;
        for (int x = 0; x < fig.rsteps; x++)
            for (int y = 0; y < fig.isteps; y++) xy.push_back({x, y});
        std::shuffle(xy.begin(), xy.end(), std::mt19937(7));
        const Evaluated one = evaluate(kKernelScalar, xy, 1, false);
        EXPECT_EQ(std::count(one.colours.begin(), one.colours.end(), -1), 0);
        EXPECT_EQ(one.faults > 0, c.faults) << one.faults;
        for (bool announce : {false, true}) {
            const Evaluated lanes = evaluate(best, xy, 100, announce);
            EXPECT_TRUE(lanes.colours == one.colours) << "announced " << announce;
            EXPECT_TRUE(lanes.pic == one.pic) << "announced " << announce;
            EXPECT_EQ(lanes.faults, one.faults) << "announced " << announce;
        }
    }
}

// A stop ends a batch: the pixels from there on are neither evaluated nor written.
TEST(Evaluator, AStopEndsTheBatch) {
    defaultPlotFigure();
    for (int kind : {int(kKernelScalar), kernelBest()}) {
        PlotHarness h;
        h.stopAt = 5;
        PlotSettings s = h.settings();
        s.kernel = kind;
        PreparedPlot pp(fig, PlotTarget{h.pic.data(), kPicW, kPicH}, s);
        PlotRun& r = pp.run;
        BatchPixel px[10];
        for (int k = 0; k < 10; k++) px[k] = {3, k, 3 + pp.plot.colbase, k + pp.plot.rowbase};
        r.eval->ahead(r, px, 10);
        int colours[10];
        EXPECT_EQ(r.eval->run(r, px, 10, colours), 4) << kernelName(kind);
        int written = 0;
        for (uint8_t b : h.pic) written += b != kUnwritten;
        EXPECT_EQ(written, 4) << kernelName(kind);
    }
}

}  // namespace

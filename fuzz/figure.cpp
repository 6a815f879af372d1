// A figure file (.kv) loaded as the Load command does, with a companion picture beside it,
// then plotted. The first byte picks the options (bit 0 a GIF picture, bit 1 Data Only, bit 2
// with Data Only Load Template), the file follows. The plot stops after a few thousand pixels.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "figure/figure.h"
#include "files/internal.h"
#include "scratch.h"
#include "surfaces/surfaces.h"

namespace {

constexpr int kPixelBudget = 4000;
constexpr int kIterationCap = 200;

// Stops the plot once it has pumped before kPixelBudget pixels.
struct Budget : PlotHooks {
    std::atomic<int>* stop;
    int pixels = 0;
    explicit Budget(std::atomic<int>* s) : stop(s) {}
    void pump() override {
        if (++pixels >= kPixelBudget) stop->store(1);
    }
};

void plotBriefly() {
    if (nothingToPlot(fig)) return;
    fig.iterations = std::min(fig.iterations, kIterationCap);
    fig.continueflag = 0;
    std::atomic<int> stop{0};
    Budget budget(&stop);
    PlotSettings settings;
    settings.hooks = &budget;
    settings.stopflag = &stop;
    settings.palcolors = palcolors;
    settings.fparmed = fparmed.load();
    // No worker pool: the plot runs on this thread and the pump, which counts the budget,
    // runs before every pixel.
    PlotTarget target;
    target.bits = picbits;
    target.picwidth = picwidth;
    target.picheight = picheight;
    storePlotResult(fig, runPlot(fig, target, settings));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (startSurfaces() != 1) abort();
    copyData("companion.bmp", scratchPath("fuzz.bmp"));
    copyData("companion.gif", scratchPath("fuzz.gif"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int n = 3; n >= 0; n--) resetfigure(n);
    figurenumber = 0;
    storedwidth = storedheight = 0;
    if (size == 0) return 0;
    FileOptions opt;
    opt.gif = data[0] & 1;
    opt.dataonly = (data[0] >> 1) & 1;
    templateload = opt.dataonly && ((data[0] >> 2) & 1);
    if (loadParameterBuffer(std::vector<uint8_t>(data + 1, data + size), scratchPath("fuzz.kv").c_str(), opt))
        plotBriefly();
    templateload = 0;
    return 0;
}

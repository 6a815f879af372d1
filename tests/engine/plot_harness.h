// Test harness for whole plots: a 640x480 picture, hooks that count and record, a stop at a
// chosen pixel, and the picture checksum used by the golden tables.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "live_plot.h"
#include "figure/figure.h"
#include "figure/fpsig.h"

constexpr int kPicW = 640, kPicH = 480;
constexpr uint8_t kUnwritten = 0;   // below the palette range: marks bytes no plot wrote

// Hooks that count what a plot does in the window and stop it at a chosen pump.
struct PlotHarness : PlotHooks {
    std::vector<uint8_t> pic = std::vector<uint8_t>(kPicW * kPicH, kUnwritten);
    std::atomic<int> stop{0};
    long pumps = 0;
    long stopAt = -1;         // raise stop during the pixel with this pump count
    int pushes = 0, shows = 0, paints = 0;
    int showFails = 0;        // this many show calls fail first
    std::function<void()> onPump;     // runs at every pump
    std::function<void(double)> onReference;
    PlotProgress progress;

    uint8_t at(int x, int y) const { return pic[static_cast<size_t>(kPicH - y - 1) * kPicW + x]; }

    void pump() override {
        if (onPump) onPump();
        if (++pumps == stopAt) stop = 1;
    }
    void push() override { pushes++; }
    bool show(int, int, int, int) override {
        shows++;
        if (showFails > 0) {
            showFails--;
            return false;
        }
        return true;
    }
    void paint() override { paints++; }
    void reference(double f) override {
        if (onReference) onReference(f);
    }

    PlotSettings settings() {
        PlotSettings s;
        s.stopflag = &stop;
        s.progress = &progress;
        s.hooks = this;
        return s;
    }

    int run() {
        PlotTarget t{pic.data(), kPicW, kPicH};
        return plotLive(t, settings());
    }

    uint64_t checksum() const {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : pic) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};

// The start-up state of a plot: default figure on a 640x480 picture, exceptions armed, and a
// 96x72 figure area of the Mandelbrot set scanned line by line with Fast/Mandelbrot.
inline void defaultPlotFigure() {
    setThreadCount(1);   // these tests count pumps per pixel: the one-thread scan
    templateload = 0;
    storedwidth = storedheight = 0;
    picwidth = kPicW;
    picheight = kPicH;
    palcolors = 236;
    autocentre = 0;
    memset(&fig, 0, sizeof fig);
    resetfigure(0);
    fig.rsteps = 96;
    fig.isteps = 72;
    fig.solidflag = 0;
    fig.fastflag = 1;
    fig.rmin = -2.5, fig.rmax = 1.5, fig.imin = -1.5, fig.imax = 1.5;
    fig.rtl = fig.rmax, fig.itl = fig.imax;
    fpArmFull();
}

inline void setRegion(double rmin, double rmax, double imin, double imax) {
    fig.rmin = rmin, fig.rmax = rmax, fig.imin = imin, fig.imax = imax;
    fig.rtl = rmax, fig.itl = imax;
}

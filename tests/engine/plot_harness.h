// Test harness for whole plots: a 640x480 picture, hooks that count and record, a stop at a
// chosen pixel, and the picture checksum used by the golden tables.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "live_plot.h"
#include "figure/figure.h"
#include "figure/fpsig.h"

constexpr int kPicW = 640, kPicH = 480;
constexpr uint8_t kUnwritten = 0;   // below the palette range: marks bytes no plot wrote

struct PlotHarness {
    std::vector<uint8_t> pic = std::vector<uint8_t>(kPicW * kPicH, kUnwritten);
    std::atomic<int> stop{0};
    long pumps = 0;
    long stopAt = -1;         // raise stop during the pixel with this pump count
    int pushes = 0, shows = 0, paints = 0, changes = 0, saves = 0, plotting = 0, seenPlotting = 0;
    int showFails = 0;        // this many show calls fail first
    int alert = 0, autosave = 0;
    std::vector<int> beeps;
    PlotProgress progress;

    uint8_t at(int x, int y) const { return pic[static_cast<size_t>(kPicH - y - 1) * kPicW + x]; }

    PlotHooks hooks() {
        PlotHooks h;
        h.ctx = this;
        h.pump = [](void* c) {
            auto* t = static_cast<PlotHarness*>(c);
            t->seenPlotting = t->plotting;
            if (++t->pumps == t->stopAt) t->stop = 1;
        };
        h.stopflag = &stop;
        h.plotting = &plotting;
        h.push = [](void* c) { static_cast<PlotHarness*>(c)->pushes++; };
        h.show = [](void* c, int, int, int, int) {
            auto* t = static_cast<PlotHarness*>(c);
            t->shows++;
            if (t->showFails > 0) {
                t->showFails--;
                return 0;
            }
            return 1;
        };
        h.paint = [](void* c) { static_cast<PlotHarness*>(c)->paints++; };
        h.alertflag = alert;
        h.beep = [](void* c, int kind) { static_cast<PlotHarness*>(c)->beeps.push_back(kind); };
        h.autosave = autosave;
        h.save = [](void* c) { static_cast<PlotHarness*>(c)->saves++; };
        h.changed = [](void* c) { static_cast<PlotHarness*>(c)->changes++; };
        h.progress = &progress;
        return h;
    }

    int run() {
        PlotTarget t{pic.data(), kPicW, kPicH};
        return plotLive(t, hooks());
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

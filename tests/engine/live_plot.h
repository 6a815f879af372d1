// Plots the live figure as the program does: the figure's changes stored back, the "Auto
// Coords" request and the exception policy updated, on a pool of the tests' thread setting.
#pragma once

#include <map>
#include <memory>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "figure/figure.h"
#include "figure/fpsig.h"

struct TestPlotSettings {
    int threads = 1;      // 0: one per hardware thread
    int kernel = -1;      // inline-path kernel kind; < 0: the best
    int lastReason = 0;   // serial reason of the last plot
    PlotResult last;      // and its whole result
};
inline TestPlotSettings& testPlot() {
    static TestPlotSettings s;
    return s;
}
inline void setThreadCount(int n) { testPlot().threads = n < 0 ? 0 : n; }
inline int threadCount() {
    return testPlot().threads > 0 ? testPlot().threads : ThreadPool::hardwareThreads();
}
inline void setPlotKernel(int kind) { testPlot().kernel = kind; }
inline int lastSerialReason() { return testPlot().lastReason; }
inline const PlotResult& lastPlot() { return testPlot().last; }

inline ThreadPool* testPool() {
    static std::map<int, std::unique_ptr<ThreadPool>> pools;
    const int n = threadCount();
    if (n <= 1) return nullptr;
    auto& pool = pools[n];
    if (!pool) pool = std::make_unique<ThreadPool>(n);
    return pool.get();
}

inline PlotSettings liveSettings(PlotSettings s) {
    s.pool = testPool();
    s.kernel = testPlot().kernel;
    s.palcolors = palcolors;
    s.autocentre = autocentre;
    s.fparmed = fparmed.load();
    return s;
}

inline void storeLive(const PlotResult& r) {
    storePlotResult(fig, r);
    if (r.autocentreUsed) autocentre = 0;
    fparmed.store(r.fparmed);
    fptraps.fetch_add(r.faults);
    testPlot().lastReason = r.serialReason;
    testPlot().last = r;
}

inline int plotLive(const PlotTarget& t, const PlotSettings& settings) {
    const PlotResult r = runPlot(fig, t, liveSettings(settings));
    storeLive(r);
    return r.ran;
}

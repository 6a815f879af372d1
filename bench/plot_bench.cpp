// Whole plots through the plot driver at 1024x768: frame time and iteration rate on one
// thread and on all threads, with the vector kernel and with the one-pixel loop, for the
// full view, a deep zoom, and the formula examples. Every measurement's
// picture must equal the one-thread one-pixel-loop picture.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/kernel.h"
#include "engine/parallel.h"
#include "engine/threadpool.h"
#include "figure/figure.h"
#include "figure/fpsig.h"

namespace {

// Times whole plots and checks that neither the kernel nor the number of threads changes the
// picture. A scene's setup fills the global figure, plotOnce plots it into a fresh buffer, and
// measure repeats that and keeps the fastest run. For each scene main tries the one-pixel loop and
// then the best kernel, first on one thread and then on the pool, and compares each kept picture
// with the first one. Since the figure is global, setup has to run before each plot, and scenes
// are measured one after another.
constexpr int kW = 1024, kH = 768;

struct Scene {
    const char* name;
    std::function<void()> setup;
    // Loop steps of one frame, for the iteration rate (counted when the scene runs); null
    // when not known in advance.
    std::function<long long()> steps = nullptr;
};

// The figure is cleared before resetfigure, so that a field which that call leaves alone is zero
// and not a leftover of the previous scene.
void baseFigure() {
    templateload = 0;
    storedwidth = storedheight = 0;
    picwidth = kW;
    picheight = kH;
    palcolors = 236;
    autocentre = 0;
    std::memset(&fig, 0, sizeof fig);
    resetfigure(0);
    fpArmFull();
}

// The ranges used here have the 4:3 shape of the picture: 3.5 / 1024 and 2.625 / 768 are both
// 0.00341796875, so pixels are square. Setting rtl to rmax and itl to imax keeps the view
// unturned, which inlineSteps relies on.
void mandelbrot(double rmin, double rmax, double imin, double imax, int iterations, int solid) {
    baseFigure();
    fig.rsteps = kW, fig.isteps = kH;
    fig.solidflag = solid;
    fig.fastflag = 1;
    fig.iterations = iterations;
    fig.rmin = rmin, fig.rmax = rmax, fig.imin = imin, fig.imax = imax;
    fig.rtl = rmax, fig.itl = imax;
}

// The number passed is one above the digit in the scene's name: p1 passes 2. The picture's steps
// are set after runExample, so they hold whatever size the example brings.
void example(int k, bool hyper) {
    baseFigure();
    runExample(k);
    fig.rsteps = kW, fig.isteps = kH;
    if (hyper) fig.cj = fig.ck = 0.01;   // as the p0 example has them
}

// Loop steps of the inline path over the view's pixels (an escaping pixel's last step counts).
long long inlineSteps(double rmin, double rmax, double imin, double imax, int iterations) {
    // Works one row at a time, reusing both buffers, so memory stays at one row. It runs apart
    // from the timed plots and costs about as much computing as a plain plot of the view.
    std::vector<KernelPixel> px;
    px.reserve(kW);
    std::vector<KernelResult> res(kW);
    const double dx = (rmax - rmin) / kW, dy = (imax - imin) / kH;
    long long s = 0;
    for (int row = 0; row < kH; row++) {
        px.clear();
        for (int col = 0; col < kW; col++)
            px.push_back({0, 0, rmin + col * dx + row * 0.0, imax - (col * 0.0 + row * dy)});
        runKernel(kernelBest(), px.data(), res.data(), kW, iterations, 16);
        // A count below the limit stands for one more step than it says: with 1000 iterations, a
        // count of 3 adds 4 and a pixel that never escapes adds 1000.
        for (const KernelResult& r : res) s += r.count < iterations ? r.count + 1 : iterations;
    }
    return s;
}

struct Frame {
    double seconds = 0;
    double cpu = 0;   // processor time of the whole process during the frame
    std::vector<uint8_t> pic;
    int reason = 0;
};

// How a frame is plotted: the kernel kind and the pool (null: one thread).
struct Setting {
    int kernel = -1;
    ThreadPool* pool = nullptr;
};

// This clock adds up the time of all threads, so it can run ahead of the wall clock: four threads
// busy for 10 ms give 40 ms.
double processSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

Frame plotOnce(const Scene& sc, const Setting& set) {
    sc.setup();
    Frame f;
    // A fresh, zeroed buffer for each run: a pixel the plot leaves out shows as 0 and cannot pass
    // as right thanks to an earlier picture.
    f.pic.assign(static_cast<size_t>(kW) * kH, 0);
    PlotTarget t{f.pic.data(), kW, kH};
    PlotSettings settings;
    settings.kernel = set.kernel;
    settings.pool = set.pool;
    // Read after the setup, which sets this global.
    settings.palcolors = palcolors;
    // Only runPlot lies between the clock readings; the setup, the buffer and storing the result
    // are left out.
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = processSeconds();
    const PlotResult res = runPlot(fig, t, settings);
    f.cpu = processSeconds() - c0;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    storePlotResult(fig, res);
    f.reason = res.serialReason;
    return f;
}

// Plots at least twice and at most 31 times, and otherwise stops once the plots add up to
// minSeconds. At 1.0 s, frames of 5 s run twice, while frames of 10 ms end at the limit of 31
// after about 0.31 s.
Frame measure(const Scene& sc, const Setting& set, double minSeconds) {
    Frame best;
    double total = 0, cpu = 0;
    for (int i = 0; i < 2 || total < minSeconds; i++) {
        Frame f = plotOnce(sc, set);
        total += f.seconds;
        // The least processor time is tracked apart from the least wall time, so the two may come
        // from different runs. It must be read before the frame is moved into best.
        cpu = i == 0 || f.cpu < cpu ? f.cpu : cpu;
        if (i == 0 || f.seconds < best.seconds) best = std::move(f);
        if (i >= 30) break;
    }
    best.cpu = cpu;
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = ThreadPool::hardwareThreads();
    double minSeconds = 1.0;
    bool quick = false, loop = true;
    const char* only = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-loop")) {
            loop = false;   // the kernel only: its one-thread picture is the reference
        } else if (!std::strcmp(argv[i], "--quick")) {
            minSeconds = 0.2;
            quick = true;
        } else {
            std::fprintf(stderr, "usage: plot_bench [--threads N] [--quick] [--no-loop] [--only TEXT]\n");
            return 1;
        }
    }
    if (threads < 1) threads = 1;
    ThreadPool pool(threads);
    const double zc = -0.743643887037151, zi = 0.13182590420533, zw = 1e-4;
    std::vector<Scene> scenes = {
        {"full 1000 line", [] { mandelbrot(-2.5, 1.0, -1.3125, 1.3125, 1000, 0); },
         [] { return inlineSteps(-2.5, 1.0, -1.3125, 1.3125, 1000); }},
        {"full 1 line", [] { mandelbrot(-2.5, 1.0, -1.3125, 1.3125, 1, 0); }},
        {"full 1000 solid", [] { mandelbrot(-2.5, 1.0, -1.3125, 1.3125, 1000, 1); }},
        {"full 1000 tess", [] { mandelbrot(-2.5, 1.0, -1.3125, 1.3125, 1000, 2); }},
        {"zoom 1e-4 1000", [=] { mandelbrot(zc - zw / 2, zc + zw / 2, zi - zw * 0.375, zi + zw * 0.375, 1000, 0); },
         [=] { return inlineSteps(zc - zw / 2, zc + zw / 2, zi - zw * 0.375, zi + zw * 0.375, 1000); }},
        {"example p1", [] { example(2, false); }},
        {"example p3", [] { example(4, false); }},
        {"example p5", [] { example(6, false); }},
        {"example p9", [] { example(10, false); }},
        {"example p2", [] { example(3, false); }},
        {"example p4", [] { example(5, false); }},
        {"example p6", [] { example(7, false); }},
        {"example p0 hyper", [] { example(1, true); }},
    };
    // Placed second, after the view it repeats with ten times the iterations; --quick leaves it
    // out for its length.
    if (!quick)
        scenes.insert(scenes.begin() + 1,
                      {"full 10000 line", [] { mandelbrot(-2.5, 1.0, -1.3125, 1.3125, 10000, 0); },
                       [] { return inlineSteps(-2.5, 1.0, -1.3125, 1.3125, 10000); }});

    std::printf("plots of 1024x768 through the driver; %d threads; vector kernel %s\n", threads,
                kernelName(kernelBest()));
    std::printf("%-18s %-7s %7s %10s %8s %9s %7s %9s  %s\n", "scene", "kernel", "threads",
                "ms/frame", "G it/s", "x 1 loop", "effic.", "cpu ms", "path");
    int failures = 0;
    for (const Scene& sc : scenes) {
        // Any part of the name matches, so "full 1000" also picks "full 10000 line".
        if (only && !std::strstr(sc.name, only)) continue;
        std::vector<uint8_t> ref;
        double base = 0;
        const long long steps = sc.steps ? sc.steps() : 0;
        for (int kind : {static_cast<int>(kKernelScalar), kernelBest()}) {
            if (!loop && kind == kKernelScalar) continue;
            double one = 0;
            // One thread comes first because its time is the base of the efficiency column. With a
            // single thread in all, the same setting is measured twice.
            for (int t : {1, threads}) {
                Frame f = measure(sc, {kind, t > 1 ? &pool : nullptr}, minSeconds);
                // The first measurement of a scene becomes its reference: the one-pixel loop on
                // one thread, or the kernel on one thread under --no-loop. The speed-up column
                // divides by its time too.
                if (ref.empty()) {
                    ref = f.pic;
                    base = f.seconds;
                }
                if (t == 1) one = f.seconds;
                bool same = f.pic == ref;
                if (!same) failures++;
                double rate = steps ? steps / f.seconds * 1e-9 : 0;
                // Efficiency is the one-thread time over the time multiplied by the threads: 80 ms
                // on one thread and 12.5 ms on 8 give 0.80. Scenes without a step count show a
                // dash for the rate.
                std::printf("%-18s %-7s %7d %10.2f %8s %9.2f %7.2f %9.2f  %s%s\n", sc.name,
                            kind == kKernelScalar ? "loop" : kernelName(kind), t, f.seconds * 1e3,
                            steps ? std::to_string(rate).substr(0, 6).c_str() : "-",
                            base / f.seconds, t == 1 ? 1.0 : one / (f.seconds * t), f.cpu * 1e3,
                            serialReasonName(f.reason), same ? "" : "  PICTURE DIFFERS");
            }
        }
        if (steps) std::printf("%-18s %lld loop steps per frame\n", sc.name, steps);
    }
    if (failures) std::printf("%d measurements differ from the one-thread loop picture\n", failures);
    // A differing picture ends with 2, apart from the 1 of a wrong option, so a script can tell
    // them apart.
    return failures ? 2 : 0;
}

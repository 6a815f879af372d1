// Cost of one formula step (complex and hypercomplex mode) and of each selectable function.
// An orbit that escapes restarts from a fixed ring of points, so every step does real work.
#include <benchmark/benchmark.h>

#include "formulas/cplx.h"
#include "formulas/formulas.h"
#include "formulas/hcplx.h"

namespace {

const double kStarts[8][2] = {{0.3, 0.4},  {-0.7, 0.2}, {0.1, -0.6}, {-0.2, -0.3},
                              {0.45, 0.1}, {-0.5, 0.5}, {0.05, 0.7}, {-0.9, -0.1}};

// Moves to the next start point and clears the orbit's state. The mask wraps 7 to 0, so it relies
// on the ring having eight points. As k is advanced first, a caller starting at 0 begins with
// point 1.
void restart(Orbit& o, int& k) {
    k = (k + 1) & 7;
    o.ozx = o.ozy = 0;
    // Zero until xsq and ysq belong to the current z; stepLoop sets it to 1 once it has filled
    // them.
    o.sqflag = 0;
    o.abortflag = 0;
    o.hyperinit = 0;
    o.zx = kStarts[k][0];
    o.zy = kStarts[k][1];
    o.pcr = -0.4;
    o.pci = 0.3;
    o.pcj = 0.05;
    o.pck = -0.05;
}

// Runs formula `slot` with fn1, fn2 (hyper: hypercomplex mode), as the Fast loop would.
void stepLoop(benchmark::State& state, int slot, int fn1, int fn2, int hyper) {
    Plot p{};
    p.f.fn1 = fn1;
    p.f.fn2 = fn2;
    p.f.limit = 3;
    p.f.convlimit = 0.0001;
    p.bailout = 16;
    p.hyperflag = hyper;
    Orbit o{};
    int k = 0;
    restart(o, k);
    long restarts = 0;
    // Looked up once, so the timed loop pays for the call through the pointer but not for the
    // table access.
    const StepFn step = formulatable[slot];
    for (auto _ : state) {
        // z is saved before the step and becomes the previous z (ozx, ozy) after it. The step
        // leaves its result in nzx and nzy, which are then copied back as the new z.
        double sx = o.zx, sy = o.zy;
        step(o, p);
        o.ozx = sx;
        o.ozy = sy;
        o.zx = o.nzx;
        o.zy = o.nzy;
        o.xsq = o.zx * o.zx;
        o.ysq = o.zy * o.zy;
        o.mapval = o.xsq + o.ysq;
        o.sqflag = 1;
        // Written as a negated <= so that a NaN also restarts the orbit: NaN <= 16 is false, while
        // NaN > 16 would be false too and leave the orbit stuck.
        if (!(o.mapval <= p.bailout) || o.abortflag) {
            restart(o, k);
            restarts++;
        }
        benchmark::DoNotOptimize(o.zx);
    }
    state.SetItemsProcessed(state.iterations());
    // The share of steps that ended in a restart. At a high share, the cost of restart weighs
    // noticeably in the time per step.
    state.counters["restart%"] = 100.0 * double(restarts) / double(state.iterations());
}

// Cycles through the eight points as arguments, so the function is not timed on one constant
// input. The orbit is set up once and passed along.
void functionLoop(benchmark::State& state, int n, int hyper) {
    Figure f{};
    f.limit = 1.5;
    f.si = 0.5;
    Orbit o{};
    int k = 0;
    restart(o, k);
    int i = 0;
    for (auto _ : state) {
        i = (i + 1) & 7;
        Cplx w{kStarts[i][0], kStarts[i][1]};
        if (hyper) {
            // The last two components stay fixed; only the first two follow the ring.
            Hyper h = applyhfn({w.x, w.y, 0.2, -0.1}, n, o, f);
            benchmark::DoNotOptimize(h);
        } else {
            Cplx v = applyfn(w, n, o, f);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void registerAll() {
    const char* names[10] = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
    for (int hyper = 0; hyper <= 1; hyper++) {
        const char* mode = hyper ? "hyper" : "complex";
        // Slot s is named p(s - 1), so slot 1 is p0 and slot 9 is p8. Slot 10, p9, is registered
        // below with its function pairs.
        for (int s = 1; s <= 9; s++) {
            std::string name = std::string("step/") + mode + "/" + names[s - 1];
            benchmark::RegisterBenchmark(name.c_str(), stepLoop, s, 0, 0, hyper);
        }
        // p9 with function pairs that call sin/cos, exp/log and the real power.
        const int pairs[][2] = {{0, 2}, {1, 3}, {6, 7}, {4, 5}, {14, 24}, {36, 37}, {15, 24}};
        for (auto& pr : pairs) {
            std::string name = std::string("step/") + mode + "/p9/fn" + std::to_string(pr[0]) + "-fn" +
                               std::to_string(pr[1]);
            benchmark::RegisterBenchmark(name.c_str(), stepLoop, 10, pr[0], pr[1], hyper);
        }
        for (int n = 0; n <= kLastFunction; n++) {
            std::string name = std::string("fn/") + mode + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), functionLoop, n, hyper);
        }
    }
}

// The comma expression runs registerAll while static objects are initialised, so the benchmarks
// are known before main starts.
const int kRegistered = (registerAll(), 0);

}  // namespace

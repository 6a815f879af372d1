// Worker runs, piece records and their merge, and the plotting thread's pump.
#include "engine/workers.h"

#include <cstring>

// Both vectors get their full length here and never grow, so a thread filling its own slot in at()
// moves no other slot's entry. slots must exceed the highest slot number passed to at().
Workers::Workers(const PlotRun& driver, int slots) : tmpl_(driver), runs_(slots), evaluators_(slots) {
    tmpl_.hooks = nullptr;
    tmpl_.set.hooks = nullptr;
    tmpl_.set.progress = nullptr;
    tmpl_.firstPending = false;
    tmpl_.firstFlags = 0;
}

PlotRun& Workers::at(int slot) {
    if (!runs_[slot]) {
        // The evaluator is built from the copied run, so the run has to exist first; its eval
        // pointer is then set to this slot's own evaluator.
        runs_[slot] = std::make_unique<PlotRun>(tmpl_);
        evaluators_[slot] = makeEvaluator(*runs_[slot]);
        runs_[slot]->eval = evaluators_[slot].get();
    }
    return *runs_[slot];
}

void mergeChanges(PlotRun& r, const std::vector<const JobRecord*>& inOrder) {
    RunChanges& c = r.o.run;
    const double limit0 = c.limit;
    for (const JobRecord* j : inOrder) {
        if (j->state.load(std::memory_order_acquire) == kJobIdle) continue;
        if (j->degree != kNoDegree) c.degree = j->degree;
        // Compared bit for bit with the limit from before the merge, so a piece that left it alone
        // cannot undo an earlier piece: from 0, pieces leaving 5 and then 0 merge to 5.
        if (std::memcmp(&j->limit, &limit0, sizeof limit0) != 0) c.limit = j->limit;
    }
}

int firstUnfinished(const std::vector<JobRecord>& jobs) {
    int n = static_cast<int>(jobs.size());
    // A piece that was cut counts as unfinished, just like one still idle or running.
    for (int i = 0; i < n; i++)
        if (jobs[i].state.load(std::memory_order_acquire) != kJobDone) return i;
    return n;
}

bool Pump::screenDue() {
    constexpr int kScreenMs = 20;   // least time between two screen updates of a plot
    auto now = std::chrono::steady_clock::now();
    if (now - lastScreen_ < std::chrono::milliseconds(kScreenMs)) return false;
    lastScreen_ = now;
    return true;
}

bool Pump::pump() {
    if (r_.hooks) r_.hooks->pump();
    return r_.stopped();
}

int runPieces(PlotRun& r, int count, const std::function<void(int, int)>& job,
              const std::function<bool()>& tick) {
    if (r.hooks) r.hooks->workers(true);
    int started = r.set.pool->run(count, job, tick, kPumpMs);
    if (r.hooks) r.hooks->workers(false);
    return started;
}

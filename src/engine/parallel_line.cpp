// Line scan on the worker pool: pieces of a few adjacent columns each; a piece's pixels
// never touch another piece's bytes, so the picture is that of the one-thread scan.
#include "engine/workers.h"

namespace {

// Adjacent columns share the cache lines of the picture rows, so a job takes a few of them
// at once: threads then rarely write into the same line.
int lineSpan(int columns, int threads) {
    int span = columns / (8 * threads);
    return span < 1 ? 1 : span > 16 ? 16 : span;
}

// The order the pieces of a line scan start in. The pieces of one 64-byte stretch of a
// picture row share its cache line, so the pieces running at the same time are taken from
// different stretches: in each group of as many stretches as threads (or more), the first piece of
// every stretch, then the second, and so on. A stop leaves at most one group to compute
// again on Continue.
std::vector<int> lineStartOrder(int count, int span, int threads) {
    const int perLine = span >= 64 ? 1 : 64 / span;
    const int lines = (count + perLine - 1) / perLine;
    const int groups = lines / threads > 1 ? lines / threads : 1;
    std::vector<int> order;
    order.reserve(count);
    for (int g = 0; g < groups; g++) {
        const int first = lines * g / groups * perLine;
        const int end = g + 1 == groups ? count : lines * (g + 1) / groups * perLine;
        for (int slot = 0; slot < perLine; slot++)
            for (int k = first + slot; k < end; k += perLine) order.push_back(k);
    }
    return order;
}

}  // namespace

LinePlan planLines(const PlotRun& r) {
    const Plot& p = r.p;
    LinePlan l;
    l.first = r.firstcol;
    int end = p.f.rsteps;   // one past the last computed column
    if (mirrorsColumns(p)) {
        int m = l.first > p.halfcol + 1 ? l.first : p.halfcol + 1;
        if (m < p.f.rsteps) {
            l.mirrorEnd = true;
            end = p.halfcol + 1;
        }
    }
    l.count = end > l.first ? end - l.first : 0;
    if (p.f.isteps <= 0) l.count = 0;
    return l;
}

void lineScanParallel(PlotRun& r, const LinePlan& plan) {
    const Plot& p = r.p;
    const int isteps = p.f.isteps;
    const int bufcol0 = r.bufcol;
    const int threads = r.h.pool->size();
    Workers workers(r, threads + 1);
    const int span = lineSpan(plan.count, threads);
    const int count = (plan.count + span - 1) / span;
    std::vector<JobRecord> jobs(count);
    const std::vector<int> startOrder = lineStartOrder(count, span, threads);

    auto job = [&](int i, int slot) {
        const int j = startOrder[i];
        PlotRun& w = workers.at(slot);
        JobRecord& rec = jobs[j];
        beginJob(w, rec);
        bool complete = true;
        const int end = (j + 1) * span < plan.count ? (j + 1) * span : plan.count;
        cacheBegin(w, kCacheColumns, plan.first + end);
        for (int c = j * span; c < end && complete; c++) {
            w.bufcol = bufcol0 + c;
            complete = scanColumn(w, plan.first + c, 0, isteps) >= isteps;
            if (complete) rec.progress.store(c - j * span + 1, std::memory_order_release);
        }
        w.cache.end();
        endJob(w, rec, complete);
    };
    // Columns (from plan.first) before the first one not complete.
    auto doneColumns = [&] {
        int k = firstUnfinished(jobs);
        return k == count ? plan.count : k * span + jobs[k].progress.load(std::memory_order_acquire);
    };

    Pump pump(r);
    // Pieces end out of column order, so each finished piece is shown, adjacent ones together.
    std::vector<char> shown(count, 0);
    auto showFinished = [&] {
        for (int k = 0; k < count;) {
            if (shown[k] || jobs[k].state.load(std::memory_order_acquire) != kJobDone) {
                k++;
                continue;
            }
            int e = k;
            while (e < count && !shown[e] && jobs[e].state.load(std::memory_order_acquire) == kJobDone)
                shown[e++] = 1;
            const int c0 = k * span, c1 = e * span < plan.count ? e * span : plan.count;
            if (p.f.code1 != 4) showArea(r, bufcol0 + c0, 0, c1 - c0, p.picheight);
            k = e;
        }
    };
    auto screen = [&](bool force) {
        int done = doneColumns();
        if (force || pump.screenDue()) showFinished();
        int k = firstUnfinished(jobs);
        if (k > 0) {
            r.o.pcr = jobs[k - 1].pcr;
            r.o.pci = jobs[k - 1].pci;
        }
        if (r.h.progress) r.h.progress->column = plan.first + done + 0.001;
    };
    runPieces(r, count, job, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    });
    screen(true);

    const int k = firstUnfinished(jobs);
    const int done = doneColumns();
    std::vector<const JobRecord*> order;
    for (int j = 0; j < count && j <= k; j++) order.push_back(&jobs[j]);
    mergeChanges(r, order);
    for (const JobRecord& j : jobs) r.fp.faults += j.faults;
    if (done == plan.count) {
        r.repcol = p.f.rsteps;
        r.reprow = isteps;
        r.bufcol = bufcol0 + plan.count;
    } else {   // as if the one-thread scan had stopped at the top of the first column not done
        r.repcol = plan.first + done + 1;
        r.reprow = 0;
        r.bufcol = bufcol0 + done + 1;
    }
    pushPicture(r);
    showAll(r);
}

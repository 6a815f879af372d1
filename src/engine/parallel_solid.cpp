// Solid guessing on the worker pool: one 16x12 block (with its sub-blocks) a piece.
#include "engine/workers.h"

namespace {

// One 16x12 block and, where its border is not uniform, its four sub-blocks.
void solidBlock(PlotRun& w, int off, int t) {
    if (explicitCache(w)) {
        cacheBorder(w, off, t, off + 15, t + 11);
        cacheSeal(w);
    }
    if (traceRect(w, off, t, off + 15, t + 11)) return;
    const int sub[4][4] = {{off + 1, t + 1, off + 7, t + 5},
                           {off + 8, t + 1, off + 14, t + 5},
                           {off + 8, t + 6, off + 14, t + 10},
                           {off + 1, t + 6, off + 7, t + 10}};
    if (!explicitCache(w)) {
        for (const auto& b : sub)
            if (!traceRect(w, b[0], b[1], b[2], b[3])) evaluateInterior(w, b[0], b[1], b[2], b[3]);
        return;
    }
    // With the kernel the four borders go first, as one batch, then the interiors still
    // needed: the sub-blocks share no pixel, and the inline path changes no figure value,
    // so the order of the sub-blocks' pixels does not matter.
    for (const auto& b : sub) cacheBorder(w, b[0], b[1], b[2], b[3]);
    cacheSeal(w);
    bool filled[4];
    for (int i = 0; i < 4; i++) filled[i] = traceRect(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
    for (int i = 0; i < 4; i++)
        if (!filled[i]) cacheInterior(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
    cacheSeal(w);
    for (int i = 0; i < 4; i++)
        if (!filled[i]) evaluateInterior(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
}

}  // namespace

SolidPlan planSolid(const PlotRun& r) {
    const Plot& p = r.p;
    const int rsteps = p.f.rsteps, isteps = p.f.isteps;
    SolidPlan s;
    s.firstcol = r.firstcol;
    s.firstrow = r.firstrow;
    for (int off = s.firstcol; off < rsteps; off += 16) {
        if (mirrorsColumns(p) && off > p.halfcol) {
            s.mirrorEnd = true;
            break;
        }
        s.stripes++;
    }
    int t;
    for (t = s.firstrow; t < isteps; t += 12) {
        if (mirrorsRows(p) && t > p.halfrow) {
            t = isteps;
            break;
        }
        s.blocks++;
    }
    s.lastRow = t;
    if (p.bandskip) {   // only the block rows of the band
        while (s.blocks > 0 && !rowsMeetBand(p, s.firstrow, s.firstrow + 11)) s.firstrow += 12, s.blocks--;
        while (s.blocks > 0 && !rowsMeetBand(p, s.firstrow + 12 * (s.blocks - 1), s.firstrow + 12 * s.blocks - 1))
            s.blocks--;
    }
    return s;
}

void solidGuessParallel(PlotRun& r, const SolidPlan& plan) {
    const Plot& p = r.p;
    r.tesscount = 1;
    Workers workers(r, r.h.pool->size() + 1);
    const int count = plan.stripes * plan.blocks;
    std::vector<JobRecord> jobs(count);

    auto job = [&](int j, int slot) {
        PlotRun& w = workers.at(slot);
        JobRecord& rec = jobs[j];
        beginJob(w, rec);
        cacheBegin(w, kCacheExplicit);
        const int off = plan.firstcol + 16 * (j / plan.blocks);
        const int t = plan.firstrow + 12 * (j % plan.blocks);
        solidBlock(w, off, t);
        w.cache.end();
        endJob(w, rec, !w.stopped());
    };

    Pump pump(r);
    int shown = 0;   // block columns on the screen
    auto screen = [&](bool force) {
        int done = firstUnfinished(jobs) / plan.blocks;
        if (done > shown && (force || pump.screenDue())) {
            showArea(r, plan.firstcol + 16 * shown + p.colbase, 0, 16 * (done - shown), p.picheight);
            shown = done;
        }
    };
    runPieces(r, count, job, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    });
    screen(true);

    const int k = firstUnfinished(jobs);
    std::vector<const JobRecord*> order;
    for (int j = 0; j < count && j <= k; j++) order.push_back(&jobs[j]);
    mergeChanges(r, order);
    for (const JobRecord& j : jobs) r.fp.faults += j.faults;
    if (k > 0) {
        r.o.pcr = jobs[k - 1].pcr;
        r.o.pci = jobs[k - 1].pci;
    }
    if (k == count) {
        if (plan.mirrorEnd) {
            r.repcol = p.f.rsteps;
            r.reprow = p.f.isteps;
        } else {
            r.repcol = plan.firstcol + 16 * plan.stripes;
            r.reprow = plan.lastRow;
        }
    } else {   // as if stopped inside block column k / blocks
        r.repcol = plan.firstcol + 16 * (k / plan.blocks);
        r.reprow = 0;
    }
    pushPicture(r);
    showAll(r);
}

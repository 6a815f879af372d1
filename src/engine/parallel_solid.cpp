// Solid guessing on the worker pool: one 16x12 block (with its sub-blocks) a piece, taken in
// scan order. A worker runs the stages of its blocks (the border, the four sub-block borders,
// the interiors still needed) in the order their pixels went to its kernel stream, and takes
// its next blocks while the current ones are still being traced, so that the stream runs on
// from block to block instead of draining at each border. Blocks share no pixel, and each
// block's stages run in its own order on one worker, so the bytes and the figure values each
// block leaves are those of the one-thread scan.
#include <algorithm>
#include <deque>

#include "engine/workers.h"

namespace {

constexpr int kStreamAhead = 192;   // pixels a worker keeps in its stream beyond the current stage
constexpr int kMaxBlocks = 8;       // blocks a worker holds at once

// The stages of a block: its border; the four sub-block borders; the interiors of the
// sub-blocks not filled (a mask).
struct BlockStage {
    enum Kind : unsigned char { kBorder, kSubBorders, kInteriors } kind;
    int job;
    int mask;
    int pixels;
    int degree;   // the last degree the block's stages so far wrote
    int traced[4] = {kNoDegree, kNoDegree, kNoDegree, kNoDegree};   // kInteriors: the sub-block borders'
};

struct SubBlocks {
    int b[4][4];
    SubBlocks(int off, int t)
        : b{{off + 1, t + 1, off + 7, t + 5},
            {off + 8, t + 1, off + 14, t + 5},
            {off + 8, t + 6, off + 14, t + 10},
            {off + 1, t + 6, off + 7, t + 10}} {}
};

class SolidWorker {
public:
    SolidWorker(PlotRun& w, const SolidPlan& plan, std::vector<JobRecord>& jobs, std::atomic<int>& next)
        : w_(w), plan_(plan), jobs_(jobs), next_(next) {}
    void run();

private:
    int off(int j) const { return plan_.firstcol + 16 * (j / plan_.blocks); }
    int top(int j) const { return plan_.firstrow + 12 * (j % plan_.blocks); }
    void push(const BlockStage& st);
    void topUp();
    void runStage(const BlockStage& st);

    PlotRun& w_;
    const SolidPlan& plan_;
    std::vector<JobRecord>& jobs_;
    std::atomic<int>& next_;
    std::deque<BlockStage> fifo_;
    int queued_ = 0;   // pixels of the stages in fifo_
    int held_ = 0;     // blocks taken and not yet ended
    bool last_ = false;   // no block is left to take
};

void SolidWorker::push(const BlockStage& st) {
    fifo_.push_back(st);
    queued_ += st.pixels;
    if (!w_.eval->runsAhead()) return;
    const int o = off(st.job), t = top(st.job);
    const SubBlocks sub(o, t);
    const Block b = solidBlock(w_.p, o, t);
    if (!b.whole()) return;   // evaluated on its own
    if (st.kind == BlockStage::kBorder) {
        announceBorder(w_, o, t, o + 15, t + 11, 0, borderLength(o, t, o + 15, t + 11));
    } else {
        for (int i = 0; i < 4; i++) {
            const int* b = sub.b[i];
            if (st.kind == BlockStage::kSubBorders)
                announceBorder(w_, b[0], b[1], b[2], b[3], 0, borderLength(b[0], b[1], b[2], b[3]));
            else if (st.mask >> i & 1)
                announceInterior(w_, b[0], b[1], b[2], b[3]);
        }
    }
}

void SolidWorker::topUp() {
    // Without a kernel stream there is nothing to keep full: one block at a time.
    const int ahead = w_.eval->runsAhead() ? kStreamAhead : 0;
    while (!last_ && held_ < kMaxBlocks && (queued_ < ahead || fifo_.empty())) {
        const int j = next_.fetch_add(1, std::memory_order_relaxed);
        if (j >= static_cast<int>(jobs_.size())) {
            last_ = true;
            return;
        }
        JobRecord& rec = jobs_[j];
        rec.degree = kNoDegree;
        rec.limit = w_.o.run.limit;
        rec.pcr = w_.o.pcr;
        rec.pci = w_.o.pci;
        rec.state.store(kJobRunning, std::memory_order_relaxed);
        held_++;
        push({BlockStage::kBorder, j, 0, 52, kNoDegree});
    }
}

void SolidWorker::run() {
    w_.fp.faults = 0;
    for (;;) {
        if (w_.stopped()) break;
        topUp();
        if (fifo_.empty()) break;
        const BlockStage st = fifo_.front();
        fifo_.pop_front();
        queued_ -= st.pixels;
        topUp();
        runStage(st);
    }
    // Stopped: the blocks taken and not ended stay cut.
    for (const BlockStage& st : fifo_) jobs_[st.job].state.store(kJobCut, std::memory_order_release);
    fifo_.clear();
    w_.eval->forget();
}

// The block's record is written when it ends (records of neighbouring blocks share cache
// lines and are written by different workers).
void SolidWorker::runStage(const BlockStage& st) {
    const int o = off(st.job), t = top(st.job);
    const SubBlocks sub(o, t);
    w_.o.run.degree = st.degree;
    bool more = false;
    const Block b = solidBlock(w_.p, o, t);
    if (!b.whole()) {
        scanEdgeBlock(w_, b);
    } else if (st.kind == BlockStage::kBorder) {
        if (!traceRect(w_, o, t, o + 15, t + 11) && !w_.stopped()) {
            push({BlockStage::kSubBorders, st.job, 0, 80, w_.o.run.degree});
            more = true;
        }
    } else if (st.kind == BlockStage::kSubBorders) {
        // With a stream the four borders go first, as one batch, then the interiors still
        // needed (the sub-blocks share no pixel); the degree each wrote is kept, so that the
        // block's is the last write of the one-thread order (border, interior, next border).
        // Without one each interior follows its border, as on one thread.
        const bool batched = w_.eval->runsAhead();
        BlockStage next{BlockStage::kInteriors, st.job, 0, 0, st.degree};
        for (int i = 0; i < 4; i++) {
            const int* b = sub.b[i];
            if (batched) w_.o.run.degree = kNoDegree;
            const bool filled = traceRect(w_, b[0], b[1], b[2], b[3]);
            if (batched) {
                next.traced[i] = w_.o.run.degree;
                if (!filled) next.mask |= 1 << i, next.pixels += 15;
            } else if (!filled) {
                evaluateInterior(w_, b[0], b[1], b[2], b[3]);
            }
        }
        if (batched) {
            if (next.mask && !w_.stopped()) {
                push(next);
                more = true;
            }
            w_.o.run.degree = next.degree;
            for (int i = 0; i < 4; i++)
                if (next.traced[i] != kNoDegree) w_.o.run.degree = next.traced[i];
        }
    } else {
        int degree = st.degree;
        for (int i = 0; i < 4; i++) {
            if (st.traced[i] != kNoDegree) degree = st.traced[i];
            if (!(st.mask >> i & 1)) continue;
            w_.o.run.degree = kNoDegree;
            evaluateInterior(w_, sub.b[i][0], sub.b[i][1], sub.b[i][2], sub.b[i][3]);
            if (w_.o.run.degree != kNoDegree) degree = w_.o.run.degree;
        }
        w_.o.run.degree = degree;
    }
    if (more) return;
    JobRecord& rec = jobs_[st.job];
    rec.degree = w_.o.run.degree;
    rec.limit = w_.o.run.limit;
    rec.pcr = w_.o.pcr;
    rec.pci = w_.o.pci;
    held_--;
    rec.state.store(w_.stopped() ? kJobCut : kJobDone, std::memory_order_release);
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
    s.lastRow = t < isteps ? t : isteps;   // the last block row may be cut at the edge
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
    const int threads = r.set.pool->size();
    Workers workers(r, threads + 1);
    const int count = plan.stripes * plan.blocks;
    std::vector<JobRecord> jobs(count);
    std::vector<long> faults(threads + 1, 0);
    std::atomic<int> next{0};

    auto work = [&](int, int slot) {
        PlotRun& w = workers.at(slot);
        SolidWorker(w, plan, jobs, next).run();
        faults[slot] += w.fp.faults;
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
    runPieces(r, threads, work, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    });
    screen(true);

    const int k = firstUnfinished(jobs);
    std::vector<const JobRecord*> order;
    for (int j = 0; j < count && j <= k; j++) order.push_back(&jobs[j]);
    mergeChanges(r, order);
    for (long f : faults) r.fp.faults += f;
    if (k > 0) {
        r.o.pcr = jobs[k - 1].pcr;
        r.o.pci = jobs[k - 1].pci;
    }
    if (k == count) {
        if (plan.mirrorEnd) {
            r.repcol = p.f.rsteps;
            r.reprow = p.f.isteps;
        } else {
            r.repcol = std::min(plan.firstcol + 16 * plan.stripes, p.f.rsteps);
            r.reprow = plan.lastRow;
        }
    } else {   // as if stopped inside block column k / blocks
        r.repcol = plan.firstcol + 16 * (k / plan.blocks);
        r.reprow = 0;
    }
    pushPicture(r);
    showAll(r);
}

// Tesseral on the worker pool: the subdivision's rectangles as pieces of work, down to a
// depth below which a rectangle's whole subdivision is one piece.
#include <condition_variable>
#include <mutex>

#include "engine/workers.h"

namespace {

// One rectangle of the subdivision. Down to a fixed depth its own trace (and the interior of
// a small one) is one piece of work that adds its four children as new pieces; below that
// depth a rectangle's whole subdivision is one piece.
struct TessNode {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int depth = 0;
    bool whole = false;                // the subtree is one piece
    int filled = 0;                    // trace result of a head piece
    TessNode* kids[4] = {nullptr, nullptr, nullptr, nullptr};
    JobRecord rec;
};

bool smallRect(int x0, int y0, int x1, int y1) { return x1 - x0 < 6 || y1 - y0 < 4; }

// A rectangle of an active subdivision: noted as the last one started, traced, and when not
// filled but small, its interior evaluated. Returns 1 when nothing below it remains.
int tessRect(PlotRun& w, int x0, int y0, int x1, int y1, int* filled = nullptr) {
    w.tessx0 = x0, w.tessx1 = x1;
    w.tessy0 = y0, w.tessy1 = y1;
    if (explicitCache(w)) {
        cacheBorder(w, x0, y0, x1, y1);
        cacheSeal(w);
    }
    int fill = traceRect(w, x0, y0, x1, y1);
    if (filled) *filled = fill;
    if (fill) return 1;
    if (!smallRect(x0, y0, x1, y1)) return 0;
    if (explicitCache(w)) {
        cacheInterior(w, x0, y0, x1, y1);
        cacheSeal(w);
    }
    evaluateInterior(w, x0, y0, x1, y1);
    return 1;
}

// The subdivision below a rectangle on a worker, as subdivide() runs it once active, with
// the kernel's batches fetched ahead of each trace and interior.
void tessSubtree(PlotRun& w, int x0, int y0, int x1, int y1) {
    if (w.p.bandskip && !rowsMeetBand(w.p, y0, y1)) return;
    if (tessRect(w, x0, y0, x1, y1) || w.stopped()) return;
    int mx = x0 + (x1 - x0) / 2, my = y0 + (y1 - y0) / 2;
    tessSubtree(w, x0 + 1, y0 + 1, mx, my);
    if (w.stopped()) return;
    tessSubtree(w, mx + 1, y0 + 1, x1 - 1, my);
    if (w.stopped()) return;
    tessSubtree(w, mx + 1, my + 1, x1 - 1, y1 - 1);
    if (w.stopped()) return;
    tessSubtree(w, x0 + 1, my + 1, mx, y1 - 1);
}

// Depth below which a rectangle's subdivision is one piece: enough pieces for every worker.
int wholeDepth(int threads) {
    int d = 2;
    while (d < 7 && (1 << (2 * d)) < 16 * threads) d++;
    return d;
}

}  // namespace

void tesseralParallel(PlotRun& r) {
    const Plot& p = r.p;
    const int threads = r.h.pool->size();
    Workers workers(r, threads + 1);
    const int depthLimit = wholeDepth(threads);

    // Pieces waiting (a stack, so that the scan runs roughly in its own order) and the
    // number being worked on; the workers end when both are empty.
    std::mutex m;
    std::condition_variable more;
    std::vector<std::unique_ptr<TessNode>> nodes;
    std::vector<TessNode*> waiting;
    std::vector<const TessNode*> finished;   // pieces done and not yet shown
    int busy = 0;
    auto newNode = [&](int x0, int y0, int x1, int y1, int depth) {   // with m held
        nodes.push_back(std::make_unique<TessNode>());
        TessNode* n = nodes.back().get();
        n->x0 = x0, n->y0 = y0, n->x1 = x1, n->y1 = y1;
        n->depth = depth;
        n->whole = depth >= depthLimit;
        return n;
    };
    TessNode* root = newNode(0, 0, p.f.rsteps - 1, p.f.isteps - 1, 0);
    waiting.push_back(root);

    auto runNode = [&](PlotRun& w, TessNode& n) {
        beginJob(w, n.rec);
        cacheBegin(w, kCacheExplicit);
        w.tessactive = 1;
        if (p.bandskip && !rowsMeetBand(p, n.y0, n.y1)) {
            n.filled = 1;   // outside the band: nothing below it is computed
        } else if (n.whole) {
            w.tesscount = 1;
            if (explicitCache(w))
                tessSubtree(w, n.x0, n.y0, n.x1, n.y1);
            else
                subdivide(w, n.x0, n.y0, n.x1, n.y1);
        } else {
            w.tesscount = n.depth == 0 ? 0 : 1;   // the first rectangle is never filled
            tessRect(w, n.x0, n.y0, n.x1, n.y1, &n.filled);
        }
        w.cache.end();
        endJob(w, n.rec, !w.stopped());
    };
    auto workerLoop = [&](int, int slot) {
        PlotRun& w = workers.at(slot);
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            if (w.stopped()) break;
            if (waiting.empty()) {
                if (busy == 0) break;
                more.wait_for(lk, std::chrono::milliseconds(1));
                continue;
            }
            TessNode* n = waiting.back();
            waiting.pop_back();
            busy++;
            lk.unlock();
            runNode(w, *n);
            const bool split = n->rec.state.load(std::memory_order_relaxed) == kJobDone &&
                               !n->whole && !n->filled && !smallRect(n->x0, n->y0, n->x1, n->y1);
            lk.lock();
            if (n->rec.state.load(std::memory_order_relaxed) == kJobDone) finished.push_back(n);
            if (split) {
                int mx = n->x0 + (n->x1 - n->x0) / 2, my = n->y0 + (n->y1 - n->y0) / 2;
                n->kids[0] = newNode(n->x0 + 1, n->y0 + 1, mx, my, n->depth + 1);
                n->kids[1] = newNode(mx + 1, n->y0 + 1, n->x1 - 1, my, n->depth + 1);
                n->kids[2] = newNode(mx + 1, my + 1, n->x1 - 1, n->y1 - 1, n->depth + 1);
                n->kids[3] = newNode(n->x0 + 1, my + 1, mx, n->y1 - 1, n->depth + 1);
                for (int c = 3; c >= 0; c--) waiting.push_back(n->kids[c]);
            }
            busy--;
            more.notify_all();
        }
        more.notify_all();
    };

    // A finished piece's bytes are final: a whole subtree, a filled or small rectangle, or
    // the border of one that was split (its children write only inside it).
    auto showNode = [&](const TessNode& n) {
        const int x0 = n.x0 + p.colbase, y0 = n.y0 + p.rowbase;
        const int w = n.x1 - n.x0 + 1, h = n.y1 - n.y0 + 1;
        if (n.whole || n.filled || smallRect(n.x0, n.y0, n.x1, n.y1)) {
            showArea(r, x0, y0, w, h);
            return;
        }
        showArea(r, x0, y0, w, 1);
        showArea(r, x0, y0 + h - 1, w, 1);
        showArea(r, x0, y0, 1, h);
        showArea(r, x0 + w - 1, y0, 1, h);
    };
    Pump pump(r);
    runPieces(r, threads, workerLoop, [&] {
        bool stop = pump.pump();
        if (pump.screenDue()) {
            std::vector<const TessNode*> show;
            {
                std::lock_guard<std::mutex> lk(m);
                show.swap(finished);
            }
            for (const TessNode* n : show) showNode(*n);
        }
        return stop;
    });

    // Pieces in scan order (preorder of the subdivision); the resume point is the first one
    // that did not complete.
    std::vector<const JobRecord*> order;
    const TessNode* resume = nullptr;
    auto walk = [&](auto& self, const TessNode& n) -> bool {
        const int state = n.rec.state.load(std::memory_order_acquire);
        if (state != kJobIdle) order.push_back(&n.rec);
        if (state != kJobDone) {
            resume = &n;
            return true;
        }
        if (n.whole || n.filled || smallRect(n.x0, n.y0, n.x1, n.y1)) return false;
        for (const TessNode* kid : n.kids)
            if (kid && self(self, *kid)) return true;
        return false;
    };
    walk(walk, *root);
    mergeChanges(r, order);
    for (const auto& n : nodes) r.fp.faults += n->rec.faults;
    const Figure& f = p.f;
    if (resume) {
        r.tessx0 = resume->x0, r.tessy0 = resume->y0;
        r.tessx1 = resume->x1, r.tessy1 = resume->y1;
        r.repcol = r.reprow = 1;
        r.bufcol = r.tessx0 + p.colbase + 1;
    } else {
        const JobRecord* lastRec = order.back();
        r.tessx0 = lastRec->tess[0], r.tessy0 = lastRec->tess[1];
        r.tessx1 = lastRec->tess[2], r.tessy1 = lastRec->tess[3];
        r.o.pcr = lastRec->pcr;
        r.o.pci = lastRec->pci;
        r.repcol = f.rsteps;
        r.reprow = f.isteps;
    }
    pushPicture(r);
    showAll(r);
}

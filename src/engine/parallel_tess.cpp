// Tesseral on the worker pool. The first rectangles of the subdivision are shared: their
// borders are cut into parts that any worker evaluates, and the worker that ends the last
// part takes the fill decision and adds the four children. Below a depth a rectangle's whole
// subdivision is one piece, run on one worker rectangle after rectangle in the order their
// borders became known, so that the worker's kernel stream holds the borders of many
// rectangles (and of its next piece) at once instead of draining at each one. At the end of
// a frame, when fewer pieces wait than there are workers, the rectangles taken are shared
// again, down to a smaller size, so that the last workers do not wait on one big piece.
//
// Pixels of different rectangles never write each other's bytes, and a rectangle's fill and
// children only come after its whole border, so the picture is the one-thread scan's. The
// figure values a pixel may change (degree, the limit of p7) are kept per rectangle and
// merged in the scan's own order.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/workers.h"

namespace {

constexpr int kPartPixels = 128;      // border pixels of a shared rectangle's part
constexpr int kLastShareDepth = 6;    // rectangles shared at the end of a frame: down to this depth
constexpr int kStreamAhead = 256;     // pixels a worker keeps in its stream beyond the current stage

bool smallRect(int x0, int y0, int x1, int y1) { return x1 - x0 < 6 || y1 - y0 < 4; }

struct BorderPiece {
    JobRecord rec;
    int from = 0, to = 0;
    BorderPart trace;
};

// A rectangle of the shared part of the subdivision: a whole piece, or a shared rectangle
// whose border is in parts.
struct TessNode {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int depth = 0;
    bool whole = true;
    bool filled = false;
    bool split = false;        // its children are added
    bool coloured = false;     // colour holds the colour of the uniform parts in so far
    int colour = 0;
    int parts = 0, open = 0;   // border parts; those not yet in
    std::unique_ptr<BorderPiece[]> part;
    TessNode* kids[4] = {nullptr, nullptr, nullptr, nullptr};   // null: outside the band
    JobRecord rec;   // whole: the subdivision's record; shared: the decision's state
};

// A rectangle inside a whole piece.
struct LocalRect {
    int x0, y0, x1, y1;
    int kids = -1;           // index of the first of its four children
    bool started = false;    // traced (false: outside the band, or not reached)
    int degree = kNoDegree;  // the last degree its pixels wrote
    double pcr = 0, pci = 0;
};

struct WholePiece {
    TessNode* node = nullptr;   // null: free
    std::vector<LocalRect> rects;
    int open = 0;               // stages not yet run
};

// Work a worker has taken, in the order its pixels went to the kernel stream.
struct Stage {
    enum Kind : unsigned char { kPart, kBorder, kInterior } kind;
    TessNode* node;     // kPart
    WholePiece* piece;  // kBorder, kInterior
    int index;          // the part, or the rectangle of the piece
    int pixels;
};

// What the workers share. The waiting pieces are a stack, so that the scan runs roughly in
// its own order.
struct TessShared {
    struct Item {
        TessNode* node;
        int part;   // -1: a whole piece
    };
    std::mutex m;
    std::condition_variable more;
    std::vector<std::unique_ptr<TessNode>> nodes;
    std::vector<Item> waiting;
    std::atomic<int> waitingCount{0};
    int undecided = 0;                       // shared rectangles still to decide
    std::vector<const TessNode*> finished;   // not yet shown
    int threads = 1;
    int depthLimit = 4;
    const Plot* plot = nullptr;
    bool bandskip = false;

    // With m held.
    TessNode* newNode(int x0, int y0, int x1, int y1, int depth) {
        nodes.push_back(std::make_unique<TessNode>());
        TessNode* n = nodes.back().get();
        n->x0 = x0, n->y0 = y0, n->x1 = x1, n->y1 = y1;
        n->depth = depth;
        return n;
    }
    void pushItem(TessNode* n, int part) {
        waiting.push_back({n, part});
        waitingCount.store(static_cast<int>(waiting.size()), std::memory_order_relaxed);
    }
    // Cuts n's border into parts and puts them on the stack, part 0 on top.
    void share(TessNode* n) {
        n->whole = false;
        const int len = borderLength(n->x0, n->y0, n->x1, n->y1);
        n->parts = n->open = (len + kPartPixels - 1) / kPartPixels;
        n->part = std::make_unique<BorderPiece[]>(n->parts);
        for (int k = 0; k < n->parts; k++) {
            n->part[k].from = static_cast<int>(static_cast<long>(len) * k / n->parts);
            n->part[k].to = static_cast<int>(static_cast<long>(len) * (k + 1) / n->parts);
        }
        undecided++;
        for (int k = n->parts - 1; k >= 0; k--) pushItem(n, k);
    }
    // A new rectangle of the subdivision: a whole piece below the depth limit or when small.
    void add(TessNode* n) {
        if (n->depth >= depthLimit || smallRect(n->x0, n->y0, n->x1, n->y1))
            pushItem(n, -1);
        else
            share(n);
    }
    // Adds n's four children (those in the band).
    void split(TessNode* n) {
        n->split = true;
        const int mx = n->x0 + (n->x1 - n->x0) / 2, my = n->y0 + (n->y1 - n->y0) / 2;
        const int kid[4][4] = {{n->x0 + 1, n->y0 + 1, mx, my},
                               {mx + 1, n->y0 + 1, n->x1 - 1, my},
                               {mx + 1, my + 1, n->x1 - 1, n->y1 - 1},
                               {n->x0 + 1, my + 1, mx, n->y1 - 1}};
        for (int c = 0; c < 4; c++)
            if (!bandskip || rowsMeetBand(*plot, kid[c][1], kid[c][3]))
                n->kids[c] = newNode(kid[c][0], kid[c][1], kid[c][2], kid[c][3], n->depth + 1);
        for (int c = 3; c >= 0; c--)
            if (n->kids[c]) add(n->kids[c]);
        more.notify_all();
    }
    // Takes the piece on top; a whole one is shared instead when fewer pieces wait than
    // there are workers, so that its children go to the idle ones.
    bool take(Item& it) {
        if (waiting.empty()) return false;
        it = waiting.back();
        waiting.pop_back();
        waitingCount.store(static_cast<int>(waiting.size()), std::memory_order_relaxed);
        TessNode* n = it.node;
        if (it.part < 0 && n->depth <= kLastShareDepth && static_cast<int>(waiting.size()) < threads &&
            !smallRect(n->x0, n->y0, n->x1, n->y1)) {
            share(n);
            more.notify_all();
            it = waiting.back();
            waiting.pop_back();
            waitingCount.store(static_cast<int>(waiting.size()), std::memory_order_relaxed);
        }
        return true;
    }
};

void startRecord(PlotRun& w, JobRecord& rec, int x0, int y0, int x1, int y1) {
    rec.degree = kNoDegree;
    rec.limit = w.o.run.limit;
    rec.pcr = w.o.pcr;
    rec.pci = w.o.pci;
    rec.tess[0] = x0, rec.tess[1] = y0, rec.tess[2] = x1, rec.tess[3] = y1;
    rec.state.store(kJobRunning, std::memory_order_relaxed);
}

class TessWorker {
public:
    TessWorker(PlotRun& w, TessShared& s) : w_(w), s_(s) {}
    void run();

private:
    void push(const Stage& st);
    bool topUp(std::unique_lock<std::mutex>& lk);
    void start(const TessShared::Item& it);
    void runStage(const Stage& st);
    void runPart(TessNode& n, int k);
    void settle(TessNode& n);
    void runBorder(WholePiece& piece, int i);
    void runInterior(WholePiece& piece, int i);
    void note(WholePiece& piece, int i);
    void finish(WholePiece& piece);

    PlotRun& w_;
    TessShared& s_;
    std::deque<Stage> fifo_;
    int queued_ = 0;   // pixels of the stages in fifo_
    int ahead_ = 0;    // pixels to keep in the stream beyond the current stage
    std::vector<std::unique_ptr<WholePiece>> pieces_;
};

void TessWorker::push(const Stage& st) {
    fifo_.push_back(st);
    queued_ += st.pixels;
    if (st.kind == Stage::kPart) {
        const TessNode& n = *st.node;
        const BorderPiece& bp = n.part[st.index];
        announceBorder(w_, n.x0, n.y0, n.x1, n.y1, bp.from, bp.to);
    } else {
        const LocalRect& lr = st.piece->rects[st.index];
        if (st.kind == Stage::kBorder)
            announceBorder(w_, lr.x0, lr.y0, lr.x1, lr.y1, 0, borderLength(lr.x0, lr.y0, lr.x1, lr.y1));
        else
            announceInterior(w_, lr.x0, lr.y0, lr.x1, lr.y1);
    }
}

// Takes pieces until the stream holds enough beyond the current stage; with lk held on
// entry, released on return. Returns false when it took none.
bool TessWorker::topUp(std::unique_lock<std::mutex>& lk) {
    TessShared::Item taken[8];
    int n = 0, pixels = queued_;
    // More than one only while there is enough for every worker.
    while (n < 8 && (n == 0 || (pixels < ahead_ && static_cast<int>(s_.waiting.size()) > s_.threads)) &&
           s_.take(taken[n])) {
        const TessNode& t = *taken[n].node;
        pixels += taken[n].part >= 0 ? t.part[taken[n].part].to - t.part[taken[n].part].from
                                     : borderLength(t.x0, t.y0, t.x1, t.y1);
        n++;
    }
    lk.unlock();
    for (int k = 0; k < n; k++) start(taken[k]);
    return n > 0;
}

void TessWorker::start(const TessShared::Item& it) {
    TessNode& n = *it.node;
    if (it.part >= 0) {
        BorderPiece& bp = n.part[it.part];
        startRecord(w_, bp.rec, n.x0, n.y0, n.x1, n.y1);
        push({Stage::kPart, &n, nullptr, it.part, bp.to - bp.from});
        return;
    }
    WholePiece* piece = nullptr;
    for (auto& p : pieces_)
        if (!p->node) piece = p.get();
    if (!piece) {
        pieces_.push_back(std::make_unique<WholePiece>());
        piece = pieces_.back().get();
    }
    piece->node = &n;
    piece->rects.clear();
    piece->rects.push_back({n.x0, n.y0, n.x1, n.y1});
    piece->open = 1;
    startRecord(w_, n.rec, n.x0, n.y0, n.x1, n.y1);
    push({Stage::kBorder, nullptr, piece, 0, borderLength(n.x0, n.y0, n.x1, n.y1)});
}

void TessWorker::run() {
    w_.fp.faults = 0;
    w_.tessactive = 1;
    ahead_ = w_.eval->runsAhead() ? kStreamAhead : 0;   // without a stream: one piece at a time
    while (!w_.stopped()) {
        if (fifo_.empty()) {
            std::unique_lock<std::mutex> lk(s_.m);
            if (topUp(lk)) continue;
            lk.lock();
            if (!s_.waiting.empty()) continue;   // pieces came in meanwhile
            if (s_.undecided == 0) break;
            s_.more.wait_for(lk, std::chrono::milliseconds(1));
            continue;
        }
        const Stage st = fifo_.front();
        fifo_.pop_front();
        queued_ -= st.pixels;
        if (queued_ < ahead_ && s_.waitingCount.load(std::memory_order_relaxed) > 0) {
            std::unique_lock<std::mutex> lk(s_.m);
            topUp(lk);
        }
        runStage(st);
    }
    // Stopped: what was taken and not run stays cut.
    for (const Stage& st : fifo_)
        if (st.kind == Stage::kPart) st.node->part[st.index].rec.state.store(kJobCut, std::memory_order_release);
    fifo_.clear();
    for (auto& p : pieces_)
        if (p->node) finish(*p);
    w_.eval->forget();
}

void TessWorker::runStage(const Stage& st) {
    if (st.kind == Stage::kPart) {
        runPart(*st.node, st.index);
        return;
    }
    WholePiece& piece = *st.piece;
    if (st.kind == Stage::kBorder)
        runBorder(piece, st.index);
    else
        runInterior(piece, st.index);
    if (--piece.open == 0) finish(piece);
}

void TessWorker::runPart(TessNode& n, int k) {
    BorderPiece& bp = n.part[k];
    w_.o.run.degree = kNoDegree;
    w_.tessx0 = n.x0, w_.tessy0 = n.y0, w_.tessx1 = n.x1, w_.tessy1 = n.y1;
    traceBorderPart(w_, n.x0, n.y0, n.x1, n.y1, bp.from, bp.to, bp.trace);
    bp.rec.degree = w_.o.run.degree;
    bp.rec.limit = w_.o.run.limit;
    bp.rec.pcr = w_.o.pcr;
    bp.rec.pci = w_.o.pci;
    bp.rec.state.store(bp.trace.complete && !w_.stopped() ? kJobDone : kJobCut, std::memory_order_release);
    // A part that shows the border is not uniform decides that the rectangle is split: its
    // children need not wait for the other parts.
    std::unique_lock<std::mutex> lk(s_.m);
    const BorderPart& t = bp.trace;
    if (!n.split && t.complete && !w_.stopped()) {
        if (!t.uniform || (n.coloured && t.colour != n.colour))
            s_.split(&n);
        else if (!n.coloured)
            n.coloured = true, n.colour = t.colour;
    }
    if (--n.open > 0) return;
    lk.unlock();
    settle(n);
}

// The last part of a shared rectangle's border is in: unless it is split already, the fill
// decision, then the fill or the children.
void TessWorker::settle(TessNode& n) {
    bool complete = true, uniform = true;
    const int colour = n.part[0].trace.colour;
    for (int k = 0; k < n.parts; k++) {
        const BorderPiece& bp = n.part[k];
        if (bp.rec.state.load(std::memory_order_acquire) != kJobDone) complete = false;
        if (!bp.trace.uniform || bp.trace.colour != colour) uniform = false;
    }
    bool filled = false;
    if (!n.split) {
        w_.tesscount = n.depth == 0 ? 0 : 1;   // the first rectangle is never filled
        filled = complete && fillTraced(w_, n.x0, n.y0, n.x1, n.y1, uniform, colour);
    }
    const bool done = complete && !w_.stopped();
    std::lock_guard<std::mutex> lk(s_.m);
    n.filled = filled;
    if (done && !filled && !n.split) s_.split(&n);
    n.rec.state.store(done ? kJobDone : kJobCut, std::memory_order_release);
    if (done) s_.finished.push_back(&n);
    s_.undecided--;
    s_.more.notify_all();
}

void TessWorker::note(WholePiece& piece, int i) {
    LocalRect& lr = piece.rects[i];
    if (w_.o.run.degree != kNoDegree) lr.degree = w_.o.run.degree;
    lr.pcr = w_.o.pcr;
    lr.pci = w_.o.pci;
}

// A rectangle of a whole piece: traced; when not filled, its interior (small) or its
// children follow as stages of their own.
void TessWorker::runBorder(WholePiece& piece, int i) {
    const LocalRect r = piece.rects[i];
    piece.rects[i].started = true;
    w_.o.run.degree = kNoDegree;
    w_.tessx0 = r.x0, w_.tessy0 = r.y0, w_.tessx1 = r.x1, w_.tessy1 = r.y1;
    BorderPart t;
    traceBorderPart(w_, r.x0, r.y0, r.x1, r.y1, 0, borderLength(r.x0, r.y0, r.x1, r.y1), t);
    w_.tesscount = piece.node->depth == 0 && i == 0 ? 0 : 1;
    const bool filled = fillTraced(w_, r.x0, r.y0, r.x1, r.y1, t.uniform, t.colour);
    note(piece, i);
    if (filled || w_.stopped()) return;
    if (smallRect(r.x0, r.y0, r.x1, r.y1)) {
        piece.open++;
        push({Stage::kInterior, nullptr, &piece, i, (r.x1 - r.x0 - 1) * (r.y1 - r.y0 - 1)});
        return;
    }
    const int mx = r.x0 + (r.x1 - r.x0) / 2, my = r.y0 + (r.y1 - r.y0) / 2;
    const int first = static_cast<int>(piece.rects.size());
    piece.rects[i].kids = first;
    piece.rects.push_back({r.x0 + 1, r.y0 + 1, mx, my});
    piece.rects.push_back({mx + 1, r.y0 + 1, r.x1 - 1, my});
    piece.rects.push_back({mx + 1, my + 1, r.x1 - 1, r.y1 - 1});
    piece.rects.push_back({r.x0 + 1, my + 1, mx, r.y1 - 1});
    for (int c = first; c < first + 4; c++) {
        const LocalRect& k = piece.rects[c];
        if (w_.p.bandskip && !rowsMeetBand(w_.p, k.y0, k.y1)) continue;
        piece.open++;
        push({Stage::kBorder, nullptr, &piece, c, borderLength(k.x0, k.y0, k.x1, k.y1)});
    }
}

void TessWorker::runInterior(WholePiece& piece, int i) {
    const LocalRect r = piece.rects[i];
    w_.o.run.degree = kNoDegree;
    evaluateInterior(w_, r.x0, r.y0, r.x1, r.y1);
    note(piece, i);
}

// The piece's record: the figure values of its rectangles in the scan's order (depth first)
// and the last rectangle that order starts.
void TessWorker::finish(WholePiece& piece) {
    JobRecord& rec = piece.node->rec;
    int last = -1;
    auto walk = [&](auto& self, int i) -> void {
        const LocalRect& lr = piece.rects[i];
        if (!lr.started) return;
        last = i;
        if (lr.degree != kNoDegree) rec.degree = lr.degree;
        if (lr.kids >= 0)
            for (int c = 0; c < 4; c++) self(self, lr.kids + c);
    };
    walk(walk, 0);
    rec.limit = w_.o.run.limit;
    if (last >= 0) {
        const LocalRect& lr = piece.rects[last];
        rec.pcr = lr.pcr;
        rec.pci = lr.pci;
        rec.tess[0] = lr.x0, rec.tess[1] = lr.y0, rec.tess[2] = lr.x1, rec.tess[3] = lr.y1;
    }
    const bool done = piece.open == 0 && !w_.stopped();
    rec.state.store(done ? kJobDone : kJobCut, std::memory_order_release);
    if (done) {
        std::lock_guard<std::mutex> lk(s_.m);
        s_.finished.push_back(piece.node);
    }
    piece.node = nullptr;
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
    const int threads = r.set.pool->size();
    Workers workers(r, threads + 1);
    std::vector<long> faults(threads + 1, 0);
    TessShared s;
    s.threads = threads;
    s.depthLimit = wholeDepth(threads);
    TessNode* root = s.newNode(0, 0, p.f.rsteps - 1, p.f.isteps - 1, 0);
    s.plot = &p;
    s.bandskip = p.bandskip;
    const bool any = !p.bandskip || rowsMeetBand(p, root->y0, root->y1);
    if (any && smallRect(root->x0, root->y0, root->x1, root->y1)) {
        s.pushItem(root, -1);
    } else if (any) {
        s.split(root);   // never filled: its children start with it, after it
        s.share(root);
    }

    auto work = [&](int, int slot) {
        PlotRun& w = workers.at(slot);
        TessWorker(w, s).run();
        faults[slot] += w.fp.faults;
        std::lock_guard<std::mutex> lk(s.m);
        s.more.notify_all();
    };

    // A finished piece's bytes are final: a whole subdivision, a filled rectangle, or the
    // border of one that was split (its children write only inside it).
    auto showNode = [&](const TessNode& n) {
        const int x0 = n.x0 + p.colbase, y0 = n.y0 + p.rowbase;
        const int w = n.x1 - n.x0 + 1, h = n.y1 - n.y0 + 1;
        if (n.whole || n.filled) {
            showArea(r, x0, y0, w, h);
            return;
        }
        showArea(r, x0, y0, w, 1);
        showArea(r, x0, y0 + h - 1, w, 1);
        showArea(r, x0, y0, 1, h);
        showArea(r, x0 + w - 1, y0, 1, h);
    };
    Pump pump(r);
    if (any)
        runPieces(r, threads, work, [&] {
            bool stop = pump.pump();
            if (pump.screenDue()) {
                std::vector<const TessNode*> show;
                {
                    std::lock_guard<std::mutex> lk(s.m);
                    show.swap(s.finished);
                }
                for (const TessNode* n : show) showNode(*n);
            }
            return stop;
        });

    // Records in scan order (preorder of the subdivision); the resume point is the first
    // rectangle that did not complete.
    std::vector<const JobRecord*> order;
    const TessNode* resume = nullptr;
    auto reached = [&](const TessNode& n, const JobRecord& rec) {
        const int state = rec.state.load(std::memory_order_acquire);
        if (state != kJobIdle) order.push_back(&rec);
        if (state == kJobDone) return false;
        resume = &n;
        return true;
    };
    auto walk = [&](auto& self, const TessNode& n) -> bool {
        if (n.whole) return reached(n, n.rec);
        for (int k = 0; k < n.parts; k++)
            if (reached(n, n.part[k].rec)) return true;
        if (n.rec.state.load(std::memory_order_acquire) != kJobDone) {
            resume = &n;
            return true;
        }
        if (n.filled) return false;
        for (const TessNode* kid : n.kids)
            if (kid && self(self, *kid)) return true;
        return false;
    };
    if (any) walk(walk, *root);
    mergeChanges(r, order);
    for (long f : faults) r.fp.faults += f;
    const Figure& f = p.f;
    if (resume) {
        r.tessx0 = resume->x0, r.tessy0 = resume->y0;
        r.tessx1 = resume->x1, r.tessy1 = resume->y1;
        r.repcol = r.reprow = 1;
        r.bufcol = r.tessx0 + p.colbase + 1;
    } else {
        if (!order.empty()) {
            const JobRecord* lastRec = order.back();
            r.tessx0 = lastRec->tess[0], r.tessy0 = lastRec->tess[1];
            r.tessx1 = lastRec->tess[2], r.tessy1 = lastRec->tess[3];
            r.o.pcr = lastRec->pcr;
            r.o.pci = lastRec->pci;
        }
        r.repcol = f.rsteps;
        r.reprow = f.isteps;
    }
    pushPicture(r);
    showAll(r);
}

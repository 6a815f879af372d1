// Parallel scans: line scan by columns, solid guessing by 16x12 blocks, tesseral by
// independent rectangles. Every worker plots on its own copy of the run; pixels of different
// pieces never touch the same bytes, so the picture is that of the one-thread scan. The few
// figure values a plot changes are merged in scan order afterwards.
#include "engine/parallel.h"

#include <cfenv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/kernel.h"
#include "engine/run.h"
#include "engine/threadpool.h"
#include "figure/fpsig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoDegree = INT_MIN;   // marks "this piece did not write degree"
constexpr int kScreenMs = 20;        // least time between two screen updates of a plot
constexpr int kPumpMs = 4;           // most time between two message pumps

bool mirrorsColumns(const Plot& p) { return p.symactive && (p.f.symmetry == 2 || p.f.symmetry == 3); }
bool mirrorsRows(const Plot& p) { return p.symactive && (p.f.symmetry == 1 || p.f.symmetry == 3); }

// ---- Kernel results of one batch of pixels, found by position -----------------------------

// Off; batches fetched by the parallel scans; fetched on a miss: the rest of a line-scan
// column, the border or interior of the solid-guessing rectangle the miss starts, or of the
// tesseral rectangle being traced.
enum CacheMode { kCacheOff, kCacheExplicit, kCacheColumns, kCacheBlocks, kCacheRects };

// A batch is taken in the order it was fetched, so the results are looked up at a cursor
// (with a short look ahead for the pixels a batch leaves out): no table to fill or probe.
struct InlineCache {
    static constexpr int kLookAhead = 4;
    int mode = kCacheOff;
    int kind = kKernelScalar;
    int columnEnd = 0;   // line scan: one past the last column of the piece being scanned
    std::vector<KernelPixel> px, heldPx;   // pending batch / batch with results
    std::vector<unsigned> keys, heldKeys;
    std::vector<KernelResult> res;
    size_t cursor = 0;
    // The pixel mappings of a batch run with the flags held aside, so that they never count
    // against the pixel being evaluated; heldClean says they raised none.
    unsigned heldFlags = 0;
    bool holding = false, heldClean = false;

    static unsigned keyOf(int x, int y) {
        return (static_cast<unsigned>(x) << 16) ^ static_cast<unsigned>(y) ^ 0x80000000u;
    }
    // Forgets the results held.
    void invalidate() {
        heldKeys.clear();
        cursor = 0;
    }
    void clear() {
        if (holding) fpFlagsRelease(heldFlags);
        holding = false;
        px.clear();
        keys.clear();
    }
    void hold() {
        if (holding) return;
        heldFlags = fpFlagsHold();
        holding = true;
    }
    void add(int x, int y, const KernelPixel& k) {
        px.push_back(k);
        keys.push_back(keyOf(x, y));
    }
    void run(int iterations, double bailout) {
        const size_t n = px.size();
        bool clean = !holding || fpFlagsRelease(heldFlags) == 0;
        holding = false;
        if (n == 0) return;
        heldClean = clean;
        res.resize(n);
        runKernel(kind, px.data(), res.data(), static_cast<int>(n), iterations, bailout);
        px.swap(heldPx);
        keys.swap(heldKeys);
        cursor = 0;
        clear();
    }
    // Index of (x, y) in the held batch, or -1.
    long find(int x, int y) {
        const unsigned key = keyOf(x, y);
        const size_t n = heldKeys.size();
        for (size_t i = cursor; i < n && i < cursor + kLookAhead; i++)
            if (heldKeys[i] == key) {
                cursor = i + 1;
                return static_cast<long>(i);
            }
        return -1;
    }
};

thread_local InlineCache tlsCache;

// The kernel may stand in for the inline loop of this plot.
bool kernelApplies(const PlotRun& r) {
    return r.p.inlinepath && r.p.f.filter == 0 && plotKernel() != kKernelScalar;
}

// Start of the inline loop for pixel (column, row), as pixel evaluation sets it up. The
// consumer compares it with the real start, so a difference only costs the kernel's work.
bool kernelStart(const PlotRun& r, int column, int row, KernelPixel& k) {
    const Figure& f = r.p.f;
    if (f.rotation != 0 || r.p.autocentre) return false;   // the first mapping is still due
    // The mapping writes only z and c (reading c back for plane type 12).
    thread_local Orbit s;
    if (f.julia == 13) {
        double q = f.quarterflag ? 4 : 1;
        s.pcr = f.cr + f.cx / f.isteps / q * row;
        s.pci = f.ci + f.cy / f.isteps / q * row;
    } else if (f.julia == 11) {
        s.pcr = f.cr;
        s.pci = f.ci;
    }
    mapPixel(s, const_cast<Plot&>(r.p), column, row);
    k = {s.zx, s.zy, s.pcr, s.pci};
    return true;
}

void cacheAdd(const PlotRun& r, int x, int y) {
    KernelPixel k;
    tlsCache.hold();
    if (kernelStart(r, x, y, k)) tlsCache.add(x, y, k);
}

void cacheRun(const PlotRun& r) { tlsCache.run(r.p.f.iterations, r.p.bailout); }

// Border of (x0, y0, x1, y1) in the order the tracing visits it.
void cacheBorder(const PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0; x < x1; x++) cacheAdd(r, x, y0);
    for (int y = y0; y < y1; y++) cacheAdd(r, x1, y);
    for (int x = x1; x > x0; x--) cacheAdd(r, x, y1);
    for (int y = y1; y > y0; y--) cacheAdd(r, x0, y);
}

void cacheInterior(const PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0 + 1; x < x1; x++)
        for (int y = y0 + 1; y < y1; y++) cacheAdd(r, x, y);
}

// Rest of a line-scan column from `row`, and on one thread whole columns after it until the
// batch holds about kColumnBatch pixels: a batch's last pixels run in a few lanes only, so
// fewer, larger batches keep the lanes fuller. The parallel pieces keep one column a batch:
// larger batches on every worker cost more in fresh memory than they gain.
constexpr int kColumnBatch = 2048;

void cacheColumn(const PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    int end = p.f.isteps;
    if (mirrorsRows(p) && p.halfrow + 2 < end) end = p.halfrow + 2;
    for (int y = row; y < end; y++) cacheAdd(r, column, y);
    int pixels = end - row;
    for (int x = column + 1; x < tlsCache.columnEnd && pixels < kColumnBatch && end > 0; x++, pixels += end)
        for (int y = 0; y < end; y++) cacheAdd(r, x, y);
    cacheRun(r);
}

// The one-thread solid guessing scan has missed at (x, y): when that is where the tracing of
// a block or sub-block, or the interior of a sub-block, begins, fetch that whole piece.
void cacheBlockPiece(const PlotRun& r, int x, int y) {
    if (x < r.firstcol || y < r.firstrow) return;
    const int off = r.firstcol + (x - r.firstcol) / 16 * 16;
    const int t = r.firstrow + (y - r.firstrow) / 12 * 12;
    const int dx = x - off, dy = y - t;
    if (dx == 0 && dy == 0) {
        cacheBorder(r, off, t, off + 15, t + 11);
    } else {
        static const int corners[4][2] = {{1, 1}, {8, 1}, {8, 6}, {1, 6}};
        for (const auto& c : corners) {
            const int x0 = off + c[0], y0 = t + c[1];
            if (dx == c[0] && dy == c[1]) cacheBorder(r, x0, y0, x0 + 6, y0 + 4);
            if (dx == c[0] + 1 && dy == c[1] + 1) cacheInterior(r, x0, y0, x0 + 6, y0 + 4);
        }
    }
    cacheRun(r);
}

// The one-thread tesseral scan has missed at (x, y). The scan notes each rectangle in
// tessx0 .. tessy1 before tracing it, so a miss at its corner starts its border and one just
// inside the corner of a small one starts its interior.
void cacheRectPiece(const PlotRun& r, int x, int y) {
    const Figure& f = r.p.f;
    const int x0 = f.tessx0, y0 = f.tessy0, x1 = f.tessx1, y1 = f.tessy1;
    if (x == x0 && y == y0)
        cacheBorder(r, x0, y0, x1, y1);
    else if (x == x0 + 1 && y == y0 + 1 && (x1 - x0 < 6 || y1 - y0 < 4))
        cacheInterior(r, x0, y0, x1, y1);
    cacheRun(r);
}

struct CacheScope {   // kernel use of this thread for one piece of work
    explicit CacheScope(const PlotRun& r, int mode) {
        tlsCache.mode = kernelApplies(r) ? mode : kCacheOff;
        tlsCache.kind = plotKernel();
        tlsCache.columnEnd = 0;
        tlsCache.clear();
        tlsCache.invalidate();
        fpPixelForget();
    }
    ~CacheScope() {
        tlsCache.mode = kCacheOff;
        tlsCache.clear();   // puts back flags held for a batch that was never run
    }
};

bool explicitCache() { return tlsCache.mode == kCacheExplicit; }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Worker copies of the run ----------------------------------------------------------

unsigned g_generation = 0;   // written by the plotting thread only, before the jobs start

struct WorkerRun {
    unsigned generation = 0;
    std::unique_ptr<PlotRun> run;
};
thread_local WorkerRun tlsRun;

PlotRun& workerRun(const PlotRun& tmpl, unsigned generation) {
    if (!tlsRun.run) tlsRun.run = std::make_unique<PlotRun>();
    if (tlsRun.generation != generation) {
        *tlsRun.run = tmpl;
        tlsRun.generation = generation;
    }
    return *tlsRun.run;
}

// What one piece of work left behind, read by the plotting thread after it ended.
enum { kJobIdle = 0, kJobRunning, kJobDone, kJobCut };
struct JobRecord {
    std::atomic<int> state{kJobIdle};
    std::atomic<int> progress{0}; // line scan: columns of the piece complete
    int degree = kNoDegree;
    double limit = 0;
    double pcr = 0, pci = 0;
    int tess[4] = {0, 0, 0, 0};   // tessx0, tessy0, tessx1, tessy1 after the piece
};

void beginJob(PlotRun& w, JobRecord& rec) {
    rec.state.store(kJobRunning, std::memory_order_relaxed);
    w.p.f.degree = kNoDegree;
}

void endJob(PlotRun& w, JobRecord& rec, bool complete) {
    rec.degree = w.p.f.degree;
    rec.limit = w.p.f.limit;
    rec.pcr = w.o.pcr;
    rec.pci = w.o.pci;
    rec.tess[0] = w.p.f.tessx0;
    rec.tess[1] = w.p.f.tessy0;
    rec.tess[2] = w.p.f.tessx1;
    rec.tess[3] = w.p.f.tessy1;
    rec.state.store(complete ? kJobDone : kJobCut, std::memory_order_release);
}

// The template every worker copies: the driver's run without the shell's hooks (only the
// plotting thread talks to the shell) but with its stop request.
PlotRun workerTemplate(const PlotRun& r) {
    PlotRun t = r;
    t.h = PlotHooks{};
    t.h.stopflag = r.h.stopflag;
    return t;
}

// The first pixel mapping of a plot turns the corners (rotation) and picks the inversion
// circle (Auto Coords); done once here so that no worker does it again.
void applyFirstMapping(PlotRun& r) {
    const Figure& f = r.p.f;
    if (f.julia < 10 || f.julia > 13) return;
    if (f.rotation == 0 && !(f.invert && r.p.autocentre)) return;
    Orbit s = r.o;
    mapPixel(s, r.p, 0, 0);
}

// Figure values the pieces changed, merged as the one-thread scan leaves them: the last
// write of degree in scan order, the floored limit of p7.
void mergeFigure(PlotRun& r, const std::vector<const JobRecord*>& inOrder) {
    Figure& f = r.p.f;
    const double limit0 = f.limit;
    for (const JobRecord* j : inOrder) {
        if (j->state.load(std::memory_order_acquire) == kJobIdle) continue;
        if (j->degree != kNoDegree) f.degree = j->degree;
        if (std::memcmp(&j->limit, &limit0, sizeof limit0) != 0) f.limit = j->limit;
    }
}

// ---- Running the pieces with the plotting thread pumping -------------------------------

struct Pump {
    PlotRun& r;
    Clock::time_point lastScreen = Clock::now();
    explicit Pump(PlotRun& run) : r(run) {}
    // True when a screen update is due.
    bool screenDue() {
        auto now = Clock::now();
        if (now - lastScreen < std::chrono::milliseconds(kScreenMs)) return false;
        lastScreen = now;
        return true;
    }
    bool pump() {
        if (r.h.pump) r.h.pump(r.h.ctx);
        return r.stopped();
    }
};

void showAll(PlotRun& r) { showArea(r, 0, 0, r.p.picwidth, r.p.picheight); }

int firstUnfinished(const std::vector<JobRecord>& jobs) {
    int n = static_cast<int>(jobs.size());
    for (int i = 0; i < n; i++)
        if (jobs[i].state.load(std::memory_order_acquire) != kJobDone) return i;
    return n;
}

// ---- Line scan by columns ----------------------------------------------------------------

struct LinePlan {
    int first = 0, count = 0;
    bool mirrorEnd = false;   // the scan ends at the mirror line and counts as complete
};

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

// Adjacent columns share the cache lines of the picture rows, so a job takes a few of them
// at once: threads then rarely write into the same line.
int lineSpan(int columns) {
    int span = columns / (8 * plotPool().size());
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

void lineScanParallel(PlotRun& r, const LinePlan& plan) {
    Plot& p = r.p;
    const int isteps = p.f.isteps;
    const int bufcol0 = r.bufcol;
    applyFirstMapping(r);
    const PlotRun tmpl = workerTemplate(r);
    const unsigned gen = ++g_generation;
    const int span = lineSpan(plan.count);
    const int count = (plan.count + span - 1) / span;
    std::vector<JobRecord> jobs(count);
    const std::vector<int> startOrder = lineStartOrder(count, span, plotPool().size());

    auto job = [&](int i) {
        const int j = startOrder[i];
        PlotRun& w = workerRun(tmpl, gen);
        JobRecord& rec = jobs[j];
        beginJob(w, rec);
        CacheScope scope(w, kCacheColumns);
        bool complete = true;
        const int end = (j + 1) * span < plan.count ? (j + 1) * span : plan.count;
        for (int c = j * span; c < end && complete; c++) {
            w.bufcol = bufcol0 + c;
            w.bufrow = w.p.rowbase;
            for (int row = 0; row < isteps; row++) {
                if (!evaluatePixel(w, plan.first + c, row)) {
                    complete = false;
                    break;
                }
                if (mirrorsRows(w.p) && row > w.p.halfrow) break;
            }
            if (complete) rec.progress.store(c - j * span + 1, std::memory_order_release);
        }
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
        bool pushed = false;
        for (int k = 0; k < count;) {
            if (shown[k] || jobs[k].state.load(std::memory_order_acquire) != kJobDone) {
                k++;
                continue;
            }
            int e = k;
            while (e < count && !shown[e] && jobs[e].state.load(std::memory_order_acquire) == kJobDone)
                shown[e++] = 1;
            if (!pushed) pushPicture(r);
            pushed = true;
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
    plotPool().run(count, job, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    }, kPumpMs);
    screen(true);

    const int k = firstUnfinished(jobs);
    const int done = doneColumns();
    std::vector<const JobRecord*> order;
    for (int j = 0; j < count && j <= k; j++) order.push_back(&jobs[j]);
    mergeFigure(r, order);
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

// ---- Solid guessing by blocks ------------------------------------------------------------

struct SolidPlan {
    int firstcol = 0, firstrow = 0;
    int stripes = 0, blocks = 0;   // block columns to compute, blocks in each
    bool mirrorEnd = false;        // the block columns end at the mirror line
    int lastRow = 0;               // the row the one-thread scan reports after a stripe
};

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
    return s;
}

// One 16x12 block and, where its border is not uniform, its four sub-blocks.
void solidBlock(PlotRun& w, int off, int t) {
    if (explicitCache()) {
        cacheBorder(w, off, t, off + 15, t + 11);
        cacheRun(w);
    }
    if (traceRect(w, off, t, off + 15, t + 11)) return;
    const int sub[4][4] = {{off + 1, t + 1, off + 7, t + 5},
                           {off + 8, t + 1, off + 14, t + 5},
                           {off + 8, t + 6, off + 14, t + 10},
                           {off + 1, t + 6, off + 7, t + 10}};
    if (!explicitCache()) {
        for (const auto& b : sub)
            if (!traceRect(w, b[0], b[1], b[2], b[3])) evaluateInterior(w, b[0], b[1], b[2], b[3]);
        return;
    }
    // With the kernel the four borders go first, as one batch, then the interiors still
    // needed: the sub-blocks share no pixel, and the inline path changes no figure value,
    // so the order of the sub-blocks' pixels does not matter.
    for (const auto& b : sub) cacheBorder(w, b[0], b[1], b[2], b[3]);
    cacheRun(w);
    bool filled[4];
    for (int i = 0; i < 4; i++) filled[i] = traceRect(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
    for (int i = 0; i < 4; i++)
        if (!filled[i]) cacheInterior(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
    cacheRun(w);
    for (int i = 0; i < 4; i++)
        if (!filled[i]) evaluateInterior(w, sub[i][0], sub[i][1], sub[i][2], sub[i][3]);
}

void solidGuessParallel(PlotRun& r, const SolidPlan& plan) {
    Plot& p = r.p;
    applyFirstMapping(r);
    const PlotRun tmpl = workerTemplate(r);
    const unsigned gen = ++g_generation;
    const int count = plan.stripes * plan.blocks;
    std::vector<JobRecord> jobs(count);

    auto job = [&](int j) {
        PlotRun& w = workerRun(tmpl, gen);
        JobRecord& rec = jobs[j];
        beginJob(w, rec);
        CacheScope scope(w, kCacheExplicit);
        const int off = plan.firstcol + 16 * (j / plan.blocks);
        const int t = plan.firstrow + 12 * (j % plan.blocks);
        solidBlock(w, off, t);
        endJob(w, rec, !w.stopped());
    };

    Pump pump(r);
    int shown = 0;   // block columns on the screen
    auto screen = [&](bool force) {
        int done = firstUnfinished(jobs) / plan.blocks;
        if (done > shown && (force || pump.screenDue())) {
            pushPicture(r);
            showArea(r, plan.firstcol + 16 * shown + p.colbase, 0, 16 * (done - shown), p.picheight);
            shown = done;
        }
    };
    plotPool().run(count, job, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    }, kPumpMs);
    screen(true);

    const int k = firstUnfinished(jobs);
    std::vector<const JobRecord*> order;
    for (int j = 0; j < count && j <= k; j++) order.push_back(&jobs[j]);
    mergeFigure(r, order);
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

// ---- Tesseral by rectangles --------------------------------------------------------------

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
    Figure& f = w.p.f;
    f.tessx0 = x0, f.tessx1 = x1;
    f.tessy0 = y0, f.tessy1 = y1;
    if (explicitCache()) {
        cacheBorder(w, x0, y0, x1, y1);
        cacheRun(w);
    }
    int fill = traceRect(w, x0, y0, x1, y1);
    if (filled) *filled = fill;
    if (fill) return 1;
    if (!smallRect(x0, y0, x1, y1)) return 0;
    if (explicitCache()) {
        cacheInterior(w, x0, y0, x1, y1);
        cacheRun(w);
    }
    evaluateInterior(w, x0, y0, x1, y1);
    return 1;
}

// The subdivision below a rectangle on a worker, as subdivide() runs it once active, with
// the kernel's batches fetched ahead of each trace and interior.
void tessSubtree(PlotRun& w, int x0, int y0, int x1, int y1) {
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

void tesseralParallel(PlotRun& r) {
    Plot& p = r.p;
    applyFirstMapping(r);
    const PlotRun tmpl = workerTemplate(r);
    const unsigned gen = ++g_generation;
    const int threads = plotPool().size();
    const int depthLimit = wholeDepth(threads);

    // Pieces waiting (a stack, so that the scan runs roughly in its own order) and the
    // number being worked on; the workers end when both are empty.
    std::mutex m;
    std::condition_variable more;
    std::vector<std::unique_ptr<TessNode>> nodes;
    std::vector<TessNode*> waiting;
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
        CacheScope scope(w, kCacheExplicit);
        w.tessactive = 1;
        if (n.whole) {
            w.tesscount = 1;
            if (explicitCache())
                tessSubtree(w, n.x0, n.y0, n.x1, n.y1);
            else
                subdivide(w, n.x0, n.y0, n.x1, n.y1);
        } else {
            w.tesscount = n.depth == 0 ? 0 : 1;   // the first rectangle is never filled
            tessRect(w, n.x0, n.y0, n.x1, n.y1, &n.filled);
        }
        endJob(w, n.rec, !w.stopped());
    };
    auto workerLoop = [&](int) {
        PlotRun& w = workerRun(tmpl, gen);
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

    Pump pump(r);
    plotPool().run(threads, workerLoop, [&] {
        bool stop = pump.pump();
        if (pump.screenDue()) {
            pushPicture(r);
            showAll(r);
        }
        return stop;
    }, kPumpMs);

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
    mergeFigure(r, order);
    Figure& f = p.f;
    if (resume) {
        f.tessx0 = resume->x0, f.tessy0 = resume->y0;
        f.tessx1 = resume->x1, f.tessy1 = resume->y1;
        r.repcol = r.reprow = 1;
        r.bufcol = f.tessx0 + p.colbase + 1;
    } else {
        const JobRecord* lastRec = order.back();
        f.tessx0 = lastRec->tess[0], f.tessy0 = lastRec->tess[1];
        f.tessx1 = lastRec->tess[2], f.tessy1 = lastRec->tess[3];
        r.o.pcr = lastRec->pcr;
        r.o.pci = lastRec->pci;
        r.repcol = f.rsteps;
        r.reprow = f.isteps;
    }
    pushPicture(r);
    showAll(r);
}

}  // namespace

int serialReason(const PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    if (threadCount() <= 1) return kSerialOneThread;
    if (f.julia < 10 || f.julia > 13) return kSerialPlane;
    if (f.penmode != 0) return kSerialPenMode;
    if (f.filter == 18) return kSerialFilter18;
    if (f.defaultflag && !p.inlinepath) return kSerialDefaultFunction;
    if (p.repeatmode) return kSerialRepeat;
    if (f.quarterflag) return kSerialQuarter;
    if (fparmed.load(std::memory_order_relaxed) != kFpAll) return kSerialArming;
    if (!p.inlinepath && (f.iterations < 1 || (f.fastflag && p.fasttest == 0)))
        return kSerialNoLoop;
    if (f.solidflag == 2 && !r.tessactive) return kSerialTesseralResume;
    if (f.solidflag == 1 && (f.code1 == 4 || f.code1 == 5)) return kSerialPixelResume;
    if (f.rsteps < 2 || f.isteps < 1) return kSerialTooSmall;
    return kParallelOk;
}

const char* serialReasonName(int reason) {
    static const char* const names[] = {"parallel",   "one thread",     "too small",
                                        "plane type", "pen mode",       "filter 18",
                                        "default function", "repeat mode", "quarter mode",
                                        "exception arming", "no loop",  "tesseral resume",
                                        "pixel resume"};
    return reason >= 0 && reason <= kSerialPixelResume ? names[reason] : "?";
}

namespace {
std::atomic<int> g_lastReason{kParallelOk};
}

int lastSerialReason() { return g_lastReason.load(); }

int parallelScan(PlotRun& r) {
    int reason = serialReason(r);
    const int solid = r.p.f.solidflag;
    if (reason == kParallelOk) {
        if (solid == 2) {
            g_lastReason.store(kParallelOk);
            tesseralParallel(r);
            return 1;
        }
        if (solid == 1) {
            PlotRun probe = r;   // sizes first: they decide how much work there is
            probe.h = PlotHooks{};
            probe.h.aspect = r.h.aspect;
            solidSetup(probe);
            SolidPlan plan = planSolid(probe);
            if (plan.stripes * plan.blocks >= 2) {
                g_lastReason.store(kParallelOk);
                solidSetup(r);
                solidGuessParallel(r, planSolid(r));
                return 1;
            }
        } else {
            LinePlan plan = planLines(r);
            if (plan.count >= 2) {
                g_lastReason.store(kParallelOk);
                lineScanParallel(r, plan);
                return 1;
            }
        }
    }
    g_lastReason.store(reason == kParallelOk ? kSerialTooSmall : reason);
    // One thread: the scans still run the kernel, a piece at a time.
    tlsCache.mode = !kernelApplies(r) ? kCacheOff
                    : solid == 2      ? kCacheRects
                    : solid == 1      ? kCacheBlocks
                                      : kCacheColumns;
    tlsCache.kind = plotKernel();
    tlsCache.columnEnd = mirrorsColumns(r.p) ? r.p.halfcol + 1 : r.p.f.rsteps;
    tlsCache.clear();
    tlsCache.invalidate();
    fpPixelForget();
    return 0;
}

void serialScanDone() {
    tlsCache.mode = kCacheOff;
    tlsCache.clear();
    fpPixelForget();
}

int inlineCached(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    InlineCache& c = tlsCache;
    flagFree = false;
    if (c.mode == kCacheOff || o.abortflag || r.p.f.filter) return inlineLoop(o, r.p);
    long i = c.find(column, row);
    if (i < 0 && c.mode != kCacheExplicit) {
        if (c.mode == kCacheColumns)
            cacheColumn(r, column, row);
        else if (c.mode == kCacheBlocks)
            cacheBlockPiece(r, column, row);
        else
            cacheRectPiece(r, column, row);
        i = c.find(column, row);
    }
    if (i < 0) return inlineLoop(o, r.p);
    const KernelPixel& in = c.heldPx[i];
    if (!sameBits(in.zx, o.zx) || !sameBits(in.zy, o.zy) || !sameBits(in.pcr, o.pcr) ||
        !sameBits(in.pci, o.pci))
        return inlineLoop(o, r.p);
    const KernelResult& k = c.res[i];
    o.zx = k.zx;
    o.zy = k.zy;
    o.xsq = k.xsq;
    o.ysq = k.ysq;
    o.mapval = k.mapval;
    flagFree = c.heldClean && !k.fpflags;
    if (k.fpflags)
        feraiseexcept(((k.fpflags & kFpDivide) ? FE_DIVBYZERO : 0) |
                      ((k.fpflags & kFpOverflow) ? FE_OVERFLOW : 0) |
                      ((k.fpflags & kFpUnderflow) ? FE_UNDERFLOW : 0));
    return k.count;
}

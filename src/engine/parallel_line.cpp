// Line scan on the worker pool. The work is cut into tiles of one column and a band of its
// rows, taken in column order, so a stopped scan leaves its columns complete up to a front a
// few columns wide. The tiles running at the same time lie in different bands, whose rows
// (and so cache lines of the picture) differ. A tile's pixels never touch another tile's
// bytes, so the picture is that of the one-thread scan.
#include <cstring>

#include "engine/workers.h"

namespace {

// What a tile left behind, read by the plotting thread once the tile's state says it ended.
// Left uninitialised: the plotting thread does not touch the records before the workers write
// them, so a fresh process's first plot does not fault their pages in alone.
struct LineTile {
    int degree;
    double limit;
    double pcr, pci;
};

// The tiles' records: a state byte each, and what each left.
struct TileRecords {
    std::vector<std::atomic<unsigned char>> state;
    std::unique_ptr<LineTile[]> left;
    explicit TileRecords(int count) : state(static_cast<size_t>(count)), left(new LineTile[static_cast<size_t>(count)]) {}
};

// The tiles of the scan: `bands` bands of each column's rows, rows [row(b), row(b + 1)).
struct LineTiles {
    int columns = 0, rows = 0, bands = 1;
    int count() const { return columns * bands; }
    int column(int t) const { return t / bands; }
    int row(int b) const { return static_cast<int>(static_cast<long>(rows) * b / bands); }
    // Where tile t's record lies: band by band, so that the records of tiles that end at the
    // same time, on different threads, are not in one cache line.
    int record(int t) const { return t % bands * columns + t / bands; }
};

// As many bands as threads, so that the tiles started together (every thread's first, or
// those after a round in step) are in different bands; at least two rows a band, so that a
// mirrored column's last two rows, which write each other's bytes, stay in one tile.
LineTiles planTiles(const Plot& p, int columns, int threads) {
    LineTiles t;
    t.columns = columns;
    t.rows = p.f.isteps;
    if (mirrorsRows(p) && p.halfrow + 2 < t.rows) t.rows = p.halfrow + 2;
    t.bands = threads < t.rows / 2 ? threads : t.rows / 2;
    if (t.bands < 1) t.bands = 1;
    return t;
}

// The next column of each band. A thread keeps to a band of its own, column after column,
// so that the cache lines of the band's picture rows stay with it; it takes columns of the
// band furthest behind instead when its own is ahead of that one by more than a few columns,
// so the bands, and the columns complete, go on together.
struct BandColumns {
    struct alignas(64) Next {
        std::atomic<int> column{0};
    };
    std::vector<Next> next;
    explicit BandColumns(int bands) : next(bands) {}
};

// One worker's claims: the tiles it has taken and not yet scanned, in order. They are
// announced to its evaluator before the current tile ends, so its lanes stay full across
// tiles.
struct Claims {
    static constexpr int kMax = 64;
    int tile[kMax];
    int head = 0, size = 0;
    BandColumns* bands = nullptr;
    int home = 0;    // the band this worker keeps to
    int band = 0;    // the band it takes columns of now
    int claims = 0;
    const LineTiles* tiles = nullptr;
    int first = 0;   // plot column of tile column 0
    int bufcol0 = 0; // picture column of tile column 0
};

// Takes the next two columns of a band (one taking costs a contended atomic operation, which
// weighs on tiles of cheap pixels); returns how many tiles it took.
constexpr int kClaimTiles = 2;
constexpr int kBandSlack = 2;   // columns a band may run ahead of the one furthest behind
int claim(Claims& c) {
    if (c.size + kClaimTiles > Claims::kMax) return 0;
    const LineTiles& tl = *c.tiles;
    std::vector<BandColumns::Next>& next = c.bands->next;
    for (;;) {
        // The bands' columns are read now and then only (their lines move between the
        // threads that take them); in between the thread stays with the band it chose.
        if (next[c.band].column.load(std::memory_order_relaxed) >= tl.columns || (c.claims++ & 3) == 0) {
            const int own = next[c.home].column.load(std::memory_order_relaxed);
            int least = own, behind = c.home;
            for (int b = 0; b < tl.bands; b++) {
                const int v = next[b].column.load(std::memory_order_relaxed);
                if (v < least) least = v, behind = b;
            }
            if (least >= tl.columns) return 0;   // every band is done
            c.band = own >= tl.columns || own - least > kBandSlack ? behind : c.home;
        }
        const int band = c.band;
        const int col = next[band].column.fetch_add(kClaimTiles, std::memory_order_relaxed);
        if (col >= tl.columns) continue;     // another thread took the band's last columns
        int n = 0;
        for (; n < kClaimTiles && col + n < tl.columns; n++)
            c.tile[(c.head + c.size++) % Claims::kMax] = (col + n) * tl.bands + band;
        return n;
    }
}

// Claims more tiles and announces them to the worker's evaluator; returns how many.
int claimAhead(PlotRun& w, Claims& c) {
    const int n = claim(c);
    const LineTiles& tl = *c.tiles;
    for (int k = c.size - n; k < c.size; k++) {
        const int t = c.tile[(c.head + k) % Claims::kMax];
        const int b = t % tl.bands;
        announceColumn(w, c.first + tl.column(t), c.bufcol0 + tl.column(t), tl.row(b), tl.row(b + 1));
    }
    return n;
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
    const int threads = r.set.pool->size();
    Workers workers(r, threads + 1);
    const LineTiles tiles = planTiles(p, plan.count, threads);
    const int count = tiles.count();
    TileRecords recs(count);
    std::vector<long> faults(threads + 1, 0);
    BandColumns bandColumns(tiles.bands);

    auto work = [&](int, int slot) {
        PlotRun& w = workers.at(slot);
        w.fp.faults = 0;
        Claims mine;
        mine.bands = &bandColumns;
        mine.home = mine.band = slot % tiles.bands;
        mine.tiles = &tiles;
        mine.first = plan.first;
        mine.bufcol0 = bufcol0;
        while (!w.stopped()) {
            // The tile after the current one is announced before it runs.
            if (mine.size <= 1 && claimAhead(w, mine) == 0 && mine.size == 0) break;
            const int t = mine.tile[mine.head];
            std::atomic<unsigned char>& state = recs.state[tiles.record(t)];
            LineTile& rec = recs.left[tiles.record(t)];
            state.store(kJobRunning, std::memory_order_relaxed);
            w.o.run.degree = kNoDegree;
            const int c = tiles.column(t), b = t % tiles.bands;
            const int rowEnd = tiles.row(b + 1);
            w.bufcol = bufcol0 + c;
            const bool complete = scanColumn(w, plan.first + c, tiles.row(b), rowEnd) >= rowEnd;
            rec.degree = w.o.run.degree;
            rec.limit = w.o.run.limit;
            rec.pcr = w.o.pcr;
            rec.pci = w.o.pci;
            state.store(complete ? kJobDone : kJobCut, std::memory_order_release);
            mine.head = (mine.head + 1) % Claims::kMax;
            mine.size--;
            if (!complete) break;
        }
        w.eval->forget();
        faults[slot] += w.fp.faults;
    };

    // The first tile not done; tiles before it stay done.
    int open = 0;
    auto firstOpen = [&] {
        while (open < count && recs.state[tiles.record(open)].load(std::memory_order_acquire) == kJobDone)
            open++;
        return open;
    };
    Pump pump(r);
    int shown = 0;   // columns on the screen
    auto screen = [&](bool force) {
        const int k = firstOpen();
        const int done = k / tiles.bands;
        if (done > shown && (force || pump.screenDue())) {
            if (p.f.code1 != 4) showArea(r, bufcol0 + shown, 0, done - shown, p.picheight);
            shown = done;
        }
        if (k > 0) {
            r.o.pcr = recs.left[tiles.record(k - 1)].pcr;
            r.o.pci = recs.left[tiles.record(k - 1)].pci;
        }
        if (r.set.progress) r.set.progress->column = plan.first + done + 0.001;
    };
    runPieces(r, threads, work, [&] {
        bool stop = pump.pump();
        screen(false);
        return stop;
    });
    screen(true);

    // Figure values as the one-thread scan leaves them when it stops in the first open tile:
    // the last write of degree and the floored limit of p7 before it.
    const int k = firstOpen();
    const double limit0 = r.o.run.limit;
    for (int t = 0; t < count && t <= k; t++) {
        if (recs.state[tiles.record(t)].load(std::memory_order_acquire) == kJobIdle) continue;
        const LineTile& rec = recs.left[tiles.record(t)];
        if (rec.degree != kNoDegree) r.o.run.degree = rec.degree;
        if (std::memcmp(&rec.limit, &limit0, sizeof limit0) != 0) r.o.run.limit = rec.limit;
    }
    for (long f : faults) r.fp.faults += f;
    const int done = k == count ? plan.count : k / tiles.bands;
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

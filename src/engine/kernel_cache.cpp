// The kernel cache of one worker: pixels mapped ahead of the scan, run on the kernel's
// lanes, and picked up by the inline path of pixel evaluation.
#include "engine/kernel_cache.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "engine/run.h"
#include "figure/fpsig.h"

void KernelCache::begin(int newMode, int newKind, int newColumnEnd, int iterations,
                        double bailout, const LaneSetup* setup) {
    if (holding_) fpFlagsRelease(heldFlags_);
    holding_ = false;
    mode = newMode;
    kind = newKind;
    columnEnd = newColumnEnd;
    feedColumn = 0;
    feed = nullptr;
    feedCtx = nullptr;
    keep = false;
    formula_ = setup != nullptr;
    dropAt_ = formula_ ? kFormulaDropAt : kDropAt;
    if (formula_)
        lanes_.reset(kind, *setup);
    else
        stream_.reset(kind, iterations, bailout);
    keys_.clear();
    clean_.clear();
    keys_.reserve(kDropAt + 1024);
    clean_.reserve(kDropAt + 1024);
    cursor_ = sealed_ = 0;
    passed_ = false;
    fpPixelForget();
}

void KernelCache::end() {
    mode = kCacheOff;
    feed = nullptr;
    if (holding_) fpFlagsRelease(heldFlags_);
    holding_ = false;
    fpPixelForget();
}

void KernelCache::hold() {
    if (holding_) return;
    heldFlags_ = fpFlagsHold();
    holding_ = true;
}

void KernelCache::add(int x, int y, const KernelPixel& k) {
    stream_.push(k);
    keys_.push_back(keyOf(x, y));
    clean_.push_back(0);
}

void KernelCache::add(int x, int y, const LanePixel& k) {
    lanes_.push(&k, 1);
    keys_.push_back(keyOf(x, y));
    clean_.push_back(0);
}

void KernelCache::add(int x, const int* ys, const KernelPixel* k, int n) {
    stream_.push(k, n);
    for (int j = 0; j < n; j++) keys_.push_back(keyOf(x, ys[j]));
    clean_.resize(clean_.size() + n, 0);
}

void KernelCache::seal() {
    if (!holding_) return;
    const unsigned char clean = fpFlagsRelease(heldFlags_) == 0 ? 1 : 0;
    holding_ = false;
    for (std::size_t i = sealed_; i < clean_.size(); i++) clean_[i] = clean;
    sealed_ = clean_.size();
}

void KernelCache::skip() {
    passed_ = passed_ || cursor_ < keys_.size();
    cursor_ = keys_.size();
}

void KernelCache::compact() {
    // Pixels the scan left out may still be in the lanes: they are finished first.
    const int n = static_cast<int>(cursor_);
    for (int i = 0; passed_ && i < n; i++) {
        if (formula_ && !lanes_.done(i)) lanes_.result(i);
        if (!formula_ && !stream_.done(i)) stream_.result(i);
    }
    passed_ = false;
    if (formula_)
        lanes_.drop(n);
    else
        stream_.drop(n);
    keys_.erase(keys_.begin(), keys_.begin() + n);
    clean_.erase(clean_.begin(), clean_.begin() + n);
    sealed_ = sealed_ > cursor_ ? sealed_ - cursor_ : 0;
    cursor_ = 0;
}

long KernelCache::findAhead(int x, int y) {
    if (cursor_ >= dropAt_ && !holding_ && !keep) compact();
    const unsigned key = keyOf(x, y);
    const std::size_t n = keys_.size() < cursor_ + kLookAhead ? keys_.size() : cursor_ + kLookAhead;
    for (std::size_t i = cursor_; i < n; i++)
        if (keys_[i] == key) {
            passed_ = passed_ || i > cursor_;
            cursor_ = i + 1;
            return static_cast<long>(i);
        }
    return -1;
}

bool kernelApplies(const Plot& p, int kind) {
    return p.inlinepath && !p.deep && p.f.filter == 0 && kind != kKernelScalar;
}

void cacheBegin(PlotRun& r, int mode, int columnEnd) {
    if (kernelApplies(r.p, r.cache.kind)) {
        r.cache.begin(mode, r.cache.kind, columnEnd, r.p.f.iterations, r.p.bailout);
        return;
    }
    // The General loop's pixels on the formula lanes; the figure values the loop changes
    // (qflag, newflag) are as the plot started them.
    const LaneSetup setup = laneSetup(r.p);
    const bool lanes = setup.formula != kLaneNone && formulaLanesSupported(r.cache.kind) &&
                       (r.o.run.qflag != 0) == setup.renorm && !r.o.run.newflag;
    r.cache.begin(lanes ? mode : kCacheOff, r.cache.kind, columnEnd, r.p.f.iterations,
                  r.p.bailout, lanes ? &setup : nullptr);
}

namespace {

// Start of the inline loop for pixel (column, row), as pixel evaluation sets it up.
KernelPixel kernelStart(PlotRun& r, int column, int row) {
    const Figure& f = r.p.f;
    Orbit& s = r.cache.scratch;   // the mapping writes only z and c (reading c for plane type 12)
    if (f.julia == 13) {
        double q = f.quarterflag ? 4 : 1;
        s.pcr = f.cr + f.cx / f.isteps / q * row;
        s.pci = f.ci + f.cy / f.isteps / q * row;
    } else if (f.julia == 11) {
        s.pcr = f.cr;
        s.pci = f.ci;
    }
    mapPixel(s, r.p, column, row);
    return {s.zx, s.zy, s.pcr, s.pci};
}

// One-thread line scan: the next column of the scan.
void columnFeed(PlotRun& r, void*) {
    KernelCache& c = r.cache;
    if (c.feedColumn >= c.columnEnd) return;
    c.hold();
    cacheColumnFrom(r, c.feedColumn++, 0);
    c.seal();
}

// The one-thread solid guessing scan has missed at (x, y): when that is where the tracing of
// a block or sub-block, or the interior of a sub-block, begins, fetch that whole piece.
void cacheBlockPiece(PlotRun& r, int x, int y) {
    if (x < r.firstcol || y < r.firstrow) return;
    const int off = r.firstcol + (x - r.firstcol) / 16 * 16;
    const int t = r.firstrow + (y - r.firstrow) / 12 * 12;
    const int dx = x - off, dy = y - t;
    const Block b = solidBlock(r.p, off, t);
    if (!b.whole()) {   // a block cut at the edge: its border, interior or column
        if (b.thin() && dy == 0)
            cacheInterior(r, x - 1, b.y0 - 1, x + 1, b.y1 + 1);
        else if (!b.thin() && dx == 0 && dy == 0)
            cacheBorder(r, b.x0, b.y0, b.x1, b.y1);
        else if (!b.thin() && dx == 1 && dy == 1)
            cacheInterior(r, b.x0, b.y0, b.x1, b.y1);
        return;
    }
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
}

// The one-thread tesseral scan has missed at (x, y). The scan notes each rectangle before
// tracing it, so a miss at its corner starts its border and one just inside the corner of a
// small one starts its interior.
void cacheRectPiece(PlotRun& r, int x, int y) {
    const int x0 = r.tessx0, y0 = r.tessy0, x1 = r.tessx1, y1 = r.tessy1;
    if (x == x0 && y == y0)
        cacheBorder(r, x0, y0, x1, y1);
    else if (x == x0 + 1 && y == y0 + 1 && (x1 - x0 < 6 || y1 - y0 < 4))
        cacheInterior(r, x0, y0, x1, y1);
}

// A miss: the pixels waiting at the cursor are not the scan's, so the scan's piece from this
// pixel is added after them and the cursor moves there.
void fetchOnMiss(PlotRun& r, int column, int row) {
    KernelCache& c = r.cache;
    c.skip();
    c.hold();
    if (c.mode == kCacheColumns) {
        cacheColumnFrom(r, column, row);
        c.feedColumn = column + 1;
        c.feed = columnFeed;
    } else if (c.mode == kCacheBlocks) {
        cacheBlockPiece(r, column, row);
    } else {
        cacheRectPiece(r, column, row);
    }
    c.seal();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The pixel's start from the stream's input: a clean mapping there is the pixel's own;
// otherwise the pixel maps itself, for its own flags, and the stream's result stands only
// when the start is the same. False when it is not (the pixel then runs on its own).
template <class In> bool startFrom(Orbit& o, const Plot& p, int column, int row, const In& in, bool clean) {
    if (!clean) {
        mapPixel(o, p, column, row);
        return sameBits(in.zx, o.zx) && sameBits(in.zy, o.zy) && sameBits(in.pcr, o.pcr) && sameBits(in.pci, o.pci);
    }
    o.zx = in.zx;
    o.zy = in.zy;
    o.pcr = in.pcr;
    o.pci = in.pci;
    return true;
}

}  // namespace

void cacheAdd(PlotRun& r, int x, int y) {
    r.cache.hold();
    const KernelPixel k = kernelStart(r, x, y);
    if (!r.cache.formula()) {
        r.cache.add(x, y, k);
        return;
    }
    // The parts j and k of c, as pixel evaluation sets them for the row.
    const Figure& f = r.p.f;
    double pcj = f.cj, pck = f.ck;
    if (f.julia == 13) {
        const double q = f.quarterflag ? 4 : 1;
        pcj = f.cj + f.cz / f.isteps / q * y;
        pck = f.ck + f.cw / f.isteps / q * y;
    }
    r.cache.add(x, y, LanePixel{k.zx, k.zy, k.pcr, k.pci, pcj, pck});
}

void cacheSeal(PlotRun& r) { r.cache.seal(); }

void cacheBorder(PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0; x < x1; x++) cacheAdd(r, x, y0);
    for (int y = y0; y < y1; y++) cacheAdd(r, x1, y);
    for (int x = x1; x > x0; x--) cacheAdd(r, x, y1);
    for (int y = y1; y > y0; y--) cacheAdd(r, x0, y);
}

void cacheBorderPart(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to) {
    for (int k = from; k < to; k++) {
        int x, y;
        borderPoint(x0, y0, x1, y1, k, x, y);
        cacheAdd(r, x, y);
    }
}

void cacheInterior(PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0 + 1; x < x1; x++)
        for (int y = y0 + 1; y < y1; y++) cacheAdd(r, x, y);
}

void cacheColumnFrom(PlotRun& r, int column, int row, int rowEnd) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    int end = f.isteps;
    if (mirrorsRows(p) && p.halfrow + 2 < end) end = p.halfrow + 2;
    if (rowEnd >= 0 && rowEnd < end) end = rowEnd;
    if (f.phflag || f.invert || f.julia < 10 || f.julia > 12 || r.cache.formula()) {
        for (int y = row; y < end; y++)
            if (!p.bandskip || inBand(p, p.rowbase + y)) cacheAdd(r, column, y);
        return;
    }
    // The plain planes, mapped here as mapPixel maps them (the same operations in the same
    // order), a column at a time.
    KernelCache& c = r.cache;
    c.hold();
    const double re0 = f.rmin + column * p.delxr, im0 = column * p.delxi;
    constexpr int kChunk = 256;
    KernelPixel q[kChunk];
    int ys[kChunk];
    int n = 0;
    for (int y = row; y < end; y++) {
        if (p.bandskip && !inBand(p, p.rowbase + y)) continue;
        const double re = re0 + y * p.delyr;
        const double im = f.imax - (im0 + y * p.delyi);
        if (f.julia == 10)
            q[n] = {f.cr, f.ci, re, im};
        else if (f.julia == 12)
            q[n] = {re + f.cr, im + f.ci, re, im};
        else
            q[n] = {re, im, f.cr, f.ci};
        ys[n++] = y;
        if (n == kChunk) {
            c.add(column, ys, q, n);
            n = 0;
        }
    }
    if (n) c.add(column, ys, q, n);
}

bool explicitCache(const PlotRun& r) { return r.cache.mode == kCacheExplicit; }

int inlineCached(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    const Plot& p = r.p;
    KernelCache& c = r.cache;
    flagFree = false;
    if (c.mode == kCacheOff || o.abortflag || p.f.filter) {
        mapPixel(o, p, column, row);
        return inlineLoop(o, p);
    }
    long i = c.find(column, row);
    if (i < 0 && c.mode != kCacheExplicit) {
        fetchOnMiss(r, column, row);
        i = c.find(column, row);
    }
    if (i < 0) {
        mapPixel(o, p, column, row);
        return inlineLoop(o, p);
    }
    const bool cleanMap = c.clean(i);
    if (!startFrom(o, p, column, row, c.input(i), cleanMap)) {
        c.passedOver();
        return inlineLoop(o, p);
    }
    if (c.feed && c.ahead() < KernelCache::kAhead) c.feed(r, c.feedCtx);
    const KernelResult& k = c.result(i);
    o.zx = k.zx;
    o.zy = k.zy;
    o.xsq = k.xsq;
    o.ysq = k.ysq;
    o.mapval = k.mapval;
    flagFree = cleanMap && !k.fpflags;
    if (k.fpflags)
        feraiseexcept(((k.fpflags & kFpDivide) ? FE_DIVBYZERO : 0) |
                      ((k.fpflags & kFpOverflow) ? FE_OVERFLOW : 0) |
                      ((k.fpflags & kFpUnderflow) ? FE_UNDERFLOW : 0));
    return k.count;
}

int generalCached(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    const Plot& p = r.p;
    const Figure& f = p.f;
    KernelCache& c = r.cache;
    flagFree = false;
    // The one-pixel loop of the plot: Fast or General.
    auto onePixel = [&] { return f.fastflag ? fastLoop(o, p, r.step) : generalLoop(r, column, row); };
    if (c.mode == kCacheOff || !c.formula() || (o.run.qflag != 0) != c.renorm() || o.run.newflag) {
        mapPixel(o, p, column, row);
        return onePixel();
    }
    long i = c.find(column, row);
    if (i < 0 && c.mode != kCacheExplicit) {
        fetchOnMiss(r, column, row);
        i = c.find(column, row);
    }
    if (i < 0) {
        mapPixel(o, p, column, row);
        return onePixel();
    }
    const bool cleanMap = c.clean(i);
    if (!startFrom(o, p, column, row, c.laneInput(i), cleanMap)) {
        c.passedOver();
        return onePixel();
    }
    if (c.feed && c.ahead() < KernelCache::kAhead) c.feed(r, c.feedCtx);
    const LaneResult& k = c.laneResult(i);
    if (k.state != 0) return onePixel();   // it raised a flag: on its own
    o.zx = o.nzx = k.zx;
    o.zy = o.nzy = k.zy;
    o.ozx = k.ozx;
    o.ozy = k.ozy;
    o.mapval = k.mapval;
    if (f.fastflag || f.limitflag < 0 || f.limitflag == 2 || f.limitflag > 8) {   // Abs(Z): its squares
        o.xsq = k.xsq;
        o.ysq = k.ysq;
        o.sqflag = 1;
    }
    o.convstate = k.convstate;
    o.convbonus = k.convbonus;
    o.convtested = k.convtested;
    if (k.degree != kNoDegree) o.run.degree = k.degree;
    if (!f.fastflag) {   // what the General loop tracks besides
        o.minmap = k.minmap;
        o.minmap2 = k.minmap2;
        o.miniter = k.miniter;
        o.curiter = k.last;
        if (f.evenonly && f.epflag) o.evenflag = static_cast<int>(o.curiter) % 2 == 0 ? 1 : 0;
    }
    if (p.hyperflag) {
        o.H = {k.h[0], k.h[1], k.h[2], k.h[3]};
        o.P = {k.p[0], k.p[1], k.p[2], k.p[3]};
        o.hyperinit = 1;
    }
    if (p.formula == 8) o.run.limit = std::floor(o.run.limit);   // p7's step floors it
    flagFree = cleanMap;
    return k.count;
}

// The kernel batch cache of one worker: batches of pixels mapped ahead of the scan, run on
// the vector kernel, and picked up by the inline path of pixel evaluation.
#include "engine/kernel_cache.h"

#include <cfenv>
#include <cstring>

#include "engine/run.h"
#include "figure/fpsig.h"

void KernelCache::begin(int newMode, int newKind, int newColumnEnd) {
    mode = newMode;
    kind = newKind;
    columnEnd = newColumnEnd;
    clearPending();
    heldKeys_.clear();
    cursor_ = 0;
    fpPixelForget();
}

void KernelCache::end() {
    mode = kCacheOff;
    clearPending();
    fpPixelForget();
}

void KernelCache::clearPending() {
    if (holding_) fpFlagsRelease(heldFlags_);
    holding_ = false;
    px_.clear();
    keys_.clear();
}

void KernelCache::hold() {
    if (holding_) return;
    heldFlags_ = fpFlagsHold();
    holding_ = true;
}

void KernelCache::add(int x, int y, const KernelPixel& k) {
    px_.push_back(k);
    keys_.push_back(keyOf(x, y));
}

void KernelCache::run(int iterations, double bailout) {
    const size_t n = px_.size();
    bool clean = !holding_ || fpFlagsRelease(heldFlags_) == 0;
    holding_ = false;
    if (n == 0) return;
    heldClean_ = clean;
    res_.resize(n);
    runKernel(kind, px_.data(), res_.data(), static_cast<int>(n), iterations, bailout, &scratch_);
    px_.swap(heldPx_);
    keys_.swap(heldKeys_);
    cursor_ = 0;
    clearPending();
}

long KernelCache::find(int x, int y) {
    const unsigned key = keyOf(x, y);
    const size_t n = heldKeys_.size();
    for (size_t i = cursor_; i < n && i < cursor_ + kLookAhead; i++)
        if (heldKeys_[i] == key) {
            cursor_ = i + 1;
            return static_cast<long>(i);
        }
    return -1;
}

bool kernelApplies(const Plot& p, int kind) {
    return p.inlinepath && !p.deep && p.f.filter == 0 && kind != kKernelScalar;
}

namespace {

// Start of the inline loop for pixel (column, row), as pixel evaluation sets it up. The
// consumer compares it with the real start, so a difference only costs the kernel's work.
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

void cacheAdd(PlotRun& r, int x, int y) {
    r.cache.hold();
    r.cache.add(x, y, kernelStart(r, x, y));
}

// Rest of a line-scan column from `row`, and on one thread whole columns after it until the
// batch holds about kColumnBatch pixels: a batch's last pixels run in a few lanes only, so
// fewer, larger batches keep the lanes fuller. The parallel pieces keep one column a batch:
// larger batches on every worker cost more in fresh memory than they gain.
constexpr int kColumnBatch = 2048;

void cacheColumn(PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    int end = p.f.isteps;
    if (mirrorsRows(p) && p.halfrow + 2 < end) end = p.halfrow + 2;
    for (int y = row; y < end; y++) cacheAdd(r, column, y);
    int pixels = end - row;
    for (int x = column + 1; x < r.cache.columnEnd && pixels < kColumnBatch && end > 0; x++, pixels += end)
        for (int y = 0; y < end; y++) cacheAdd(r, x, y);
    cacheRun(r);
}

// The one-thread solid guessing scan has missed at (x, y): when that is where the tracing of
// a block or sub-block, or the interior of a sub-block, begins, fetch that whole piece.
void cacheBlockPiece(PlotRun& r, int x, int y) {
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

// The one-thread tesseral scan has missed at (x, y). The scan notes each rectangle before
// tracing it, so a miss at its corner starts its border and one just inside the corner of a
// small one starts its interior.
void cacheRectPiece(PlotRun& r, int x, int y) {
    const int x0 = r.tessx0, y0 = r.tessy0, x1 = r.tessx1, y1 = r.tessy1;
    if (x == x0 && y == y0)
        cacheBorder(r, x0, y0, x1, y1);
    else if (x == x0 + 1 && y == y0 + 1 && (x1 - x0 < 6 || y1 - y0 < 4))
        cacheInterior(r, x0, y0, x1, y1);
    cacheRun(r);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void cacheRun(PlotRun& r) { r.cache.run(r.p.f.iterations, r.p.bailout); }

void cacheBorder(PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0; x < x1; x++) cacheAdd(r, x, y0);
    for (int y = y0; y < y1; y++) cacheAdd(r, x1, y);
    for (int x = x1; x > x0; x--) cacheAdd(r, x, y1);
    for (int y = y1; y > y0; y--) cacheAdd(r, x0, y);
}

void cacheInterior(PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0 + 1; x < x1; x++)
        for (int y = y0 + 1; y < y1; y++) cacheAdd(r, x, y);
}

bool explicitCache(const PlotRun& r) { return r.cache.mode == kCacheExplicit; }

int inlineCached(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    KernelCache& c = r.cache;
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
    const KernelPixel& in = c.input(i);
    if (!sameBits(in.zx, o.zx) || !sameBits(in.zy, o.zy) || !sameBits(in.pcr, o.pcr) ||
        !sameBits(in.pci, o.pci))
        return inlineLoop(o, r.p);
    const KernelResult& k = c.result(i);
    o.zx = k.zx;
    o.zy = k.zy;
    o.xsq = k.xsq;
    o.ysq = k.ysq;
    o.mapval = k.mapval;
    flagFree = c.clean() && !k.fpflags;
    if (k.fpflags)
        feraiseexcept(((k.fpflags & kFpDivide) ? FE_DIVBYZERO : 0) |
                      ((k.fpflags & kFpOverflow) ? FE_OVERFLOW : 0) |
                      ((k.fpflags & kFpUnderflow) ? FE_UNDERFLOW : 0));
    return k.count;
}

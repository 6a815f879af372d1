// Results of the vector lanes (the kernel of the inline z^2+c path, or the formula lanes of
// the General loop): pixels mapped ahead of the scan, run on the lanes and found by
// position. Each worker of a plot owns one (engine-internal).
#pragma once

#include <vector>

#include "engine/formula_lanes.h"
#include "engine/kernel.h"
#include "formulas/orbit.h"

struct PlotRun;

// Off; pixels added by the parallel scans; added on a miss: the line-scan columns from the
// miss on, the border or interior of the solid-guessing rectangle the miss starts, or of the
// tesseral rectangle being traced.
enum CacheMode { kCacheOff, kCacheExplicit, kCacheColumns, kCacheBlocks, kCacheRects };

// Pixels are taken in the order they were added, so the results are looked up at a cursor
// (with a short look ahead for the pixels a scan leaves out): no table to fill or probe.
class KernelCache {
public:
    int mode = kCacheOff;
    int kind = kKernelScalar;
    int columnEnd = 0;   // line scan: one past the last column it feeds
    int feedColumn = 0;  // line scan: the next column to add
    Orbit scratch{};     // the pixel mappings run here
    // Adds more pixels when fewer than kAhead wait beyond the cursor (null: nothing more).
    void (*feed)(PlotRun& r, void* ctx) = nullptr;
    void* feedCtx = nullptr;
    static constexpr int kAhead = 160;

    // Starts a piece of work (or a one-thread scan) in `mode`; forgets what was held. With a
    // setup the pixels run on the formula lanes, otherwise on the kernel.
    void begin(int newMode, int newKind, int newColumnEnd, int iterations, double bailout,
               const LaneSetup* setup = nullptr);
    bool formula() const { return formula_; }
    bool renorm() const { return lanes_.setup().renorm; }   // the lanes run the convergence path
    // Ends it, putting back the flags held for mappings that were never sealed.
    void end();

    // Adds between hold() and seal(): the floating-point flags are held aside while the
    // pixels are mapped, so that they never count against the pixel being evaluated, and
    // seal() notes whether the mappings raised one.
    void hold();
    void add(int x, int y, const KernelPixel& k);
    void add(int x, int y, const LanePixel& k);   // formula lanes
    void add(int x, const int* ys, const KernelPixel* k, int n);   // a run of one column
    void seal();
    // Index of (x, y) among the pixels added, or -1.
    long find(int x, int y) {
        // Most often the pixel waits right at the cursor.
        if (cursor_ < keys_.size() && keys_[cursor_] == keyOf(x, y) && cursor_ < dropAt_)
            return static_cast<long>(cursor_++);
        return findAhead(x, y);
    }
    // Moves the cursor past every pixel added so far, or back to pixel i.
    void skip();
    void back(long i) { cursor_ = static_cast<std::size_t>(i); }
    // A pixel found was then computed without its result.
    void passedOver() { passed_ = true; }
    // While set, the pixels found stay where they are (no compaction).
    bool keep = false;
    int ahead() const { return static_cast<int>(keys_.size() - cursor_); }

    const KernelPixel& input(long i) const { return stream_.input(static_cast<int>(i)); }
    const KernelResult& result(long i) { return stream_.result(static_cast<int>(i)); }
    const LanePixel& laneInput(long i) const { return lanes_.input(static_cast<int>(i)); }
    const LaneResult& laneResult(long i) { return lanes_.result(static_cast<int>(i)); }
    // The mapping of pixel i raised no flag.
    bool clean(long i) const { return clean_[i] != 0; }

private:
    static constexpr int kLookAhead = 4;
    static constexpr int kDropAt = 4096;
    // The formula lanes' results are large (and their stream reserves no room): their
    // stream is dropped sooner, so that a worker's stream that runs on from piece to piece
    // stays small.
    static constexpr int kFormulaDropAt = 512;
    std::size_t dropAt_ = kDropAt;   // pixels passed before the stream drops them
    static unsigned keyOf(int x, int y) {
        return (static_cast<unsigned>(x) << 16) ^ static_cast<unsigned>(y) ^ 0x80000000u;
    }
    void compact();
    long findAhead(int x, int y);

    KernelStream stream_;
    FormulaStream lanes_;
    bool formula_ = false;
    std::vector<unsigned> keys_;
    std::vector<unsigned char> clean_;
    std::size_t cursor_ = 0;
    std::size_t sealed_ = 0;   // pixels before this one have their clean flag
    bool passed_ = false;      // the cursor went past pixels not asked for
    unsigned heldFlags_ = 0;
    bool holding_ = false;
};

// The kernel may stand in for the inline loop of this plot.
bool kernelApplies(const Plot& p, int kind);

// The border of (x0, y0, x1, y1) in tracing order, clockwise from the top left corner: the
// top row from x0 to x1 - 1, the right column from y0 to y1 - 1, the bottom row from x1 down
// to x0 + 1 and the left column from y1 down to y0 + 1.
inline int borderLength(int x0, int y0, int x1, int y1) { return 2 * (x1 - x0) + 2 * (y1 - y0); }
inline void borderPoint(int x0, int y0, int x1, int y1, int k, int& x, int& y) {
    const int w = x1 - x0, h = y1 - y0;
    if (k < w) {
        x = x0 + k, y = y0;
    } else if ((k -= w) < h) {
        x = x1, y = y0 + k;
    } else if ((k -= h) < w) {
        x = x1 - k, y = y1;
    } else {
        x = x0, y = y1 - (k - w);
    }
}

// Starts r's cache for a piece of work or a scan.
void cacheBegin(PlotRun& r, int mode, int columnEnd = 0);
// Adding pixels for a worker's scan; cacheSeal ends a set of additions.
void cacheAdd(PlotRun& r, int x, int y);
void cacheSeal(PlotRun& r);
void cacheBorder(PlotRun& r, int x0, int y0, int x1, int y1);   // in tracing order
void cacheBorderPart(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to);
void cacheInterior(PlotRun& r, int x0, int y0, int x1, int y1);
// The line-scan column from `row` on (up to rowEnd when given), without the rows the scan
// skips.
void cacheColumnFrom(PlotRun& r, int column, int row, int rowEnd = -1);
bool explicitCache(const PlotRun& r);

// The General or Fast loop of pixel evaluation from the pixel's mapping on: the formula
// lanes' result when they hold this pixel and it raised no flag there, otherwise the mapping
// and the one-pixel loop. Identical results either way; flagFree as for inlineCached.
int generalCached(PlotRun& r, int column, int row, bool& flagFree);

// Inline path of pixel evaluation from the pixel's mapping on: the kernel's result when it
// holds this pixel, otherwise the mapping and the one-pixel loop. Identical results either
// way. flagFree is set when the result is the kernel's and neither its loop nor its mapping
// raised a floating-point flag.
int inlineCached(PlotRun& r, int column, int row, bool& flagFree);

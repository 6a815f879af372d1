// Results of the vector kernel for the inline z^2+c path, fetched a batch at a time ahead of
// the scan and found by position. Each worker of a plot owns one (engine-internal).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/kernel.h"
#include "formulas/orbit.h"

struct PlotRun;

// Off; batches fetched by the parallel scans; fetched on a miss: the rest of a line-scan
// column, the border or interior of the solid-guessing rectangle the miss starts, or of the
// tesseral rectangle being traced.
enum CacheMode { kCacheOff, kCacheExplicit, kCacheColumns, kCacheBlocks, kCacheRects };

// A batch is taken in the order it was fetched, so the results are looked up at a cursor
// (with a short look ahead for the pixels a batch leaves out): no table to fill or probe.
class KernelCache {
public:
    int mode = kCacheOff;
    int kind = kKernelScalar;
    int columnEnd = 0;   // line scan: one past the last column of the piece being scanned
    Orbit scratch{};     // the pixel mappings of a batch run here

    // Starts a piece of work (or a one-thread scan) in `mode`; forgets what was held.
    void begin(int newMode, int newKind, int newColumnEnd);
    // Ends it, putting back the flags held for a batch that was never run.
    void end();

    void add(int x, int y, const KernelPixel& k);
    // Holds the floating-point flags aside while a batch's pixels are mapped, so that they
    // never count against the pixel being evaluated.
    void hold();
    void run(int iterations, double bailout);
    // Index of (x, y) in the batch with results, or -1.
    long find(int x, int y);

    const KernelPixel& input(long i) const { return heldPx_[i]; }
    const KernelResult& result(long i) const { return res_[i]; }
    // The mappings of the batch with results raised no flag.
    bool clean() const { return heldClean_; }

private:
    static constexpr int kLookAhead = 4;
    static unsigned keyOf(int x, int y) {
        return (static_cast<unsigned>(x) << 16) ^ static_cast<unsigned>(y) ^ 0x80000000u;
    }
    void clearPending();

    std::vector<KernelPixel> px_, heldPx_;   // pending batch / batch with results
    std::vector<unsigned> keys_, heldKeys_;
    std::vector<KernelResult> res_;
    KernelScratch scratch_;
    std::size_t cursor_ = 0;
    unsigned heldFlags_ = 0;
    bool holding_ = false, heldClean_ = false;
};

// The kernel may stand in for the inline loop of this plot.
bool kernelApplies(const Plot& p, int kind);

// Fetching batches for a worker's scan.
void cacheRun(PlotRun& r);
void cacheBorder(PlotRun& r, int x0, int y0, int x1, int y1);   // in tracing order
void cacheInterior(PlotRun& r, int x0, int y0, int x1, int y1);
bool explicitCache(const PlotRun& r);

// Inline path of pixel evaluation: the kernel's result when it holds this pixel with the
// same start, otherwise the one-pixel loop. Identical results either way. flagFree is set
// when the result is the kernel's and neither its loop nor its batch's pixel mappings raised
// a floating-point flag.
int inlineCached(PlotRun& r, int column, int row, bool& flagFree);

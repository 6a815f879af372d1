// Batch kernel of the inline z^2+c loop: many pixels at once on the vector units, with the
// same escape count, final values and floating-point exceptions as the one-pixel loop.
#pragma once

#include <vector>

// One pixel's input: starting z and pixel constant.
struct KernelPixel {
    double zx, zy, pcr, pci;
};

// One pixel's result. fpflags holds the exceptions (FpBits of figure/fpsig.h: division,
// overflow, underflow) that the pixel's loop raised; 0 for a clean pixel. count is -1 while
// a stream has not finished the pixel.
struct KernelResult {
    double zx, zy, xsq, ysq, mapval;
    int count;
    int fpflags;
};

enum KernelKind {
    kKernelScalar = 0,
    kKernelSse2 = 1,
    kKernelAvx2 = 2,
    kKernelAvx512 = 3,
    kKernelKinds = 4
};

// 1 when this processor runs the kernel kind.
int kernelSupported(int kind);
// The fastest kind this processor runs.
int kernelBest();
// "scalar", "sse2", "avx2" or "avx512".
const char* kernelName(int kind);

// Lanes of the vector kinds and the state they keep between two calls of a stream: the
// pixels in flight and the values they had at the start of the current block of steps.
constexpr int kMaxLanes = 64;
struct LaneState {
    alignas(64) double st[2][4][kMaxLanes];   // zx, zy, xsq, ysq: st[cur] now, the other after a block
    alignas(64) double cr[kMaxLanes], ci[kMaxLanes];
    long long start[kMaxLanes];   // block clock when the lane's pixel started
    int idx[kMaxLanes];           // the lane's pixel, -1 when idle
    unsigned long long active = 0;
    long long clock = 0;          // steps run by every lane so far
    int cur = 0;
    int next = 0;                 // position in the queue of the next pixel to place
    bool started = false;
};

// What one call of the lanes works on: pixels px[] with results res[], placed in the order of
// queue[0 .. qlen - 1]; the call returns once res[until] is done (until < 0: every pixel of
// the queue). A result is done when its count is 0 or more.
struct LaneJob {
    const KernelPixel* px;
    KernelResult* res;
    const int* queue;
    int qlen;
    int until;
    int iterations;
    double bailout;
    bool everyStep;   // test for escape at every step (an escaped orbit may come back)
};

// A kernel run that takes its pixels as they come and hands out each result when it is
// asked for, keeping the lanes busy with the pixels pushed after it: the lanes never wait
// for the slowest pixel of a batch while later pixels are known. One per worker.
class KernelStream {
public:
    void reset(int kind, int iterations, double bailout);
    int size() const { return static_cast<int>(px_.size()); }
    int push(const KernelPixel& q);
    void push(const KernelPixel* q, int n);
    const KernelPixel& input(int i) const { return px_[i]; }
    // The result of pixel i, running the lanes until it is done. The three exception flags
    // the pixel evaluation tracks are left as they were.
    const KernelResult& result(int i) {
        if (res_[i].count < 0) runUntil(i);
        return res_[i];
    }
    bool done(int i) const { return res_[i].count >= 0; }
    void finishAll();
    // Forgets pixels 0 .. n - 1 (each done); the others move down by n.
    void drop(int n);

private:
    int laneClass(const KernelPixel& q) const {
        // Pixels whose escape may come back test at every step; they run in lanes of their
        // own. (Non-finite pixels run scalar, whichever lanes they are given to.)
        return everyStep_ || __builtin_fabs(q.pcr) + __builtin_fabs(q.pci) > stayLimit_;
    }
    void runUntil(int i);
    void runLanes(int cls, int until);

    int kind_ = 0, iterations_ = 0;
    double bailout_ = 0;
    double stayLimit_ = 0;   // |cr| + |ci| up to this: an escaped orbit stays escaped
    bool lanes_ = false;     // the vector kinds apply to these settings
    bool everyStep_ = false; // every pixel tests for escape at every step
    std::vector<KernelPixel> px_;
    std::vector<KernelResult> res_;
    std::vector<int> queue_[2];
    LaneState state_[2];
    int scalarNext_ = 0;   // scalar runs: next pixel to compute
};

// Runs the loop for pixels px[0..n-1] into res[0..n-1]: xsq = zx^2, ysq = zy^2; then for
// count = 0 while count < iterations: t = xsq - ysq + pcr; p = zx * zy; zy = p + pci + p;
// zx = t; xsq = zx^2; ysq = zy^2; mapval = xsq + ysq; stop when mapval > bailout.
// A pixel that never escapes gets count = iterations; mapval is 0 when no step ran.
// The division, overflow and underflow flags are left as they were on entry (inexact and
// invalid may be raised). An unsupported kind runs the scalar loop. `reuse`, when given, is
// the stream the batch runs on (its memory kept from one batch to the next).
void runKernel(int kind, const KernelPixel* px, KernelResult* res, int n, int iterations,
               double bailout, KernelStream* reuse = nullptr);

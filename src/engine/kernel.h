// Batch kernel of the inline z^2+c loop: many pixels at once on the vector units, with the
// same escape count, final values and floating-point exceptions as the one-pixel loop.
#pragma once

// One pixel's input: starting z and pixel constant.
struct KernelPixel {
    double zx, zy, pcr, pci;
};

// One pixel's result. fpflags holds the exceptions (FpBits of figure/fpsig.h: division,
// overflow, underflow) that the pixel's loop raised; 0 for a clean pixel.
struct KernelResult {
    double zx, zy, xsq, ysq, mapval;
    int count;
    int fpflags;
};

#include <vector>

// Working memory of the kernel, kept from batch to batch by its owner (one per worker):
// fresh memory for every batch costs more than a short orbit.
struct KernelScratch {
    std::vector<KernelPixel> part;
    std::vector<KernelResult> res;
    std::vector<int> where;
};

enum KernelKind { kKernelScalar = 0, kKernelSse2 = 1, kKernelAvx2 = 2, kKernelKinds = 3 };

// 1 when this processor runs the kernel kind.
int kernelSupported(int kind);
// The fastest kind this processor runs.
int kernelBest();
// "scalar", "sse2" or "avx2".
const char* kernelName(int kind);

// Runs the loop for pixels px[0..n-1] into res[0..n-1]: xsq = zx^2, ysq = zy^2; then for
// count = 0 while count < iterations: t = xsq - ysq + pcr; p = zx * zy; zy = p + pci + p;
// zx = t; xsq = zx^2; ysq = zy^2; mapval = xsq + ysq; stop when mapval > bailout.
// A pixel that never escapes gets count = iterations; mapval is 0 when no step ran.
// The processor's exception flags are left as they were on entry. An unsupported kind runs
// the scalar loop.
void runKernel(int kind, const KernelPixel* px, KernelResult* res, int n, int iterations,
               double bailout, KernelScratch* scratch = nullptr);

// The same loop for one pixel, plain scalar code: the reference of the vector kinds.
void kernelPixel(const KernelPixel& px, KernelResult& res, int iterations, double bailout);

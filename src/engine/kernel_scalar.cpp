// Scalar reference of the batch kernel and the choice of kernel for this processor.
#include <atomic>
#include <cfenv>

#include "engine/kernel_lanes.h"

void kernelSse2(const KernelPixel* px, KernelResult* res, int n, int iterations,
                double bailout, KernelScratch& scratch);
void kernelAvx2(const KernelPixel* px, KernelResult* res, int n, int iterations,
                double bailout, KernelScratch& scratch);

int kernelSupported(int kind) {
    switch (kind) {
    case kKernelScalar:
    case kKernelSse2:
        return 1;   // every x86-64 processor has SSE2
    case kKernelAvx2:
        return __builtin_cpu_supports("avx2") ? 1 : 0;
    default:
        return 0;
    }
}

int kernelBest() { return kernelSupported(kKernelAvx2) ? kKernelAvx2 : kKernelSse2; }

const char* kernelName(int kind) {
    switch (kind) {
    case kKernelSse2: return "sse2";
    case kKernelAvx2: return "avx2";
    default: return "scalar";
    }
}

void runKernel(int kind, const KernelPixel* px, KernelResult* res, int n, int iterations,
               double bailout, KernelScratch* scratch) {
    if (n <= 0) return;
    KernelScratch own;
    KernelScratch& mem = scratch ? *scratch : own;
    fexcept_t saved;
    fegetexceptflag(&saved, FE_ALL_EXCEPT);
    csrClear();
    if (!kernelSupported(kind)) kind = kKernelScalar;
    switch (kind) {
    case kKernelSse2: kernelSse2(px, res, n, iterations, bailout, mem); break;
    case kKernelAvx2: kernelAvx2(px, res, n, iterations, bailout, mem); break;
    default: scalarBatch(px, res, n, iterations, bailout); break;
    }
    fesetexceptflag(&saved, FE_ALL_EXCEPT);
}

void kernelPixel(const KernelPixel& px, KernelResult& res, int iterations, double bailout) {
    runKernel(kKernelScalar, &px, &res, 1, iterations, bailout);
}

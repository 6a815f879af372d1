// Exception flags around each pixel instead of hardware traps.
#include "figure/fpsig.h"

#include <cfenv>
#include <csignal>

int exhandle = 1;
std::atomic<int> fparmed{0};
std::atomic<long> fptraps{0};

static int flagsOf(int bits) {
    return ((bits & kFpDivide) ? FE_DIVBYZERO : 0) | ((bits & kFpOverflow) ? FE_OVERFLOW : 0) |
           ((bits & kFpUnderflow) ? FE_UNDERFLOW : 0);
}

void fpArmFull() {
    feclearexcept(FE_ALL_EXCEPT);
    fparmed.store(kFpAll);
}

void fpArmDivide() {
    feclearexcept(FE_ALL_EXCEPT);
    fparmed.fetch_or(kFpDivide);
}

void fpSignalHandler(int sig, int /*status*/) {
    feclearexcept(FE_ALL_EXCEPT);
    if (sig != SIGFPE) return;
    fparmed.store(kFpAll);
}

// The two calls run around every pixel, so on x86-64 they read the status words directly:
// the library's clear rewrites the whole x87 environment, which costs more than a short
// orbit. Same flags cleared and tested as feclearexcept / fetestexcept.
#if defined(__x86_64__)
namespace {
constexpr unsigned kPixelFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

unsigned statusFlags() {
    unsigned short sw;
    unsigned csr;
    asm volatile("fnstsw %0" : "=am"(sw));
    asm volatile("stmxcsr %0" : "=m"(csr));
    return (sw | csr) & FE_ALL_EXCEPT;
}
}  // namespace

void fpPixelBegin() {
    unsigned short sw;
    asm volatile("fnstsw %0" : "=am"(sw));
    if (sw & kPixelFlags) feclearexcept(kPixelFlags);   // rare: x87 code raised one
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    if (csr & kPixelFlags) {
        csr &= ~kPixelFlags;
        asm volatile("ldmxcsr %0" : : "m"(csr));
    }
}

static int testFlags(int flags) { return static_cast<int>(statusFlags()) & flags; }
#else
void fpPixelBegin() { feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW); }

static int testFlags(int flags) { return fetestexcept(flags); }
#endif

bool fpPixelFaulted() {
    int raised = testFlags(flagsOf(fparmed.load(std::memory_order_relaxed)));
    if (!raised) return false;
    fptraps.fetch_add(1, std::memory_order_relaxed);
    fpSignalHandler(SIGFPE, raised);
    return true;
}

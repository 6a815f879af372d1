// Exception flags around each pixel instead of hardware traps.
#include "figure/fpsig.h"

#include <cfenv>
#include <csignal>

int& exhandle = figurestate.exhandle;
std::atomic<int>& fparmed = figurestate.fparmed;
std::atomic<long>& fptraps = figurestate.fptraps;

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

// The guard runs around every pixel, so on x86-64 it reads the status words directly: the
// library's clear rewrites the whole x87 environment, which costs more than a short orbit.
// Same flags cleared and tested as feclearexcept / fetestexcept. Each read waits for the
// arithmetic in flight, so a pixel following a clean one skips the read at its start.
namespace {
constexpr unsigned kPixelFlags = FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;
thread_local const void* cleanRun = nullptr;   // flags known clear for this run
}  // namespace

#if defined(__x86_64__)
static unsigned statusFlags() {
    unsigned short sw;
    unsigned csr;
    asm volatile("fnstsw %0" : "=am"(sw));
    asm volatile("stmxcsr %0" : "=m"(csr));
    return (sw | csr) & FE_ALL_EXCEPT;
}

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
#else
static unsigned statusFlags() { return static_cast<unsigned>(fetestexcept(FE_ALL_EXCEPT)); }

void fpPixelBegin() { feclearexcept(kPixelFlags); }
#endif

// Tests the armed flags among `status`; on a fault clears the flags and arms all three, as
// the handler does.
static bool faultedIn(unsigned status, FpRun& fp) {
    int raised = static_cast<int>(status) & flagsOf(fp.armed);
    if (!raised) return false;
    fp.faults++;
    feclearexcept(FE_ALL_EXCEPT);
    fp.armed = kFpAll;
    return true;
}

bool fpPixelFaulted(FpRun& fp) { return faultedIn(statusFlags(), fp); }

bool fpPixelFaulted() {
    FpRun fp{fparmed.load(), 0};
    bool faulted = fpPixelFaulted(fp);
    if (faulted) {
        fptraps.fetch_add(fp.faults, std::memory_order_relaxed);
        fpSignalHandler(SIGFPE, 0);
    }
    return faulted;
}

void fpPixelResume(const void* run) {
    if (run == nullptr || cleanRun != run) fpPixelBegin();
    cleanRun = nullptr;
}

bool fpPixelEnd(const void* run, FpRun& fp) {
    unsigned status = statusFlags();
    bool faulted = faultedIn(status, fp);
    // The handler clears every flag; otherwise they are clear when none of the three is up.
    if (faulted || !(status & kPixelFlags)) cleanRun = run;
    return faulted;
}

void fpPixelForget() { cleanRun = nullptr; }

unsigned fpFlagsHold() {
    unsigned held = statusFlags() & kPixelFlags;
    if (held) feclearexcept(kPixelFlags);
    return held;
}

unsigned fpFlagsRelease(unsigned held) {
    unsigned raised = statusFlags() & kPixelFlags;
    if (raised) feclearexcept(kPixelFlags);
    if (held) feraiseexcept(static_cast<int>(held));
    return raised;
}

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

void fpPixelBegin() { feclearexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW); }

bool fpPixelFaulted() {
    int raised = fetestexcept(flagsOf(fparmed.load(std::memory_order_relaxed)));
    if (!raised) return false;
    fptraps.fetch_add(1, std::memory_order_relaxed);
    fpSignalHandler(SIGFPE, raised);
    return true;
}

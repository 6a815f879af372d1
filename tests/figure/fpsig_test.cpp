// The per-pixel floating-point guard and the arming state.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>

#include "figure/fpsig.h"

namespace {

// Checks that a divide, overflow or underflow in one pixel is noted, that fpPixelBegin clears the
// note for the next one, and that a caught fault widens the arming. An invalid operation, such as
// the root of a negative number, does not count as a fault. The operands are volatile so that the
// arithmetic runs when the test does, not during compilation.
volatile double zero = 0.0, big = 1e300, tiny = 1e-300;

TEST(FpGuard, FaultingPixelIsCaughtAndTheNextIsClean) {
    fpArmFull();
    struct { const char* what; double (*compute)(); bool faults; } cases[] = {
        {"divide", [] { return 1.0 / zero; }, true},
        {"overflow", [] { return big * big; }, true},
        {"underflow", [] { return tiny * tiny; }, true},
        {"plain", [] { return std::sqrt(2.0) * 3.0; }, false},
        {"invalid", [] { return std::sqrt(-big); }, false},
    };
    for (auto& c : cases) {
        fpPixelBegin();
        volatile double r = c.compute();
        (void)r;
        EXPECT_EQ(fpPixelFaulted(), c.faults) << c.what;
        fpPixelBegin();
        EXPECT_FALSE(fpPixelFaulted()) << c.what;
    }
}

TEST(FpGuard, ExHandleArmingStates) {
    fparmed = 0;
    fpArmDivide();
    EXPECT_EQ(fparmed.load(), kFpDivide);
    fpPixelBegin();
    volatile double r = big * big;
    (void)r;
    EXPECT_FALSE(fpPixelFaulted());   // overflow not armed yet
    fpPixelBegin();
    r = 1.0 / zero;
    EXPECT_TRUE(fpPixelFaulted());
    EXPECT_EQ(fparmed.load(), kFpAll);   // the handler re-arms all three
    // A signal unrelated to arithmetic leaves the mask as it was.
    fpSignalHandler(SIGSEGV, 0);
    EXPECT_EQ(fparmed.load(), kFpAll);
}

}  // namespace

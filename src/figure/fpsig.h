// Floating-point exception policy: division by zero, overflow and underflow inside a pixel
// give that pixel colour value 0. The exceptions are not trapped; each pixel clears the
// status flags before it runs and tests them afterwards (the status is per thread, so this
// is safe on every plotting thread).
#pragma once

#include <atomic>

#include "figure/figure.h"

// The "ExHandle" option (1 at start).
extern int& exhandle;

// Which of the three exceptions are armed (a pixel that raises one of them is lost).
enum FpBits { kFpDivide = 1, kFpOverflow = 2, kFpUnderflow = 4, kFpAll = 7 };
extern std::atomic<int>& fparmed;
// Number of signal-handler runs (pixels lost to an exception); for tests and the curious.
extern std::atomic<long>& fptraps;

// Arm (full): clear the pending flags, arm all three.
void fpArmFull();
// Arm (division by zero only): clear the pending flags, arm division; others as they were.
void fpArmDivide();
// The handler run after a caught exception: re-arms all three whatever exhandle says.
void fpSignalHandler(int sig, int status);

// Per-pixel guard: call fpPixelBegin before and fpPixelFaulted after the computation.
void fpPixelBegin();
// True when an armed exception was raised since fpPixelBegin; runs the handler then.
bool fpPixelFaulted();

// A plot's own copy of the policy: which exceptions are armed (the first fault arms all
// three for the rest of the plot) and how many pixels it lost. The caller stores both back
// into fparmed and fptraps when the plot ends.
struct FpRun {
    int armed = kFpAll;
    long faults = 0;
};
bool fpPixelFaulted(FpRun& run);

// Cheaper guard for runs of pixels. fpPixelEnd is fpPixelFaulted at a pixel's end that also
// remembers, for this thread and `run`, when it left none of the three flags raised;
// fpPixelResume(run) then needs no look at the flags: it clears them only when that is not
// known. The caller vouches that nothing between the two raised a flag; fpPixelForget drops
// what is known (start of a plot or of a piece of work).
void fpPixelResume(const void* run);
bool fpPixelEnd(const void* run, FpRun& fp);
void fpPixelForget();

// Keeps the flags out of a stretch of work that belongs to no pixel: fpFlagsHold clears the
// three flags and returns those that were raised; fpFlagsRelease(held) returns the flags the
// stretch raised and puts back the held ones.
unsigned fpFlagsHold();
unsigned fpFlagsRelease(unsigned held);

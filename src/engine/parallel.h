// Plots on the worker pool: which figures must stay on one thread, the parallel scans, and
// the vector-kernel results that the inline z^2+c path of pixel evaluation picks up.
#pragma once

struct PlotRun;

// Why a plot runs on one thread (kParallelOk: its pixels are independent of each other).
// This is the one list of such figures.
enum SerialReason {
    kParallelOk = 0,
    kSerialOneThread,        // the thread setting is 1
    kSerialTooSmall,         // fewer than two pieces of work
    kSerialPlane,            // plane type outside 10..13: each orbit goes on from the last pixel
    kSerialPenMode,          // pen modes 1-3 combine a pixel with the bytes written before it
    kSerialFilter18,         // filter 18 starts each pixel from the previous pixel's final z
    kSerialDefaultFunction,  // "Use default function type" changes qflag/newflag mid-plot
    kSerialRepeat,           // Repeat mode ends for the rest of the plot at the first abort
    kSerialQuarter,          // quarter mode writes many pixels onto the same bytes
    kSerialArming,           // not all exceptions armed: the first fault arms them for the rest
    kSerialNoLoop,           // no loop step (iterations < 1, Fast/Orbit, Fast/Newton): the
                             // orbit registers the colour stages read carry over
    kSerialTesseralResume,   // a continued tesseral plot finds its place by a sequential walk
    kSerialPixelResume,      // solid guessing with code1 4 or 5 resumes at a pixel position
};

// The reason for r's plot (the driver's state right before the scan), or kParallelOk.
int serialReason(const PlotRun& r);
// The reason of the last plot that reached the scan on this process (kParallelOk when it
// ran on the pool).
int lastSerialReason();
// Short name of a reason, for tests and the benchmark.
const char* serialReasonName(int reason);

// Runs the scan chosen by solidflag on the plot pool, leaving in r the reported pair, the
// resume values and the figure changes of the one-thread scan; a stopped plot keeps a resume
// point from which Continue completes the same picture. Returns 0, having changed nothing,
// when the plot must run on one thread; it then prepares the one-thread scan's kernel use.
int parallelScan(PlotRun& r);
// Ends what parallelScan prepared for a one-thread scan.
void serialScanDone();

// Inline path of pixel evaluation: the kernel's result when it holds this pixel with the
// same start, otherwise the one-pixel loop. Identical results either way. flagFree is set
// when the result is the kernel's and neither its loop nor its batch's pixel mappings raised
// a floating-point flag.
int inlineCached(PlotRun& r, int column, int row, bool& flagFree);

// Plots on the worker pool: which figures must stay on one thread, and the choice between
// the parallel scans and the one-thread scan.
#pragma once

struct PlotRun;

// Why a plot runs on one thread (kParallelOk: its pixels are independent of each other).
// This is the one list of such figures.
enum SerialReason {
    kParallelOk = 0,
    kSerialOneThread,        // no pool, or a pool of one thread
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
    kSerialMirrorEdge,       // solid guessing with symmetry on a plot not whole blocks: the
                             // mirrored halves end inside blocks that other blocks mirror onto
};

// The reason for r's plot (the driver's state right before the scan), or kParallelOk.
int serialReason(const PlotRun& r);
// Short name of a reason, for tests and the benchmark.
const char* serialReasonName(int reason);

// Runs the scan chosen by solidflag, on the plot's pool when the figure allows it, else on
// the calling thread: either way r ends with the reported pair, the resume values and the
// merged figure changes of the one-thread scan. Returns the serial reason (kParallelOk when
// the pool ran it).
int scanPlot(PlotRun& r);

// State of one running plot on the scanning thread, shared by the driver, the scans and
// pixel evaluation (engine-internal).
#pragma once

#include <atomic>

#include "engine/engine.h"
#include "formulas/orbit.h"

struct PlotRun {
    Plot p;
    Orbit o;
    PlotHooks h;
    std::atomic<int>* stop = nullptr;
    StepFn step = nullptr;   // step function of the plot's formula
    int bufcol = 0, bufrow = 0; // picture column and row of the pixel being written
    int firstcol = 0;        // first plot column (line scan) or block column (solid guessing)
    int firstrow = 0;        // first row of every block column (solid guessing)
    int tessactive = 1;      // 0 while a continued tesseral plot skips finished rectangles
    int tesscount = 0;       // tesseral rectangle steps since the last screen update
    int paintpending = 0;    // a screen copy failed; repaint after the next good one
    int repcol = 0, reprow = 0; // the pair the scan reports

    bool stopped() const { return stop->load(std::memory_order_relaxed) != 0; }
};

// Repeat mode repeats a pixel until a pass of the General loop ends through abortflag; a
// pixel whose passes never abort ends after this many passes, coloured by the last one.
constexpr int kRepeatPasses = 4;

// Screen updates (pixel.cpp / scan.cpp).
void pushPicture(PlotRun& r);
void showArea(PlotRun& r, int x, int y, int w, int h);

// Pixel steps from the three corners (divided by 4 with quarterflag).
void computeSteps(Plot& p);
// Pixel evaluation of plot column, row: 1 when evaluated (and written), 0 when stopped.
int evaluatePixel(PlotRun& r, int column, int row);
// Writes palbase + value at plot position (x, y) if it lies in the picture.
void putPlotByte(Plot& p, int x, int y, int value);

// Scans: each leaves the reported pair in r.repcol, r.reprow.
void lineScan(PlotRun& r);
void solidGuess(PlotRun& r);
void tesseral(PlotRun& r);
// Pieces of the scans that the parallel scans (parallel.cpp) run on their own threads.
void solidSetup(PlotRun& r);   // sizes, steps, placement and halves of solid guessing
int traceRect(PlotRun& r, int x0, int y0, int x1, int y1);   // 1 when filled
void evaluateInterior(PlotRun& r, int x0, int y0, int x1, int y1);
void subdivide(PlotRun& r, int x0, int y0, int x1, int y1);   // one tesseral rectangle

// Iteration (loops.cpp): each returns the escape count.
int inlineLoop(Orbit& o, Plot& p);
int fastLoop(Orbit& o, Plot& p, StepFn step);
int generalLoop(PlotRun& r, int column, int row);
// Map quantity of the current z: sets o.mapval and returns the level value v.
double mapQuantity(Orbit& o, const Plot& p);
// Mapping of one plane point (re, im) to the orbit's c and starting z (phflag, inversion,
// plane type).
void mapPoint(Orbit& o, Plot& p, double re, double im);
// Coordinate mapping of a pixel (rotation once per plot, then mapPoint).
void mapPixel(Orbit& o, Plot& p, int column, int row);
// Boundary probe: 1 when one of the four neighbouring points escapes.
int boundaryProbe(Orbit& o, Plot& p, StepFn step, int column, int row);

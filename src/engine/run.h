// One worker of a running plot: the plot's read-only values, the worker's orbit, its scan
// state and its evaluator. The driver's run is the one-thread worker; each pool thread gets
// a copy of a template run (engine-internal).
#pragma once

#include <atomic>

#include "engine/engine.h"
#include "engine/evaluator.h"
#include "engine/kernel.h"
#include "deep/deep.h"
#include "formulas/orbit.h"

struct PlotRun {
    explicit PlotRun(const Plot& plot) : p(plot) {}

    const Plot& p;
    Orbit o{};
    PlotSettings set;        // the caller's settings (workers: without hooks and progress)
    PlotHooks* hooks = nullptr;
    std::atomic<int>* stop = nullptr;
    StepFn step = nullptr;   // step function of the plot's formula
    int bufcol = 0, bufrow = 0; // picture column and row of the pixel being written
    int firstcol = 0;        // first plot column (line scan) or block column (solid guessing)
    int firstrow = 0;        // first row of every block column (solid guessing)
    int tessactive = 1;      // 0 while a continued tesseral plot skips finished rectangles
    int tesscount = 0;       // tesseral rectangle steps since the last screen update
    int tessx0 = 0, tessx1 = 0, tessy0 = 0, tessy1 = 0; // tesseral rectangle last started
    int paintpending = 0;    // a screen copy failed; repaint after the next good one
    int repcol = 0, reprow = 0; // the pair the scan reports
    // One thread: the plot's first mapping (turned corners, inversion circle) counts for the
    // first pixel evaluated; until then it is pending and its flags are held here.
    bool firstPending = false, mapped = false;
    unsigned firstFlags = 0;
    FpRun fp;                // this worker's exception policy and lost pixels
    int kind = kKernelScalar; // vector kind of the plot's lanes
    Evaluator* eval = nullptr; // this worker's evaluator (owned by the driver or Workers)
    long held = -1;          // the lane evaluator's place of the pixel being evaluated

    bool stopped() const { return stop->load(std::memory_order_relaxed) != 0; }
};

// A plot set up as the driver sets it up before the scan: the plot-wide values, the
// driver's run with its evaluator, and what the set-up already decided (plot.cpp). finish()
// fills the result from the run once the scan has ended.
struct PreparedPlot {
    PreparedPlot(const Figure& figure, const PlotTarget& target, const PlotSettings& settings);
    void finish();

    Plot plot{};
    PlotRun run;
    std::atomic<int> ownStop{0};   // the stop request when the caller gives none
    PlotResult res;
    DeepPlanPtr deep;
    std::unique_ptr<Evaluator> evaluator;
    Figure before;                 // the figure before the first mapping
    int autocentre = 0;            // the "Auto Coords" request after it
};

// Repeat mode repeats a pixel until a pass of the General loop ends through abortflag; a
// pixel whose passes never abort ends after this many passes, coloured by the last one.
constexpr int kRepeatPasses = 4;

bool mirrorsColumns(const Plot& p);
bool mirrorsRows(const Plot& p);

// Plot rows y0..y1, or with rows mirrored the rows they are copied to, meet the picture's
// band: a band's scan skips the rows, blocks and rectangles that do not (when its pixels are
// independent, p.bandskip), so a symmetric figure's band computes only the rows it shows and
// those its mirrored rows come from.
inline bool rowsMeetBand(const Plot& p, int y0, int y1) {
    auto meets = [&](int a, int b) { return b + p.rowbase >= p.bandtop && a + p.rowbase < p.bandtop + p.bandrows; };
    return meets(y0, y1) || (mirrorsRows(p) && meets(p.f.isteps - 1 - y1, p.f.isteps - 1 - y0));
}

// Screen updates (pixel.cpp / scan.cpp).
void pushPicture(PlotRun& r);
void showArea(PlotRun& r, int x, int y, int w, int h);
void showAll(PlotRun& r);

// Pixel steps from the three corners (divided by 4 with quarterflag).
void computeSteps(Plot& p);
// The plot's first mapping, done once before the scan: turns the corners by the rotation
// and, with `autocentre`, chooses the inversion circle from the region (clearing it).
void firstMapping(Plot& p, int& autocentre);
// Pixel evaluation of plot column, row: 1 when evaluated (and written), 0 when stopped.
int evaluatePixel(PlotRun& r, int column, int row);
// Rows row0 .. rowEnd - 1 of a line-scan column, without the rows a band leaves out and
// ending after the mirror row. Returns the row it stopped at, rowEnd when done (isteps when
// the rest of the column is mirrored).
int scanColumn(PlotRun& r, int column, int row0, int rowEnd);
// Announces the batches scanColumn will run for that column, written at picture column bufcol.
void announceColumn(PlotRun& r, int column, int bufcol, int row0, int rowEnd);
// The per-pixel reset of the orbit registers.
void resetPixel(Orbit& o);
// A pixel lost to a floating-point exception: colour value 0 at the pixel and its
// symmetric copies.
void writeFaultPixel(PlotRun& r, int column, int row);
// Writes palbase + value at plot position (x, y) if it lies in the picture's band.
void putPlotByte(const Plot& p, int x, int y, int value);

// Scans: each leaves the reported pair in r.repcol, r.reprow.
void lineScan(PlotRun& r);
void solidGuess(PlotRun& r);
void tesseral(PlotRun& r);
// Solid guessing's sizes, steps, placement and halves, once before the scan.
// 1 when no square of whole blocks fitted (the plot falls back to 96 x 96).
int solidSetup(Plot& p, int aspect);
// Pieces of the scans that the parallel scans run on their own threads.
int traceRect(PlotRun& r, int x0, int y0, int x1, int y1);   // 1 when filled
void evaluateInterior(PlotRun& r, int x0, int y0, int x1, int y1);

// Solid guessing's block at (off, t): 16 x 12 pixels, cut at the plot's right and bottom
// edges when the plot is not whole blocks.
struct Block {
    int x0, y0, x1, y1;
    bool whole() const { return x1 - x0 == 15 && y1 - y0 == 11; }
    bool thin() const { return x1 == x0 || y1 == y0; }   // no border to trace round
};
inline Block solidBlock(const Plot& p, int off, int t) {
    return {off, t, off + 15 < p.f.rsteps ? off + 15 : p.f.rsteps - 1,
            t + 11 < p.f.isteps ? t + 11 : p.f.isteps - 1};
}
// A block cut at the edge: its border traced and, unless that fills it, its interior
// evaluated; a block one pixel thin is evaluated column by column.
void scanEdgeBlock(PlotRun& r, const Block& b);
void subdivide(PlotRun& r, int x0, int y0, int x1, int y1);   // one tesseral rectangle

// The border of (x0, y0, x1, y1) in tracing order, clockwise from the top left corner: the
// top row from x0 to x1 - 1, the right column from y0 to y1 - 1, the bottom row from x1 down
// to x0 + 1 and the left column from y1 down to y0 + 1.
inline int borderLength(int x0, int y0, int x1, int y1) { return 2 * (x1 - x0) + 2 * (y1 - y0); }
inline void borderPoint(int x0, int y0, int x1, int y1, int k, int& x, int& y) {
    const int w = x1 - x0, h = y1 - y0;
    if (k < w) {
        x = x0 + k, y = y0;
    } else if ((k -= w) < h) {
        x = x1, y = y0 + k;
    } else if ((k -= h) < w) {
        x = x1 - k, y = y1;
    } else {
        x = x0, y = y1 - (k - w);
    }
}
// Border pixels [from, to) of a rectangle as a batch, with their picture positions.
int borderBatch(const Plot& p, int x0, int y0, int x1, int y1, int from, int to, BatchPixel* out);
// Announces the interior of (x0, y0, x1, y1), or border pixels [from, to), to r's
// evaluator, in the batches evaluateInterior and traceBorderPart will run.
void announceInterior(PlotRun& r, int x0, int y0, int x1, int y1);
void announceBorder(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to);

// Pixel evaluation from the mapping on (evaluator.cpp): the lanes' result for the pixel
// when the plot's lane evaluator holds it (r.held), otherwise the mapping and the
// one-pixel loop: the inline path, or the General or Fast loop. Identical results either
// way; flagFree is set when the result is the lanes' and neither their loop nor the
// pixel's mapping raised a floating-point flag.
int inlineCount(PlotRun& r, int column, int row, bool& flagFree);
int generalCount(PlotRun& r, int column, int row, bool& flagFree);

// Iteration (loops.cpp): each returns the escape count.
int inlineLoop(Orbit& o, const Plot& p);
int fastLoop(Orbit& o, const Plot& p, StepFn step);
int generalLoop(PlotRun& r, int column, int row);
// Map quantity of the current z: sets o.mapval and returns the level value v.
double mapQuantity(Orbit& o, const Plot& p);
// Mapping of one plane point (re, im) to the orbit's c and starting z (phflag, inversion,
// plane type).
void mapPoint(Orbit& o, const Plot& p, double re, double im);
// Coordinate mapping of a pixel.
void mapPixel(Orbit& o, const Plot& p, int column, int row);
// Boundary probe: 1 when one of the four neighbouring points escapes.
int boundaryProbe(Orbit& o, const Plot& p, StepFn step, int column, int row);

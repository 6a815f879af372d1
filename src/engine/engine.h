// Fractal engine: the plot driver (line scan, solid guessing, tesseral) over pixel
// evaluation, and the line drawing used by the shell. A plot is a function: it reads a
// figure, writes the rows of a target picture and returns what it changed; the engine keeps
// no state between plots, so several plots may run at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "figure/figure.h"
#include "figure/fpsig.h"

struct Orbit;
class ThreadPool;

// The picture rows a plot writes: rows bandtop .. bandtop + bandrows - 1 (counted from the
// top) of a picwidth x picheight picture, held bottom-up `stride` bytes apart. The byte of
// picture column x and row y is at (bandtop + bandrows - 1 - y) * stride + x. With bandrows 0
// the band is the whole picture, with stride 0 rows are picwidth bytes apart. Pixels outside
// the band are still computed wherever the figure's pixels depend on each other; otherwise a
// line scan skips them.
struct PlotTarget {
    uint8_t* bits = nullptr;
    int picwidth = 0, picheight = 0;
    long stride = 0;
    int bandtop = 0, bandrows = 0;
};

// What the scan publishes for the auto-save timer: the current column (line scan) and the
// orbit whose pixel constant is current. Valid while the plot runs.
struct PlotProgress {
    double column = 0;
    const Orbit* orbit = nullptr;
};

// What acts while a plot runs, all on the thread that called runPlot; each does nothing
// unless overridden. A plot without hooks has nothing between two pixels to wait for.
class PlotHooks {
public:
    virtual ~PlotHooks() = default;
    // Dispatches pending window messages; called before every pixel, so keep it cheap.
    virtual void pump() {}
    virtual void push() {}   // moves the whole picture to the window bitmap
    // Copies an area (picture coordinates, rows from the top) to the window; false on
    // failure. While workers run, only areas no worker writes any more are shown.
    virtual bool show(int x, int y, int w, int h) {
        (void)x, (void)y, (void)w, (void)h;
        return true;
    }
    // True before worker threads start writing the picture and false after they have all
    // ended: in between, the picture's bytes outside the areas shown are not to be read (a
    // view repaints from its own copy).
    virtual void workers(bool running) { (void)running; }
    virtual void paint() {}   // asks the drawing window to repaint
    // Progress (0..1) of a deep plot's reference orbit, computed before the first pixel.
    virtual void reference(double fraction) { (void)fraction; }
};

// The caller's side of a plot: its settings, the stop request, and the hooks.
struct PlotSettings {
    // Worker threads; null or one thread: the plot runs on the calling thread alone.
    ThreadPool* pool = nullptr;
    int kernel = -1;                               // kernel kind of the inline path; < 0: the best
    int palcolors = 236;                           // colours of the palette
    int autocentre = 0;                            // "Auto Coords": the inversion circle is still to be chosen
    int fparmed = kFpAll;                          // armed exceptions (the FP guard's setting)
    // Auto Aspect option for solid guessing's sizes (0 free, 1 4:3, 2 1:1); below 0 the
    // figure's own `aspect` is used.
    int aspect = -1;
    // Deep plots: the largest relative size of the square term a linear stretch neglects
    // (0: the exact setting, 2^-53).
    double deepTolerance = 0;
    // Raised by the caller to stop the plot; the driver clears it when it starts.
    std::atomic<int>* stopflag = nullptr;
    PlotProgress* progress = nullptr;
    PlotHooks* hooks = nullptr;
};

// Options a deep plot leaves out (PlotResult::deepignored), and a view too fine for doubles
// whose formula or mode has no deep path.
enum { kDeepNoInversion = 1, kDeepNoSpin = 2, kDeepNoSwitch = 4, kDeepUnavailable = 8 };

// The figure values a plot changes, for the caller to store into its figure, and what the
// plot did.
struct PlotResult {
    int ran = 0;                 // 1 when the plot ran (complete or stopped), 0 without a picture
    int sizeFallback = 0;        // no square of whole solid-guessing blocks fitted: 96 x 96
    int serialReason = 0;        // why it ran on one thread (SerialReason of parallel.h), 0: workers
    int autocentreUsed = 0;      // the inversion circle was chosen: clear the "Auto Coords" request
    int fparmed = kFpAll;        // armed exceptions after the plot (a fault arms all three)
    long faults = 0;             // pixels lost to an exception
    // Corners after the rotation, plot size, resume state, formula changes.
    double rmin = 0, rmax = 0, imin = 0, imax = 0, rtl = 0, itl = 0;
    double rotation = 0;
    int degree = 0;
    double limit = 0;
    int qflag = 0, newflag = 0;
    int rsteps = 0, isteps = 0;
    int continueflag = 0;
    double contcol = 0;
    int contbufcol = 0;
    double contcr = 0, contci = 0;
    int tessx0 = 0, tessx1 = 0, tessy0 = 0, tessy1 = 0;   // the last tesseral rectangle
    double Ox = 0, Oy = 0, radius = 0;                     // inversion circle (autocentreUsed)
    // A deep plot: its region (turned by the rotation, or made from the double corners),
    // and the options it left out.
    int deepran = 0;
    const DeepRegion* deep = nullptr;
    unsigned deepignored = 0;
};

// Plots `figure` into the target. Nothing but the target's bytes and the hooks' own data
// changes; the result holds what the plot changed in the figure. What follows a plot (a
// beep, an auto-save, the changed mark) is the caller's.
PlotResult runPlot(const Figure& figure, const PlotTarget& target, const PlotSettings& settings);

// New Plot has nothing to plot: the figure names no formula and draws no region.
bool nothingToPlot(const Figure& figure);

// Stores a plot's changes into the figure it plotted, leaving it as the plot left it. A
// completed plot keeps the figure's stored pixel constant (an auto-save may have recorded
// one there while the plot ran).
void storePlotResult(Figure& figure, const PlotResult& result);

// Turns the three corners about the region's centre by -rotation degrees and sets the
// rotation to 0, as a plot does before its first pixel (plane types 10..13 only).
void turnCorners(Figure& figure);

// Line drawing: sets every point from (x0, y0) to (x1, y1), both ends included, on the
// screen through setPixel(x, y, colour, 0) and in the picture as byte colour + 10 (points
// outside the picture are skipped); without picture bits the point goes to the window's
// bitmap instead, through setPixel(x, y, colour, 1).
struct LineSink {
    void* ctx = nullptr;
    void (*setPixel)(void* ctx, int x, int y, int colour, int memory) = nullptr;
};
void drawLine(const PlotTarget& target, const LineSink& sink, int x0, int y0, int x1, int y1,
              int colour);

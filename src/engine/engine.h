// Fractal engine: the plot driver (line scan, solid guessing, tesseral) over pixel
// evaluation, and the line drawing used by the shell.
#pragma once

#include <atomic>
#include <cstdint>

struct Orbit;

// The picture a plot writes: picwidth x picheight bytes, rows bottom-up, picwidth bytes
// apart; the byte of picture column x and row y (from the top) is at
// (picheight - y - 1) * picwidth + x.
struct PlotTarget {
    uint8_t* bits = nullptr;
    int picwidth = 0, picheight = 0;
};

// Beep kinds handed to PlotHooks::beep (the message-box icon values).
enum { kBeepPlain = 0, kBeepWarning = 0x30, kBeepInfo = 0x40 };

// What the scan publishes for the auto-save timer: the current column (line scan) and the
// orbit whose pixel constant is current. Valid while the plot runs.
struct PlotProgress {
    double column = 0;
    const Orbit* orbit = nullptr;
};

// The shell's side of a plot. Every member may be left empty.
struct PlotHooks {
    void* ctx = nullptr;
    // Dispatches pending window messages; called before every pixel, so keep it cheap.
    void (*pump)(void* ctx) = nullptr;
    // Raised by the shell to stop the plot; the driver clears it when it starts.
    std::atomic<int>* stopflag = nullptr;
    int* plotting = nullptr;                       // 1 while the driver runs
    void (*push)(void* ctx) = nullptr;             // move the whole picture to the window bitmap
    // Copies an area (picture coordinates, rows from the top) to the window; 0 on failure.
    int (*show)(void* ctx, int x, int y, int w, int h) = nullptr;
    void (*paint)(void* ctx) = nullptr;            // asks the drawing window to repaint
    int alertflag = 0;                             // "Alert": beep at the end of a plot
    void (*beep)(void* ctx, int kind) = nullptr;
    // "Save" (Auto) on: save() writes the auto-save figure and reports its own failure.
    int autosave = 0;
    void (*save)(void* ctx) = nullptr;
    void (*changed)(void* ctx) = nullptr;          // marks the picture as changed
    // Auto Aspect option for solid guessing's sizes (0 free, 1 4:3, 2 1:1); below 0 the
    // figure's own `aspect` is used.
    int aspect = -1;
    PlotProgress* progress = nullptr;
};

// Plots the live figure `fig` into the picture and leaves the figure as the plot changed it
// (corners after a rotation, sizes, resume state, ...). Returns 1 when the plot ran
// (complete or stopped), 0 when there is no picture to write.
int runPlot(const PlotTarget& target, const PlotHooks& hooks);

// The automatic-centre request of the inversion ("Auto Coords"): the first inverted
// mapping of a plot then takes centre and radius from the region and clears it.
extern int autocentre;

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

// What the parallel scans share: the worker runs a plot owns, the record each piece of work
// leaves, the merge of the figure values pieces changed, and the plotting thread's pump
// (engine-internal).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/run.h"
#include "engine/threadpool.h"

// A border traced in parts (scan.cpp): whether the part's pixels were all evaluated and share
// one colour. traceRect is the whole border traced, then fillTraced.
struct BorderPart {
    bool complete = true, uniform = true, any = false;
    int colour = 0;
};
void traceBorderPart(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to, BorderPart& t);
// The fill decision on a traced border, and the fill: 1 when the rectangle counts as filled.
int fillTraced(PlotRun& r, int x0, int y0, int x1, int y1, bool uniform, int colour);

// What one piece of work left behind, read by the plotting thread after it ended.
enum { kJobIdle = 0, kJobRunning, kJobDone, kJobCut };
struct JobRecord {
    std::atomic<int> state{kJobIdle};
    int degree = kNoDegree;
    double limit = 0;
    double pcr = 0, pci = 0;
    int tess[4] = {0, 0, 0, 0};   // tessx0, tessy0, tessx1, tessy1 after the piece
};

// The workers of one plot: one run per pool thread (and one for the calling thread), each a
// copy of the plotting thread's run without the caller's callbacks (only the plotting thread
// talks to the caller) but with its stop request, and with an evaluator of its own. Made when
// a thread takes its first piece.
class Workers {
public:
    Workers(const PlotRun& driver, int slots);
    PlotRun& at(int slot);

private:
    PlotRun tmpl_;
    std::vector<std::unique_ptr<PlotRun>> runs_;
    std::vector<std::unique_ptr<Evaluator>> evaluators_;
};

// Figure values the pieces changed, merged as the one-thread scan leaves them: the last
// write of degree in scan order, the floored limit of p7, the pixels lost.
void mergeChanges(PlotRun& r, const std::vector<const JobRecord*>& inOrder);

// Index of the first piece not done (count when all are).
int firstUnfinished(const std::vector<JobRecord>& jobs);

constexpr int kPumpMs = 4;   // most time between two message pumps

// The plotting thread while workers run: pumps the caller's messages and spaces the
// screen updates.
class Pump {
public:
    explicit Pump(PlotRun& run) : r_(run) {}
    bool screenDue();   // true when a screen update is due
    bool pump();        // pumps; true when a stop was requested
private:
    PlotRun& r_;
    std::chrono::steady_clock::time_point lastScreen_ = std::chrono::steady_clock::now();
};

// Runs count pieces on the plot's pool with the plotting thread pumping through `tick`; the
// caller's workers hook brackets the time workers write the picture.
int runPieces(PlotRun& r, int count, const std::function<void(int job, int slot)>& job,
              const std::function<bool()>& tick);

// The three parallel scans (parallel_line.cpp, parallel_solid.cpp, parallel_tess.cpp).
struct LinePlan {
    int first = 0, count = 0;
    bool mirrorEnd = false;   // the scan ends at the mirror line and counts as complete
};
LinePlan planLines(const PlotRun& r);
void lineScanParallel(PlotRun& r, const LinePlan& plan);

struct SolidPlan {
    int firstcol = 0, firstrow = 0;
    int stripes = 0, blocks = 0;   // block columns to compute, blocks in each
    bool mirrorEnd = false;        // the block columns end at the mirror line
    int lastRow = 0;               // the row the one-thread scan reports after a stripe
};
SolidPlan planSolid(const PlotRun& r);
void solidGuessParallel(PlotRun& r, const SolidPlan& plan);

void tesseralParallel(PlotRun& r);

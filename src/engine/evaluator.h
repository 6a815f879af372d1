// The evaluator of a plot: what turns a scan's batches of pixels into colour values and
// picture bytes. One kind is chosen once per plot; each worker owns one of that kind
// (engine-internal).
//
// The contract:
// - A scan hands over a batch: a column piece, a rectangle's border (or a part of it), a
//   block's interior. run() evaluates the batch's pixels in the order given, as pixel
//   evaluation does each one: the pump and the stop test before it, the count from the
//   evaluator's loop, the colour stages, the byte and its symmetric copies written. Results
//   come back in that order (colours[k] is pixel k's colour value), and the figure values a
//   pixel changes (RunChanges of the worker's orbit) change in that order too.
// - run() returns how many pixels it evaluated: n, or fewer when the plot was stopped
//   (nothing from there on is written).
// - ahead() announces batches the scan will run next, in the order it will run them, so
//   that a vector evaluator keeps its lanes full from one batch to the next. A scan runs
//   the announced batches in that order, or calls forget() (a stop, the end of its work);
//   a batch run before those announced ahead of it drops them (only speed is lost).
// - The floating-point flag policy is the evaluator's: a pixel that raises an armed
//   exception gets colour value 0 and counts in the worker's FpRun. Flags raised by
//   anything that is not a pixel (the mapping of pixels ahead, the pump) never count
//   against one. A vector evaluator looks at the flags once per batch; when they show a
//   fault, the batch is redone pixel by pixel, each with its own look, so the bytes and
//   the lost pixels are those of the one-pixel loop.
// - Which evaluator a plot gets is decided by makeEvaluator from the plot alone, before the
//   scan: every kind gives the same bytes, so the choice is one of speed only.
#pragma once

#include <memory>

struct PlotRun;

// One pixel of a batch: its plot column and row, and the picture column and row its byte
// goes to.
struct BatchPixel {
    int x, y;
    int bufcol, bufrow;
};

// Largest batch a scan hands over at once (longer pieces go in several batches).
constexpr int kMaxBatch = 256;

class Evaluator {
public:
    virtual ~Evaluator() = default;
    virtual int run(PlotRun& r, const BatchPixel* px, int n, int* colours) = 0;
    virtual void ahead(PlotRun& r, const BatchPixel* px, int n) {
        (void)r, (void)px, (void)n;
    }
    virtual void forget() {}
    // Announcing is worth it: the evaluator runs pixels ahead of the scan.
    virtual bool runsAhead() const { return false; }
};

// The evaluator of r's plot: the one-pixel loops (scalar, and the plots whose pixels depend
// on each other), the z^2+c kernel of the chosen vector kind, the formula lanes, or the
// perturbation loop of a deep plot.
std::unique_ptr<Evaluator> makeEvaluator(const PlotRun& r);

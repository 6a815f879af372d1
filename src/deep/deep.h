// Deep views of z^2+c: one reference orbit in high precision (MPFR), every pixel as a small
// delta from it (perturbation with rebasing), bivariate linear approximation to skip the
// steps where the delta stays linear, and deltas with their own exponent below the range
// of doubles. Used when the pixel step of a figure is too fine for doubles.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "deep/floatexp.h"

// What to plot: a region given by its centre (decimal text of any length) and the offsets
// of its pixels from that centre, pixel (column, row) lying at
// centre + origin + column * colstep + row * rowstep.
struct DeepView {
    std::string re, im;         // centre
    Cfe origin, colstep, rowstep;
    int columns = 0, rows = 0;
    int julia = 10;             // plane type: 10 Mandelbrot0, 11 Julia, 12 MandelbrotP
    double cr = 0, ci = 0;      // the figure's constant: starting z (10), c (11), z offset (12)
    int64_t iterations = 0;
    double bailout = 16;        // a pixel escapes at the first step with |z|^2 > bailout
};

struct DeepOptions {
    bool bla = true;             // skip linear stretches (off: every step is computed)
    bool scaled = false;         // deltas with their own exponent even where doubles fit
    double blaEpsilon = 0x1p-53; // largest relative size of the neglected square term
};

// Progress of the reference orbits and the stop request; both may be left empty.
struct DeepProgress {
    void* ctx = nullptr;
    void (*report)(void* ctx, double fraction) = nullptr;   // 0..1, now and then
    const std::atomic<int>* stop = nullptr;                 // non-zero: give up
};

// One pixel's result: its escape count (iterations when it never escapes) and its final
// z, as the escape-time loop of doubles leaves them. fault: the orbit itself left the range
// of doubles (not the deep arithmetic, which never faults).
struct DeepPixel {
    int64_t count = 0;
    double zx = 0, zy = 0;
    bool fault = false;
};

// Optional per-step callback for colourings that read every value of the orbit: called with
// the step number (0-based) and z after every step that did not escape. Needs bla off.
struct DeepSteps {
    void* ctx = nullptr;
    void (*step)(void* ctx, int64_t n, double zx, double zy) = nullptr;
};

struct DeepPlan;
struct DeepPlanDeleter {
    void operator()(DeepPlan* p) const;
};
using DeepPlanPtr = std::unique_ptr<DeepPlan, DeepPlanDeleter>;

// Reference orbits and approximation tables for a view, built once per plot. Null when
// the stop request came first or a centre text is not a number. Read-only afterwards: any
// number of threads may evaluate pixels of one plan at once.
DeepPlanPtr deepPrepare(const DeepView& view, const DeepOptions& opt, const DeepProgress& progress);
DeepPixel deepPixel(const DeepPlan& plan, int column, int row, const DeepSteps* steps = nullptr);

// Facts about a prepared plan (benchmarks, status line).
struct DeepPlanInfo {
    long precision = 0;          // bits of the reference orbits
    bool scaled = false;         // deltas with their own exponent
    int64_t primaryLength = 0, criticalLength = 0;   // stored orbit values
    size_t bytes = 0;            // memory of orbits and tables
};
DeepPlanInfo deepInfo(const DeepPlan& plan);

// Bits of precision a view needs: enough for its centre to resolve a fraction of its
// finest pixel step.
long deepPrecision(const DeepView& view);
// True when a decimal text is a finite number as the centre texts may hold it: optional
// sign, digits with an optional point, optional exponent.
bool deepNumberText(const std::string& text);
// The value of such a text to 53 bits; false (out unchanged) when it is not one.
bool deepTextToFe(const std::string& text, Fe& out);
// The view of columns x rows pixels centred at (re, im), `width` wide, square pixels:
// pixel (x, y) at re - width/2 + x * width/columns, im + rows/columns * width/2 - y * width/columns.
DeepView deepCentredView(const std::string& re, const std::string& im, Fe width, int columns, int rows);

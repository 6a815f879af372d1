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
#include "figure/deepregion.h"

// Largest float: the general loop's cap on the parts of z.
constexpr double kDeepFloatMax = 3.4028234663852886e+38;

// The escape test of a deep orbit, on z as a double, in the order the double loops test:
// with `bio`, |x| > biolimit or |y| > biolimit; then the Map quantity of `map` (the figure's
// limitflag: 0 x + y, 1 max(|x|, |y|), 2 x^2 + y^2, 3 x, 4 y, 5 min(|x|, |y|), 6 |x|,
// 7 |y|, 8 |x| + |y|; other values as 2) above bailout; then with `floatcap`, a part beyond
// the float range ends the orbit as one that never escapes.
struct DeepTest {
    int map = 2;
    double bailout = 16;
    bool bio = false;
    double biolimit = 0;
    bool floatcap = false;
};

// The formula of a deep view: p0, p1, p3, p5, p7 or p8 by its number; power is p7's floored
// exponent, wholeArg p8's choice of k x (a whole arglimit) or k y.
struct DeepFormula {
    int number = 0;
    int power = 2;
    bool wholeArg = true;
    bool swap = false;   // the parts of every new value exchanged (part switching)
    // The critical point P: orbits are kept as z - P, and a pixel rebases where it passes P.
    double critical() const { return number == 1 ? 0.5 : 0; }
    // p7's step reads the previous value.
    bool twoTerm() const { return number == 7; }
    // p7's exponents a, b of z^a + j z^b + k zn; a = -1 where the orbit stands still.
    void powers(int& a, int& b) const {
        if (power >= 0 && power < 2) a = 2, b = 0;
        else if (power >= 2) a = power, b = power - 1;
        else if (power <= -3) a = -power, b = a == 3 ? 1 : a - 2;
        else a = -1, b = 0;
    }
};
// Whether a formula (its number) and p7's exponent have a deep path.
bool deepFormulaAvailable(int number, int power);

// What to plot: a region given by its centre (decimal text of any length) and the offsets
// of its pixels from that centre, pixel (column, row) lying at
// centre + origin + column * colstep + row * rowstep.
struct DeepView {
    std::string re, im;         // centre
    Cfe origin, colstep, rowstep;
    int columns = 0, rows = 0;
    int julia = 10;             // plane type: 10 Mandelbrot0, 11 Julia, 12 MandelbrotP, 13 Julia Tower
    DeepFormula formula;
    double cr = 0, ci = 0;      // the figure's constant: starting z (10), c (11, 13), z offset (12)
    double towerx = 0, towery = 0;   // Julia Tower: c of row r is (cr + towerx r, ci + towery r)
    int64_t iterations = 0;
    DeepTest test;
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
// The view a plan was made for, and a pixel's offset from its centre.
const DeepView& deepViewOf(const DeepPlan& plan);
Cfe deepPixelOffset(const DeepPlan& plan, int column, int row);

// One orbit stepped from outside, for loops that test every value themselves: no
// approximation, no escape test. Start at a pixel or at any offset from the centre.
struct DeepOrbit {
    const DeepPlan* plan = nullptr;
    int orbit = 0;         // which reference
    int64_t m = 0;         // index into it
    Cfe z, add;            // delta, and the offset every step adds
    Cfe prev;              // delta before the last step (formulas beyond z^2+c)
    double zx = 0, zy = 0; // delta as doubles while large enough
    bool high = false;
};
void deepStart(const DeepPlan& plan, DeepOrbit& o, int column, int row);
void deepStartAt(const DeepPlan& plan, DeepOrbit& o, Cfe offset, int row);
// Most orbit values a Julia Tower keeps (a reference of each row): rows x iterations.
constexpr int64_t kDeepTowerValues = int64_t(1) << 24;
// The orbit's present value, and one step on (returns the new value).
void deepValue(const DeepOrbit& o, double& zx, double& zy);
void deepNext(DeepOrbit& o, double& zx, double& zy);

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
// The value of a decimal text (deepNumberText) to 53 bits; false (out unchanged) if none.
bool deepTextToFe(const std::string& text, Fe& out);
// Shortest decimal text of a value, `digits` significant digits ("-1.25e-1000").
std::string deepFeText(Fe v, int digits);
// The view of columns x rows pixels centred at (re, im), `width` wide, square pixels:
// pixel (x, y) at re - width/2 + x * width/columns, im + rows/columns * width/2 - y * width/columns.
DeepView deepCentredView(const std::string& re, const std::string& im, Fe width, int columns, int rows);

// Regions (region.cpp). The pixel grid of a region as the double path maps it: pixel
// (column, row) at the top-left corner plus column steps toward the top-right corner and
// row steps toward the bottom-right one (each step a quarter with quarter set).
void deepViewGrid(const DeepRegion& r, int columns, int rows, bool quarter, DeepView& v);
// A region from a centre and width as deepCentredView lays it out; false for a bad text.
bool deepCentredRegion(const std::string& re, const std::string& im, const std::string& width,
                       int columns, int rows, DeepRegion& out);
// The region of a figure's double corners: centre their midpoint, in decimal.
DeepRegion deepRegionFromCorners(const double corners[6]);
// The corners of a region rounded to doubles, in the region's order.
void deepCorners(const DeepRegion& r, double corners[6]);
// The region whose corners lie at pixel positions (x, y) of `from`'s grid (columns x rows):
// top left, top right and bottom right, in that order.
DeepRegion deepRegionAtPixels(const DeepRegion& from, int columns, int rows, const double x[3],
                              const double y[3]);
// The region turned by `rotation` degrees about its centre, as the plot's first mapping
// turns the double corners (the sign taken from the corners' orientation).
DeepRegion deepRotated(const DeepRegion& r, int rotation);
// Width of the region's top edge.
Fe deepWidth(const DeepRegion& r);
// The figure's region in full precision: its deep region, or one made from its corners.
DeepRegion deepRegionOfFigure(const Figure& f);
// Gives the figure a region: the corners its rounded image, the region kept as its own.
void deepSetFigureRegion(Figure& f, DeepRegion r);
// A region as a zoom path sees it: the centre, the vector along the top edge (top left to
// top right corner), and the vector down the right edge as a multiple of that one.
struct DeepShape {
    std::string re, im;
    Cfe width;
    double downx = 0, downy = 0;
};
DeepShape deepShapeOf(const DeepRegion& r);
DeepRegion deepRegionOfShape(const DeepShape& s);
// The shape at t (0..1) on the way from a to b along the spiral similarity z -> p + q^t (z - p)
// that takes a to b (q the ratio of their widths as complex numbers, so a turn between them is
// part of it): the width changes geometrically and the point p stays put on the screen. The
// centre is computed in full precision from the end nearer in size, so a deep end keeps its
// digits; t = 0 and t = 1 give the ends themselves.
DeepShape deepPathShape(const DeepShape& a, const DeepShape& b, double t);
// Finest pixel step of a grid relative to the size of its coordinates, as a power of two:
// doubles resolve the grid while this stays above about -46.
double deepRelativeStep(const DeepRegion& r, int columns, int rows);

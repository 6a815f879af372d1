// The parts of a prepared deep plan (deep-internal): reference orbits, approximation
// tables and the pixel mapping.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "deep/deep.h"

// One reference orbit from a high-precision start, rounded value by value.
struct RefOrbit {
    std::vector<double> z;   // x, y of every value; parts below 2^-1000 flushed to 0
    // Scaled path: the values that had a part flushed, with their own exponent, by index.
    std::vector<std::pair<int64_t, Cfe>> tiny;
    int64_t length() const { return static_cast<int64_t>(z.size() / 2); }
    // Value i with its own exponent.
    Cfe at(int64_t i) const {
        const double x = z[2 * i], y = z[2 * i + 1];
        if ((x != 0 && y != 0) || tiny.empty()) return cfeFrom(x, y);
        auto k = std::lower_bound(tiny.begin(), tiny.end(), i, [](const auto& t, int64_t n) { return t.first < n; });
        return k != tiny.end() && k->first == i ? k->second : cfeFrom(x, y);
    }
};

// Linear approximation of the steps s .. s + 2^level - 1 of an orbit:
// z_(s+2^level) = a * z_s + b * c for every |z_s|^2 < r2 (delta c as the view's largest).
struct BlaD {
    double ax, ay, bx, by, r2;   // r2 <= 0: never valid
};
struct BlaF {
    Cfe a, b;
    Fe r2;
    double r2d;   // r2 as a double, 0 when below 2^-1000
};

// Level l, entry k starts at step 1 + k * 2^l. The levels below kBlaFirstLevel are left
// empty: their stretches are stepped, and the tables take a few bytes an orbit value.
constexpr int kBlaFirstLevel = 2;
struct BlaTable {
    std::vector<std::vector<BlaD>> d;   // double path
    std::vector<std::vector<BlaF>> f;   // scaled path
};

struct DeepPlan {
    DeepView view;
    DeepOptions opt;
    long precision = 0;
    bool scaled = false;
    bool startAtOffset = false;   // the delta starts at the pixel offset (Julia, MandelbrotP)
    bool addOffset = true;        // every step adds the pixel offset (not Julia)
    RefOrbit orbits[2];           // primary; critical (starts at 0) unless the primary is
    int critical = 0;             // index of the orbit that starts at 0
    BlaTable bla[2];
    Cfe constant;                 // c of the reference orbits
    std::vector<DeepPlanPtr> rows;   // Julia Tower: the Julia plan of every row
    double ox = 0, oy = 0, cx = 0, cy = 0, rx = 0, ry = 0;   // offsets as doubles
};

// The escape test on a double value: 0 goes on, 1 escapes, 2 ends as never escaping (float
// cap), 3 not a number.
int deepEscape(const DeepTest& t, double x, double y);
// Distance from (x, y) to the nearest value that stops the test (0 when it stops there).
double deepEscapeRoom(const DeepTest& t, double x, double y);

// Reference orbits (orbit.cpp): false when stopped or a centre text is not a number.
bool computeOrbits(DeepPlan& plan, const DeepProgress& progress);
// Approximation tables of both orbits (bla.cpp).
void buildBla(DeepPlan& plan);
// The formulas other than p0 (generic.cpp): a pixel at an offset from the centre, and the
// stepped orbit.
DeepPixel genericPixel(const DeepPlan& plan, Cfe offset, const DeepSteps* steps);
void genericStart(const DeepPlan& plan, DeepOrbit& o, Cfe offset);
void genericValue(const DeepOrbit& o, double& zx, double& zy);
void genericNext(DeepOrbit& o, double& zx, double& zy);
// Offset of a pixel from the centre.
Cfe pixelOffset(const DeepView& v, int column, int row);

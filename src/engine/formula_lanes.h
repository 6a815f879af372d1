// The General loop of the arithmetic formulas on the vector units: p0 to p8 (p7 with the
// exponents whose powers are products) in complex and hypercomplex mode, on the standard path
// (any Map test) and with Renormalize, each lane one pixel, with the loop's own operations in
// its own order, so that every pixel ends with the count, orbit values, convergence state and
// exception flags of the one-pixel loop (engine-internal).
#pragma once

#include <vector>

#include "engine/kernel.h"
#include "formulas/orbit.h"

// The formulas the lanes run.
enum LaneFormula {
    kLaneNone = -1, kLaneP0, kLaneP1, kLaneP2, kLaneP3, kLaneP4, kLaneP5, kLaneP6, kLaneP7, kLaneP8,
    kLaneFormulas
};

// p7's exponent m (the floored limit): z^2 + j + k zn for 0 <= m < 2, the orbit standing still
// for -3 < m < 0, z^3 + j z^2 + k zn for m = 3, z^3 + j z + k zn for m = -3.
enum LaneP7 { kP7Square, kP7Still, kP7Cube, kP7NegCube };

// What a plot's lanes compute: the formula, its mode and the loop's tests.
struct LaneSetup {
    int formula = kLaneNone;
    bool hyper = false, slice = false;   // hypercomplex mode; Pick's slice
    double hj = 0, hk = 0;
    int iterations = 0;
    double bailout = 0, zlimit = 0;
    bool bio = false;        // bioflag 1: |zx| or |zy| beyond zlimit ends the orbit
    bool track = false;      // levelflag > 1: the smallest level value and its iteration
    bool levelMap = false;   // levelflag >= 5: the level value is mapval itself
    bool fast = false;       // the Fast loop (Abs(Z), no level tracking), not the General loop
    int map = 2;             // the Map quantity (limitflag; values outside 0..8 are Abs(Z))
    bool floatEnd = false;   // limitflag > 2: parts beyond the float range end the orbit
    int p7 = kP7Square;      // p7's case
    bool whole = false;      // p8: arglimit is a whole number
    // The convergence test: the loop's convergence path (Renormalize), the post-step after
    // every step (Renormalize, and p6 always) and what they read.
    bool renorm = false;     // qflag: the convergence path
    bool post = false;       // the Renormalize post-step runs after each step
    int argn = 0;            // the integer value of the argument text
    double convlimit = 0;
    bool bio2 = false;       // bioflag 2: one part converged is enough
    bool fixedPoint = false; // the post-step's fixed-point test (plane types 11, 13, or argn 2)
    bool noEscape = false;   // the argument's second character is "n": escapes go on
    bool loopTest = false;   // the loop's own test towards 1 (argn 4, or no post-step)
    bool loopStill = false;  // ... and its test of a standing orbit (plane types 11, 13)
    int degree = kNoDegree;  // what the post-step writes into degree (kNoDegree: nothing)
};

// What the formula lanes need to run a plot's General or Fast loop, taken from the plot once;
// formula kLaneNone when the lanes do not apply (other formulas, Renormalize, spin, switch,
// boundary scan, ...).
LaneSetup laneSetup(const Plot& p);

// One pixel's start: z and the four parts of c.
struct LanePixel {
    double zx, zy, pcr, pci, pcj, pck;
};

// One pixel's orbit after the loop. state: -1 pending, 0 done, 1 the loop raised a
// floating-point flag or a division met its zero guard (the pixel is evaluated again by the
// one-pixel loop).
struct LaneResult {
    double zx, zy, ozx, ozy, xsq, ysq, mapval, minmap, minmap2;
    double h[4], p[4];   // hypercomplex: H and its previous value
    int count, miniter;
    int convstate, convbonus, convtested;
    int degree;  // what the pixel wrote into degree (kNoDegree: nothing)
    int last;    // the iteration the loop ended in
    int state;
};

// Lanes and their pixels between two calls: the values at the start of the current block
// (zx, zy, the four parts of H (complex mode: the previous z), the level minimum the loop
// tracks and its iteration, the previous H, convstate, convbonus and the convergence path's
// minmap) and c.
struct FormulaLanes {
    static constexpr int kValues = 15;
    alignas(64) double st[2][kValues][kMaxLanes];
    alignas(64) double c[4][kMaxLanes];
    long long start[kMaxLanes];
    int idx[kMaxLanes];
    unsigned long long active = 0;
    long long clock = 0;
    int cur = 0, next = 0;
    bool started = false;
};

struct FormulaJob {
    const LanePixel* px;
    LaneResult* res;
    int n;       // pixels px[0 .. n - 1]; the lanes place them in order
    int until;   // return once res[until] is done (-1: all)
    const LaneSetup* setup;
};

// The stream of a worker, as the kernel's: pixels pushed ahead, results handed out when
// asked, lanes refilled as pixels end.
class FormulaStream {
public:
    void reset(int kind, const LaneSetup& setup);
    bool active() const { return lanes_; }
    const LaneSetup& setup() const { return setup_; }
    int size() const { return static_cast<int>(px_.size()); }
    void push(const LanePixel* q, int n);
    const LanePixel& input(int i) const { return px_[i]; }
    const LaneResult& result(int i) {
        if (res_[i].state < 0) runUntil(i);
        return res_[i];
    }
    bool done(int i) const { return res_[i].state >= 0; }
    void drop(int n);

private:
    void runUntil(int i);

    int kind_ = 0;
    bool lanes_ = false;
    LaneSetup setup_;
    std::vector<LanePixel> px_;
    std::vector<LaneResult> res_;
    FormulaLanes state_;
};

// The kinds with formula lanes (AVX2 and AVX-512).
bool formulaLanesSupported(int kind);

// Which plots' General loops run on the formula lanes, and the stream that feeds them.
#include "engine/formula_lanes.h"

#include <cfenv>
#include <cmath>

#include "formulas/formulas.h"

void formulaLanesAvx2(FormulaLanes& s, const FormulaJob& job);
void formulaLanesAvx512(FormulaLanes& s, const FormulaJob& job);

bool formulaLanesSupported(int kind) {
    return (kind == kKernelAvx2 || kind == kKernelAvx512) && kernelSupported(kind);
}

LaneSetup laneSetup(const Plot& p) {
    const Figure& f = p.f;
    LaneSetup s;
    // The step functions' table slots of p0 .. p8.
    const int formula = p.formula >= 1 && p.formula <= 9 ? p.formula - 1 : kLaneNone;
    if (formula == kLaneP7) {
        const double m = std::floor(f.limit);
        if (m >= 0 && m < 2)
            s.p7 = kP7Square;
        else if (m == 3)
            s.p7 = kP7Cube;
        else if (m == -3)
            s.p7 = kP7NegCube;
        else if (!(m >= 2 || m <= -3))
            s.p7 = kP7Still;
        else
            return s;   // other powers need the library's transcendental functions
        // In hypercomplex mode the cubes are the library's powers of each half.
        if (p.hyperflag && (s.p7 == kP7Cube || s.p7 == kP7NegCube)) return s;
    }
    // The General loop's standard or convergence path with nothing that changes c, swaps
    // z, probes neighbours, repeats or ends an orbit on its own.
    // The Fast loop of Fast/Mandelbrot and Fast/Biomorph (not the inline path of p0) has no
    // General-loop options, and no convergence path.
    const bool fast = f.fastflag != 0;
    const bool loop = fast ? (p.fasttest == 1 || p.fasttest == 4) && !p.inlinepath && !f.qflag
                           : !f.defaultflag && !f.spinflag && f.switchflag != 1 && !f.boundflag;
    // The hypercomplex projection turns H with any switch.
    const bool plain = loop && !(p.hyperflag && f.switchflag) && !f.newflag && !p.repeatmode &&
                       f.julia >= 10 && f.julia <= 13 && f.iterations >= 1 && !p.deep;
    if (formula == kLaneNone || !plain) return s;
    s.formula = formula;
    s.hyper = p.hyperflag != 0;
    s.slice = f.sliceflag != 0;
    s.hj = f.hj;
    s.hk = f.hk;
    s.iterations = f.iterations;
    s.bailout = p.bailout;
    s.zlimit = f.zlimit;
    s.fast = fast;
    s.bio = fast ? p.fasttest == 4 : f.bioflag == 1;
    s.renorm = f.qflag != 0;
    // The convergence path tracks its level minimum for level colourings 2 and 3 only.
    s.track = !fast && (s.renorm ? f.levelflag == 2 || f.levelflag == 3 : f.levelflag > 1);
    s.map = fast || f.limitflag < 0 || f.limitflag > 8 ? 2 : f.limitflag;
    s.floatEnd = !fast && !s.renorm && f.limitflag > 2;
    s.levelMap = f.levelflag >= 5 || s.map != 2;   // the level value is mapval
    s.whole = std::floor(f.arglimit) == f.arglimit;
    // p6 ends every step with the post-step; the others with Renormalize, but for p7 in
    // hypercomplex mode with a whole arglimit.
    s.post = formula == kLaneP6 || (s.renorm && !(formula == kLaneP7 && s.hyper && s.whole));
    s.argn = p.argn;
    s.convlimit = f.convlimit;
    s.bio2 = f.bioflag == 2;
    s.fixedPoint = f.julia == 11 || f.julia == 13 || p.argn == 2;
    s.noEscape = escapesGoOn(f);
    s.loopTest = s.renorm && (p.argn == 4 || !s.post);
    s.loopStill = f.julia == 11 || f.julia == 13;
    s.degree = s.post ? renormDegree(p.argn, kNoDegree) : kNoDegree;
    return s;
}

void FormulaStream::reset(int kind, const LaneSetup& setup) {
    kind_ = kind;
    setup_ = setup;
    lanes_ = setup.formula != kLaneNone && formulaLanesSupported(kind) &&
             __builtin_isfinite(setup.bailout) && __builtin_isfinite(setup.hj) &&
             __builtin_isfinite(setup.hk);
    px_.clear();
    res_.clear();
    state_.active = 0;
    state_.clock = 0;
    state_.next = 0;
    state_.started = false;
}

namespace {
// Values whose squares and products with each other raise nothing.
bool safeValue(double x) {
    const double a = __builtin_fabs(x);
    return a == 0 || (a >= 1e-150 && a <= 1e150);
}
}  // namespace

void FormulaStream::push(const LanePixel* q, int n) {
    const int i0 = size();
    px_.insert(px_.end(), q, q + n);
    res_.resize(i0 + n);
    for (int k = 0; k < n; k++) {
        const LanePixel& p = q[k];
        const bool ok = safeValue(p.zx) && safeValue(p.zy) && safeValue(p.pcr) &&
                        safeValue(p.pci) && safeValue(p.pcj) && safeValue(p.pck);
        res_[i0 + k].state = ok ? -1 : 1;   // the others go to the one-pixel loop at once
    }
}

void FormulaStream::runUntil(int i) {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    const unsigned held = csr & 0x1C;
    if (held) {
        csr &= ~0x1Cu;
        asm volatile("ldmxcsr %0" : : "m"(csr));
    }
    const FormulaJob job{px_.data(), res_.data(), size(), i, &setup_};
    if (kind_ == kKernelAvx512)
        formulaLanesAvx512(state_, job);
    else
        formulaLanesAvx2(state_, job);
    if (held) {
        asm volatile("stmxcsr %0" : "=m"(csr));
        csr |= held;
        asm volatile("ldmxcsr %0" : : "m"(csr));
    }
}

void FormulaStream::drop(int n) {
    if (n <= 0) return;
    px_.erase(px_.begin(), px_.begin() + n);
    res_.erase(res_.begin(), res_.begin() + n);
    state_.next = state_.next > n ? state_.next - n : 0;
    for (int l = 0; l < kMaxLanes; l++)
        if (state_.active >> l & 1) state_.idx[l] -= n;
}

// Deep plots: p0, p1, p3, p5, p7 and p8 on the Mandelbrot0, Julia and MandelbrotP planes once
// the pixel step is too fine for doubles. Counts and final values come from perturbation (deep/); the colour stages
// work on them as on the double loops' own. Loops that look at every value (levels, the
// boundary probe, Renormalize) run the general loop with a step that advances a deep orbit.
#include "engine/deep_plot.h"

#include <cfenv>
#include <climits>
#include <cmath>

#include "engine/colour.h"
#include "formulas/formulas.h"

namespace {
// Below this relative pixel step (a power of two of the coordinates' size) doubles no longer
// resolve a picture; every view above it plots in doubles exactly as before.
constexpr double kDeepBelow = -46;

// Finest pixel step of the double corners against their size, as a power of two.
double doubleRelativeStep(const Plot& p) {
    const Figure& f = p.f;
    double step = std::fmin(std::hypot(p.delxr, p.delxi), std::hypot(p.delyr, p.delyi));
    double size = 0;
    for (double v : {f.rmin, f.rmax, f.imin, f.imax, f.rtl, f.itl}) size = std::fmax(size, std::fabs(v));
    if (!(step > 0) || !(size > 0) || !std::isfinite(step) || !std::isfinite(size)) return INFINITY;
    return std::log2(step / size);
}

// The general loop's step on a deep plot: the next value of the pixel's deep orbit.
void deepStep(Orbit& o, const Plot& p) {
    double x, y;
    deepNext(*o.deeporbit, x, y);
    o.nzx = x;
    o.nzy = y;
    if (o.run.qflag) renormtest(o, p);
}

void reportReference(void* ctx, double fraction) {
    PlotRun& r = *static_cast<PlotRun*>(ctx);
    if (r.hooks) {
        r.hooks->pump();
        r.hooks->reference(fraction);
    }
}

struct FilterSteps {
    Orbit* o;
    const Plot* p;
};
}  // namespace

DeepPlanPtr deepSetup(Plot& p, PlotRun& r, PlotResult& res) {
    Figure& f = p.f;
    if (f.julia < 10 || f.julia > 13) return nullptr;
    const DeepRegion* region = deepRegionOf(f);
    const double rel = region ? deepRelativeStep(*region, f.rsteps, f.isteps) : doubleRelativeStep(p);
    if (!(rel < kDeepBelow) || !std::isfinite(rel)) return nullptr;
    const double m = std::floor(r.o.run.limit);   // p7's exponent
    const DeepFormula formula{p.formula - 1, std::fabs(m) <= 1000 ? static_cast<int>(m) : 1000,
                              std::floor(f.arglimit) == f.arglimit};
    const bool tooTall = f.julia == 13 && int64_t(f.isteps) * f.iterations > kDeepTowerValues;
    if (p.hyperflag || tooTall || !deepFormulaAvailable(formula.number, formula.power)) {
        res.deepignored |= kDeepUnavailable;
        return nullptr;
    }
    if (f.fastflag && p.fasttest == 0) return nullptr;   // Fast/Orbit and Fast/Newton only count

    const unsigned held = fpFlagsHold();
    DeepRegion cur = deepRegionOfFigure(f);
    bool changed = !region;
    if (f.rotation != 0) {   // the first mapping's turn, in full precision
        cur = deepRotated(cur, f.rotation);
        f.rotation = 0;
        deepSetFigureRegion(f, cur);
        computeSteps(p);
        changed = true;
    }
    if (changed) res.deep = deepRegionOf(f) ? f.deep : keepDeepRegion(cur);
    if (f.invert) res.deepignored |= kDeepNoInversion, f.invert = 0;
    if (f.spinflag) res.deepignored |= kDeepNoSpin, f.spinflag = 0;
    // These formulas never abort, so every pass of Repeat mode would repeat the first.
    p.repeatmode = 0;
    r.o.run.repeatmode = 0;
    if (formula.number == 7) r.o.run.limit = std::floor(r.o.run.limit);   // as p7's step leaves it

    DeepView v;
    deepViewGrid(cur, f.rsteps, f.isteps, f.quarterflag != 0, v);
    v.julia = f.julia;
    v.formula = formula;
    v.formula.swap = f.switchflag == 1;
    v.cr = f.cr;
    v.ci = f.ci;
    if (f.julia == 13) {   // each row's constant as the plot sets it
        const double q = f.quarterflag ? 4 : 1;
        v.towerx = f.cx / f.isteps / q;
        v.towery = f.cy / f.isteps / q;
    }
    v.iterations = f.iterations;
    DeepOptions opt;
    if (r.set.deepTolerance > 0) opt.blaEpsilon = r.set.deepTolerance;
    const int map = f.limitflag >= 0 && f.limitflag <= 8 ? f.limitflag : 2;
    if (p.inlinepath) {
        v.test = DeepTest{2, p.bailout};
        p.deepmode = kDeepDirect;
        opt.bla = f.filter == 0;   // filters read every value
    } else if (f.fastflag) {
        v.test = DeepTest{2, p.bailout, p.fasttest == 4, static_cast<double>(f.zlimit)};
        p.deepmode = kDeepDirect;
    } else {
        v.test = DeepTest{map, p.bailout, f.bioflag == 1, static_cast<double>(f.zlimit), f.limitflag > 2};
        const bool everyValue = f.levelflag > 1 || f.boundflag || f.qflag || f.newflag;
        p.deepmode = everyValue ? kDeepStepped : kDeepDirect;
        opt.bla = !everyValue;
        if (everyValue) r.step = deepStep;
    }
    DeepPlanPtr plan = deepPrepare(v, opt, DeepProgress{&r, reportReference, r.stop});
    fpFlagsRelease(held);
    if (!plan) return nullptr;
    p.deep = plan.get();
    res.deepran = 1;
    return plan;
}

int deepCount(PlotRun& r, int column, int row) {
    const Plot& p = r.p;
    Orbit& o = r.o;
    const Figure& f = p.f;
    // The deep arithmetic's own underflows belong to no pixel: a pixel faults only where its
    // orbit leaves the range of doubles.
    const unsigned held = fpFlagsHold();
    int64_t count;
    bool fault = false;
    if (p.deepmode == kDeepStepped) {
        DeepOrbit d;
        deepStart(*p.deep, d, column, row);
        deepValue(d, o.zx, o.zy);
        o.deeporbit = &d;
        count = f.fastflag ? fastLoop(o, p, r.step) : generalLoop(r, column, row);
        o.deeporbit = nullptr;
        fault = !std::isfinite(o.zx) || !std::isfinite(o.zy);
    } else {
        FilterSteps fs{&o, &p};
        DeepSteps steps{&fs, [](void* ctx, int64_t n, double x, double y) {
                            auto* k = static_cast<FilterSteps*>(ctx);
                            k->o->curiter = static_cast<double>(n);
                            filterAccumulate(*k->o, *k->p, k->p->f.filter, x, y);
                        }};
        const bool filtered = p.inlinepath && f.filter;
        DeepPixel px = deepPixel(*p.deep, column, row, filtered ? &steps : nullptr);
        count = px.count;
        fault = px.fault;
        o.zx = px.zx;
        o.zy = px.zy;
        if (f.fastflag) {   // as the inline path and the Fast loop leave them
            o.xsq = o.zx * o.zx;
            o.ysq = o.zy * o.zy;
            o.mapval = o.xsq + o.ysq;
            if (!p.inlinepath) o.sqflag = 1;
        } else {   // as the general loop leaves them
            mapQuantity(o, p);
            int64_t last = count < f.iterations ? count : f.iterations - 1;
            o.curiter = static_cast<double>(last);
            if (f.evenonly && f.epflag) o.evenflag = last % 2 == 0 ? 1 : 0;
        }
    }
    fpFlagsRelease(held);
    if (fault) feraiseexcept(FE_OVERFLOW);
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

int deepProbe(Orbit& o, const Plot& p, int column, int row) {
    const Figure& f = p.f;
    const Orbit saved = o;
    const DeepView& v = deepViewOf(*p.deep);
    const Cfe at = deepPixelOffset(*p.deep, column, row);
    // The four neighbours one step of columns and rows along each axis, as the probe of
    // doubles places them.
    Fe sr = feAdd(cfeReFe(v.colstep), cfeReFe(v.rowstep));
    Fe si = feNeg(feAdd(cfeImFe(v.colstep), cfeImFe(v.rowstep)));
    const Cfe moves[4] = {cfeFrom(sr, Fe{}), cfeFrom(feNeg(sr), Fe{}), cfeFrom(Fe{}, si), cfeFrom(Fe{}, feNeg(si))};
    int escaped = 0;
    for (int k = 0; k < 4 && !escaped; k++) {
        DeepOrbit d;
        deepStartAt(*p.deep, d, cfeAdd(at, moves[k]), row);
        for (int n = 0; n < f.iterations; n++) {
            deepNext(d, o.zx, o.zy);
            mapQuantity(o, p);
            if (o.mapval > p.bailout || std::fabs(o.zx) > kDeepFloatMax || std::fabs(o.zy) > kDeepFloatMax) break;
        }
        escaped = o.mapval > p.bailout;
    }
    DeepOrbit* keep = o.deeporbit;
    o = saved;
    o.deeporbit = keep;
    return escaped;
}

// Pixels of a deep view as deltas z from a reference orbit Z: z -> z(2Z + z) + c, where c is
// the pixel's offset (zero on the Julia plane). Whenever |Z + z| < |z|, or the reference ends,
// the pixel rebases: it goes on from Z + z against the orbit that starts at 0, so the delta
// never outgrows the value it stands for. Linear stretches are skipped with the approximation
// tables. The double path keeps z in doubles; the scaled path keeps z with its own exponent
// while it is tiny and in doubles once it is large enough.
#include <algorithm>
#include <bit>

#include "deep/plan.h"

void DeepPlanDeleter::operator()(DeepPlan* p) const { delete p; }

namespace {
// Views that the loop of formulas beyond z^2+c plots: those formulas, and part switching.
bool generic(const DeepView& v) { return v.formula.number != 0 || v.formula.swap; }
}  // namespace

Cfe pixelOffset(const DeepView& v, int column, int row) {
    return cfeAdd(v.origin, cfeAdd(cfeScale(v.colstep, column), cfeScale(v.rowstep, row)));
}

namespace {
// A Julia Tower: each row a Julia plane with its own constant, and its own reference orbits.
struct RowProgress {
    const DeepProgress* outer;
    int row, rows;
};

const DeepPlan& rowPlan(const DeepPlan& p, int row) {
    return *p.rows[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(p.rows.size()) - 1))];
}

DeepPlanPtr prepareTower(DeepPlanPtr plan, const DeepProgress& progress) {
    const DeepView& v = plan->view;
    if (int64_t(v.rows) * v.iterations > kDeepTowerValues) return nullptr;
    for (int row = 0; row < v.rows; row++) {
        DeepView rv = v;
        rv.julia = 11;
        rv.cr = v.cr + v.towerx * row;   // as the plot sets each row's constant
        rv.ci = v.ci + v.towery * row;
        RowProgress rp{&progress, row, v.rows};
        DeepProgress inner{&rp, nullptr, progress.stop};
        if (progress.report)
            inner.report = [](void* ctx, double f) {
                auto* r = static_cast<RowProgress*>(ctx);
                r->outer->report(r->outer->ctx, (r->row + f) / r->rows);
            };
        DeepPlanPtr one = deepPrepare(rv, plan->opt, inner);
        if (!one) return nullptr;
        plan->rows.push_back(std::move(one));
    }
    plan->precision = plan->rows.empty() ? 0 : plan->rows[0]->precision;
    return plan;
}
}  // namespace

DeepPlanPtr deepPrepare(const DeepView& view, const DeepOptions& opt, const DeepProgress& progress) {
    DeepPlanPtr plan(new DeepPlan);
    DeepPlan& p = *plan;
    p.view = view;
    p.opt = opt;
    if (p.view.iterations < 0) p.view.iterations = 0;
    p.precision = deepPrecision(view);
    int64_t finest = std::max(view.colstep.e, view.rowstep.e);
    // Doubles hold the delta while its highest power stays above their range.
    int degree = 2;
    if (view.formula.number == 5) degree = 3;
    if (view.formula.number == 7) {
        int a, b;
        view.formula.powers(a, b);
        degree = std::max(a, 2);
    }
    p.scaled = opt.scaled || finest < -1920 / degree;
    p.startAtOffset = view.julia == 11 || view.julia == 12;
    p.addOffset = view.julia != 11;
    if (!deepFormulaAvailable(view.formula.number, view.formula.power)) return nullptr;
    if (view.julia == 13) return prepareTower(std::move(plan), progress);
    if (view.julia == 11) {
        p.constant = cfeFrom(view.cr, view.ci);
    } else {
        Fe re, im;
        deepTextToFe(view.re, re);
        deepTextToFe(view.im, im);
        p.constant = cfeFrom(re, im);
    }
    if (!computeOrbits(p, progress)) return nullptr;
    if (opt.bla && !generic(view)) buildBla(p);
    p.ox = cfeRe(view.origin);
    p.oy = cfeIm(view.origin);
    p.cx = cfeRe(view.colstep);
    p.cy = cfeIm(view.colstep);
    p.rx = cfeRe(view.rowstep);
    p.ry = cfeIm(view.rowstep);
    return plan;
}

const DeepView& deepViewOf(const DeepPlan& plan) { return plan.view; }
Cfe deepPixelOffset(const DeepPlan& plan, int column, int row) { return pixelOffset(plan.view, column, row); }

DeepPlanInfo deepInfo(const DeepPlan& p) {
    if (!p.rows.empty()) {   // a Julia Tower: the rows' orbits together
        DeepPlanInfo info = deepInfo(*p.rows[0]);
        for (size_t k = 1; k < p.rows.size(); k++) {
            const DeepPlanInfo r = deepInfo(*p.rows[k]);
            info.primaryLength += r.primaryLength;
            info.criticalLength += r.criticalLength;
            info.bytes += r.bytes;
        }
        return info;
    }
    DeepPlanInfo info;
    info.precision = p.precision;
    info.scaled = p.scaled;
    info.primaryLength = p.orbits[0].length();
    info.criticalLength = p.orbits[p.critical].length();
    for (int k = 0; k <= p.critical; k++) {
        const RefOrbit& o = p.orbits[k];
        info.bytes += o.z.capacity() * sizeof(double) + o.tiny.capacity() * sizeof(o.tiny[0]);
        for (const auto& l : p.bla[k].d) info.bytes += l.capacity() * sizeof(BlaD);
        for (const auto& l : p.bla[k].f) info.bytes += l.capacity() * sizeof(BlaF);
    }
    return info;
}

int deepEscape(const DeepTest& t, double x, double y) {
    if (x != x || y != y) return 3;
    double ax = std::fabs(x), ay = std::fabs(y);
    if (t.bio && (ax > t.biolimit || ay > t.biolimit)) return 1;
    double q;
    switch (t.map) {
    case 0: q = x + y; break;
    case 1: q = ax > ay ? ax : ay; break;
    case 3: q = x; break;
    case 4: q = y; break;
    case 5: q = ax < ay ? ax : ay; break;
    case 6: q = ax; break;
    case 7: q = ay; break;
    case 8: q = ax + ay; break;
    default: q = x * x + y * y; break;
    }
    if (q > t.bailout) return 1;
    if (t.floatcap && (ax > kDeepFloatMax || ay > kDeepFloatMax)) return 2;
    return 0;
}

namespace {
// Scaled path: below 2^-400 the delta is a Cfe; above it, doubles (its square then dwarfs any
// offset too small for a double, so the offset may be dropped there).
constexpr int64_t kToDoubles = -380;   // a Cfe delta with this exponent or more turns double
constexpr double kToScaled = 0x1p-400; // a double delta with both parts below this turns Cfe

// A pixel's orbit while it runs: the reference it follows, and its delta.
struct Walk {
    const DeepPlan& p;
    const RefOrbit* o;
    const BlaTable* t;
    int64_t n, m = 0;
    Cfe z, add;
    double zx = 0, zy = 0, ax = 0, ay = 0;
    bool high = true;

    Walk(const DeepPlan& plan, int orbit) : p(plan) { follow(orbit); }
    void follow(int orbit) {
        o = &p.orbits[orbit];
        t = &p.bla[orbit];
        n = o->length();
        m = 0;
    }
    void begin(Cfe d) {
        add = p.addOffset ? d : Cfe{};
        ax = add.e > -1000 ? cfeRe(add) : 0;
        ay = add.e > -1000 ? cfeIm(add) : 0;
        z = p.startAtOffset ? d : Cfe{};
        if (p.scaled) {
            high = false;
            settle();
        } else {
            zx = cfeRe(z);
            zy = cfeIm(z);
        }
    }
    void settle() {   // picks the representation for the delta's size
        if (!high && z.e >= kToDoubles) {
            zx = cfeRe(z);
            zy = cfeIm(z);
            high = true;
        } else if (high && std::fabs(zx) < kToScaled && std::fabs(zy) < kToScaled) {
            z = cfeFrom(zx, zy);
            high = false;
        }
    }
    Cfe exact() const {   // Z + z with its own exponent
        return cfeAdd(o->at(m), high ? cfeFrom(zx, zy) : z);
    }
    void value(double& wx, double& wy) const {
        const double* Z = o->z.data() + 2 * m;
        if (high) {
            wx = Z[0] + zx;
            wy = Z[1] + zy;
        } else if (o->at(m).e > z.e + 60) {
            wx = Z[0];   // the delta vanishes beside Z
            wy = Z[1];
        } else {
            Cfe w = exact();
            wx = cfeRe(w);
            wy = cfeIm(w);
        }
    }
    void step() {
        if (high) {
            const double* Z = o->z.data() + 2 * m;
            double tx = 2 * Z[0] + zx, ty = 2 * Z[1] + zy;
            double nx = zx * tx - zy * ty + ax;
            double ny = zx * ty + zy * tx + ay;
            zx = nx;
            zy = ny;
        } else {
            Cfe t2 = cfeAdd(cfeMul2(o->at(m)), z);
            z = cfeAdd(cfeMul(z, t2), add);
        }
        m++;
        if (p.scaled) settle();
    }
    // Longest approximation that starts here and fits in `left` steps; -1 when none holds.
    // The valid levels at one start form a prefix: each level's radius is at most the one
    // below it.
    template <class Levels, class Fits>
    int longest(const Levels& levels, int64_t left, Fits fits) const {
        if (m < 1) return -1;
        int64_t at = m - 1;
        int maxl = at == 0 ? 62 : std::countr_zero(static_cast<uint64_t>(at));
        int best = -1;
        for (int l = kBlaFirstLevel; l <= maxl && l < static_cast<int>(levels.size()); l++) {
            if ((int64_t(1) << l) > left) break;
            size_t k = static_cast<size_t>(at >> l);
            if (k >= levels[l].size() || !fits(levels[l][k])) break;
            best = l;
        }
        return best;
    }
    // Skips as many steps as an approximation allows, at most `left`; returns the number.
    int64_t skip(int64_t left) {
        if (!p.scaled) {
            if (t->d.empty()) return 0;
            double z2 = zx * zx + zy * zy;
            int l = longest(t->d, left, [z2](const BlaD& b) { return z2 < b.r2; });
            if (l < 0) return 0;
            const BlaD& b = t->d[l][static_cast<size_t>((m - 1) >> l)];
            double nx = b.ax * zx - b.ay * zy + b.bx * ax - b.by * ay;
            double ny = b.ax * zy + b.ay * zx + b.bx * ay + b.by * ax;
            zx = nx;
            zy = ny;
            m += int64_t(1) << l;
            return int64_t(1) << l;
        }
        if (t->f.empty()) return 0;
        int l;
        if (high) {
            double z2 = zx * zx + zy * zy;
            l = longest(t->f, left, [z2](const BlaF& b) { return z2 < b.r2d; });
        } else {
            Fe z2 = cfeNorm2(z);
            l = longest(t->f, left, [z2](const BlaF& b) { return feLess(z2, b.r2); });
        }
        if (l < 0) return 0;
        const BlaF& b = t->f[l][static_cast<size_t>((m - 1) >> l)];
        if (high) z = cfeFrom(zx, zy);
        z = cfeMul(b.a, z);
        if (p.addOffset) z = cfeAdd(z, cfeMul(b.b, add));
        high = false;
        settle();
        m += int64_t(1) << l;
        return int64_t(1) << l;
    }
    // After a step with value (wx, wy): rebases when the value is nearer 0 than the delta,
    // or the reference ends.
    void rebase(double wx, double wy) {
        bool go = m == n - 1;
        Cfe w;
        if (!p.scaled) {
            if (!go && !(wx * wx + wy * wy < zx * zx + zy * zy)) return;
            follow(p.critical);
            zx = wx;
            zy = wy;
            return;
        }
        if (high) {
            if (wx * wx + wy * wy < zx * zx + zy * zy) go = true;
            if (!go) return;
            w = std::fabs(wx) < kToScaled && std::fabs(wy) < kToScaled ? exact() : cfeFrom(wx, wy);
        } else {
            // |Z + z| < |z| needs |Z| < 2|z|.
            if (!go && o->at(m).e > z.e + 1) return;
            w = exact();
            if (!go && !feLess(cfeNorm2(w), cfeNorm2(z))) return;
        }
        follow(p.critical);
        z = w;
        high = false;
        settle();
    }
};

DeepPixel finish(int64_t count, double wx, double wy, bool fault) {
    DeepPixel r{count, wx, wy, fault};
    if (!std::isfinite(wx) || !std::isfinite(wy)) r.fault = true;
    return r;
}
}  // namespace

namespace {
// The common case in doubles (|z|^2 against the bailout, nothing per step) as one tight loop:
// the same arithmetic as the walk's, with everything in registers.
DeepPixel pixelDoubles(const DeepPlan& p, int column, int row) {
    const double dx = p.ox + column * p.cx + row * p.rx;
    const double dy = p.oy + column * p.cy + row * p.ry;
    const double ax = p.addOffset ? dx : 0, ay = p.addOffset ? dy : 0;
    double zx = p.startAtOffset ? dx : 0, zy = p.startAtOffset ? dy : 0;
    const int64_t iterations = p.view.iterations;
    const double bailout = p.view.test.bailout;
    const RefOrbit* o = &p.orbits[0];
    const BlaTable* t = &p.bla[0];
    const double* Z = o->z.data();
    int64_t length = o->length(), m = 0, n = 0;
    const bool bla = p.opt.bla;
    double wx = Z[0] + zx, wy = Z[1] + zy;
    while (n < iterations) {
        int l = -1;
        if (bla && m >= 1 && !t->d.empty()) {
            const double z2 = zx * zx + zy * zy;
            const int64_t at = m - 1, left = iterations - n;
            const int maxl = at == 0 ? 62 : std::countr_zero(static_cast<uint64_t>(at));
            const int levels = static_cast<int>(t->d.size());
            for (int k = kBlaFirstLevel; k <= maxl && k < levels && (int64_t(1) << k) <= left; k++) {
                const size_t i = static_cast<size_t>(at >> k);
                if (i >= t->d[k].size() || !(z2 < t->d[k][i].r2)) break;
                l = k;
            }
        }
        if (l >= 0) {
            const BlaD& b = t->d[l][static_cast<size_t>((m - 1) >> l)];
            const double nx = b.ax * zx - b.ay * zy + b.bx * ax - b.by * ay;
            const double ny = b.ax * zy + b.ay * zx + b.bx * ay + b.by * ax;
            zx = nx;
            zy = ny;
            m += int64_t(1) << l;
            n += int64_t(1) << l;
        } else {
            const double tx = 2 * Z[2 * m] + zx, ty = 2 * Z[2 * m + 1] + zy;
            const double nx = zx * tx - zy * ty + ax;
            const double ny = zx * ty + zy * tx + ay;
            zx = nx;
            zy = ny;
            m++;
            n++;
        }
        wx = Z[2 * m] + zx;
        wy = Z[2 * m + 1] + zy;
        const double w2 = wx * wx + wy * wy;
        if (w2 > bailout) return finish(n - 1, wx, wy, false);
        if (!(w2 == w2)) return finish(n - 1, wx, wy, true);
        if (w2 < zx * zx + zy * zy || m == length - 1) {
            o = &p.orbits[p.critical];
            t = &p.bla[p.critical];
            Z = o->z.data();
            length = o->length();
            m = 0;
            zx = wx;
            zy = wy;
        }
    }
    return finish(iterations, wx, wy, false);
}
}  // namespace

DeepPixel deepPixel(const DeepPlan& p, int column, int row, const DeepSteps* steps) {
    if (!p.rows.empty()) return deepPixel(rowPlan(p, row), column, row, steps);
    if (generic(p.view)) return genericPixel(p, pixelOffset(p.view, column, row), steps);
    const DeepTest& plain = p.view.test;
    if (!p.scaled && !steps && plain.map == 2 && !plain.bio && !plain.floatcap) return pixelDoubles(p, column, row);
    Walk w(p, 0);
    w.begin(p.scaled ? pixelOffset(p.view, column, row)
                     : cfeFrom(p.ox + column * p.cx + row * p.rx, p.oy + column * p.cy + row * p.ry));
    const int64_t iterations = p.view.iterations;
    const DeepTest& test = p.view.test;
    const bool bla = p.opt.bla && !steps;
    double wx, wy;
    w.value(wx, wy);
    int64_t n = 0;
    while (n < iterations) {
        int64_t done = bla ? w.skip(iterations - n) : 0;
        if (done == 0) {
            w.step();
            done = 1;
        }
        n += done;
        w.value(wx, wy);
        if (int e = deepEscape(test, wx, wy)) {
            if (e == 2) return finish(iterations, wx, wy, false);
            return finish(n - 1, wx, wy, e == 3);
        }
        if (steps) steps->step(steps->ctx, n - 1, wx, wy);
        w.rebase(wx, wy);
    }
    return finish(iterations, wx, wy, false);
}

// The stepped orbit keeps the walk's state in DeepOrbit between calls.
namespace {
Walk walkOf(const DeepOrbit& d) {
    Walk w(*d.plan, d.orbit);
    w.m = d.m;
    w.z = d.z;
    w.add = d.add;
    w.zx = d.zx;
    w.zy = d.zy;
    w.high = d.high;
    if (w.p.addOffset) {
        w.ax = d.add.e > -1000 ? cfeRe(d.add) : 0;
        w.ay = d.add.e > -1000 ? cfeIm(d.add) : 0;
    }
    return w;
}
void keep(const Walk& w, DeepOrbit& d) {
    d.orbit = static_cast<int>(w.o - w.p.orbits);
    d.m = w.m;
    d.z = w.z;
    d.add = w.add;
    d.zx = w.zx;
    d.zy = w.zy;
    d.high = w.high;
}
}  // namespace

void deepStartAt(const DeepPlan& plan, DeepOrbit& o, Cfe offset, int row) {
    if (!plan.rows.empty()) return deepStartAt(rowPlan(plan, row), o, offset, row);
    if (generic(plan.view)) return genericStart(plan, o, offset);
    Walk w(plan, 0);
    w.begin(offset);
    o.plan = &plan;
    keep(w, o);
}

void deepStart(const DeepPlan& plan, DeepOrbit& o, int column, int row) {
    deepStartAt(plan, o, pixelOffset(plan.view, column, row), row);
}

void deepValue(const DeepOrbit& o, double& zx, double& zy) {
    if (generic(o.plan->view)) return genericValue(o, zx, zy);
    walkOf(o).value(zx, zy);
}

void deepNext(DeepOrbit& o, double& zx, double& zy) {
    if (generic(o.plan->view)) return genericNext(o, zx, zy);
    Walk w = walkOf(o);
    w.step();
    w.value(zx, zy);
    w.rebase(zx, zy);
    keep(w, o);
}

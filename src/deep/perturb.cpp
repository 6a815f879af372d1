// Pixels of a deep view as deltas z from a reference orbit Z: z -> z(2Z + z) + c, where c is
// the pixel's offset (zero on the Julia plane). Whenever |Z + z| < |z|, or the reference ends,
// the pixel rebases: it goes on from Z + z against the orbit that starts at 0, so the delta
// never outgrows the value it stands for. Linear stretches are skipped with the approximation
// tables. The double path keeps z in doubles; the scaled path keeps z with its own exponent
// while it is tiny and in doubles once it is large enough.
#include <bit>

#include "deep/plan.h"

void DeepPlanDeleter::operator()(DeepPlan* p) const { delete p; }

Cfe pixelOffset(const DeepView& v, int column, int row) {
    return cfeAdd(v.origin, cfeAdd(cfeScale(v.colstep, column), cfeScale(v.rowstep, row)));
}

DeepPlanPtr deepPrepare(const DeepView& view, const DeepOptions& opt, const DeepProgress& progress) {
    DeepPlanPtr plan(new DeepPlan);
    DeepPlan& p = *plan;
    p.view = view;
    p.opt = opt;
    if (p.view.iterations < 0) p.view.iterations = 0;
    p.precision = deepPrecision(view);
    int64_t finest = std::max(view.colstep.e, view.rowstep.e);
    p.scaled = opt.scaled || finest < -960;
    p.startAtOffset = view.julia == 11 || view.julia == 12;
    p.addOffset = view.julia != 11;
    if (!computeOrbits(p, progress)) return nullptr;
    if (opt.bla) buildBla(p);
    p.ox = cfeRe(view.origin);
    p.oy = cfeIm(view.origin);
    p.cx = cfeRe(view.colstep);
    p.cy = cfeIm(view.colstep);
    p.rx = cfeRe(view.rowstep);
    p.ry = cfeIm(view.rowstep);
    return plan;
}

DeepPlanInfo deepInfo(const DeepPlan& p) {
    DeepPlanInfo info;
    info.precision = p.precision;
    info.scaled = p.scaled;
    info.primaryLength = p.orbits[0].length();
    info.criticalLength = p.orbits[p.critical].length();
    for (int k = 0; k <= p.critical; k++) {
        const RefOrbit& o = p.orbits[k];
        info.bytes += o.z.capacity() * sizeof(double) + o.zf.capacity() * sizeof(Cfe);
        for (const auto& l : p.bla[k].d) info.bytes += l.capacity() * sizeof(BlaD);
        for (const auto& l : p.bla[k].f) info.bytes += l.capacity() * sizeof(BlaF);
    }
    return info;
}

namespace {
// The current reference of a pixel: which orbit, and the index into it.
struct Ref {
    const RefOrbit* o;
    const BlaTable* t;
    int64_t n;
    int64_t m = 0;
};

// Longest approximation that starts at index m, fits in `left` steps and holds for |z|^2 =
// z2 (the valid levels at one start form a prefix: each level's radius is at most the one
// below it). -1 when none holds.
template <class Levels, class Fits>
int longestBla(const Levels& levels, int64_t m, int64_t left, Fits fits) {
    if (m < 1) return -1;
    int64_t at = m - 1;
    int maxl = at == 0 ? 62 : std::countr_zero(static_cast<uint64_t>(at));
    int best = -1;
    for (int l = 0; l <= maxl && l < static_cast<int>(levels.size()); l++) {
        if ((int64_t(1) << l) > left) break;
        size_t k = static_cast<size_t>(at >> l);
        if (k >= levels[l].size() || !fits(levels[l][k])) break;
        best = l;
    }
    return best;
}

DeepPixel finish(int64_t count, double wx, double wy) {
    DeepPixel r{count, wx, wy, false};
    r.fault = !std::isfinite(wx) || !std::isfinite(wy);
    return r;
}

DeepPixel pixelDouble(const DeepPlan& p, int column, int row, const DeepSteps* steps) {
    const double dx = p.ox + column * p.cx + row * p.rx;
    const double dy = p.oy + column * p.cy + row * p.ry;
    const double ax = p.addOffset ? dx : 0, ay = p.addOffset ? dy : 0;
    double zx = p.startAtOffset ? dx : 0, zy = p.startAtOffset ? dy : 0;
    const int64_t iterations = p.view.iterations;
    const double bailout = p.view.bailout;
    const bool bla = p.opt.bla && !steps && !p.bla[0].d.empty();
    Ref r{&p.orbits[0], &p.bla[0], p.orbits[0].length()};
    const double* Z = r.o->z.data();
    double wx = Z[0] + zx, wy = Z[1] + zy;
    int64_t n = 0;
    while (n < iterations) {
        int l = -1;
        if (bla) {
            double z2 = zx * zx + zy * zy;
            l = longestBla(r.t->d, r.m, iterations - n,
                           [z2](const BlaD& b) { return z2 < b.r2; });
        }
        if (l >= 0) {
            const BlaD& b = r.t->d[l][static_cast<size_t>((r.m - 1) >> l)];
            double nx = b.ax * zx - b.ay * zy + b.bx * ax - b.by * ay;
            double ny = b.ax * zy + b.ay * zx + b.bx * ay + b.by * ax;
            zx = nx;
            zy = ny;
            r.m += int64_t(1) << l;
            n += int64_t(1) << l;
        } else {
            double tx = 2 * Z[2 * r.m] + zx, ty = 2 * Z[2 * r.m + 1] + zy;
            double nx = zx * tx - zy * ty + ax;
            double ny = zx * ty + zy * tx + ay;
            zx = nx;
            zy = ny;
            r.m++;
            n++;
        }
        wx = Z[2 * r.m] + zx;
        wy = Z[2 * r.m + 1] + zy;
        double w2 = wx * wx + wy * wy;
        if (w2 > bailout) return finish(n - 1, wx, wy);
        if (!(w2 == w2)) return finish(n - 1, wx, wy);
        if (steps) steps->step(steps->ctx, n - 1, wx, wy);
        if (w2 < zx * zx + zy * zy || r.m == r.n - 1) {
            r = Ref{&p.orbits[p.critical], &p.bla[p.critical], p.orbits[p.critical].length()};
            Z = r.o->z.data();
            zx = wx;
            zy = wy;
        }
    }
    return finish(iterations, wx, wy);
}

// Scaled path: below 2^-400 the delta is a Cfe; above it, doubles (its square then dwarfs any
// offset too small for a double, so the offset may be dropped there).
constexpr int64_t kToDoubles = -380;   // a Cfe delta with this exponent or more turns double
constexpr double kToScaled = 0x1p-400; // a double delta with both parts below this turns Cfe

DeepPixel pixelScaled(const DeepPlan& p, int column, int row, const DeepSteps* steps) {
    const Cfe d = pixelOffset(p.view, column, row);
    const Cfe add = p.addOffset ? d : Cfe{};
    const double addx = add.e > -1000 ? cfeRe(add) : 0, addy = add.e > -1000 ? cfeIm(add) : 0;
    const int64_t iterations = p.view.iterations;
    const double bailout = p.view.bailout;
    const bool bla = p.opt.bla && !steps && !p.bla[0].f.empty();
    Ref r{&p.orbits[0], &p.bla[0], p.orbits[0].length()};
    Cfe z = p.startAtOffset ? d : Cfe{};
    double zx = 0, zy = 0;
    bool high = false;
    auto settle = [&]() {   // picks the representation for the delta's size
        if (!high && z.e >= kToDoubles) {
            zx = cfeRe(z);
            zy = cfeIm(z);
            high = true;
        } else if (high && std::fabs(zx) < kToScaled && std::fabs(zy) < kToScaled) {
            z = cfeFrom(zx, zy);
            high = false;
        }
    };
    settle();
    auto exact = [&]() {   // Z + z with its own exponent
        Cfe zz = high ? cfeFrom(zx, zy) : z;
        return cfeAdd(r.o->zf[static_cast<size_t>(r.m)], zz);
    };
    auto wDouble = [&](double& wx, double& wy) {
        const double* Z = r.o->z.data();
        if (high) {
            wx = Z[2 * r.m] + zx;
            wy = Z[2 * r.m + 1] + zy;
        } else if (r.o->zf[static_cast<size_t>(r.m)].e > z.e + 60) {
            wx = Z[2 * r.m];   // the delta vanishes beside Z
            wy = Z[2 * r.m + 1];
        } else {
            Cfe w = exact();
            wx = cfeRe(w);
            wy = cfeIm(w);
        }
    };
    double wx, wy;
    wDouble(wx, wy);
    int64_t n = 0;
    while (n < iterations) {
        int l = -1;
        if (bla) {
            if (high) {
                double z2 = zx * zx + zy * zy;
                l = longestBla(r.t->f, r.m, iterations - n,
                               [z2](const BlaF& b) { return z2 < b.r2d; });
            } else {
                Fe z2 = cfeNorm2(z);
                l = longestBla(r.t->f, r.m, iterations - n,
                               [z2](const BlaF& b) { return feLess(z2, b.r2); });
            }
        }
        if (l >= 0) {
            const BlaF& b = r.t->f[l][static_cast<size_t>((r.m - 1) >> l)];
            if (high) z = cfeFrom(zx, zy);
            z = cfeMul(b.a, z);
            if (p.addOffset) z = cfeAdd(z, cfeMul(b.b, add));
            high = false;
            r.m += int64_t(1) << l;
            n += int64_t(1) << l;
        } else if (high) {
            const double* Z = r.o->z.data();
            double tx = 2 * Z[2 * r.m] + zx, ty = 2 * Z[2 * r.m + 1] + zy;
            double nx = zx * tx - zy * ty + addx;
            double ny = zx * ty + zy * tx + addy;
            zx = nx;
            zy = ny;
            r.m++;
            n++;
        } else {
            Cfe t = cfeAdd(cfeMul2(r.o->zf[static_cast<size_t>(r.m)]), z);
            z = cfeAdd(cfeMul(z, t), add);
            r.m++;
            n++;
        }
        settle();
        wDouble(wx, wy);
        double w2 = wx * wx + wy * wy;
        if (w2 > bailout || !(w2 == w2)) return finish(n - 1, wx, wy);
        if (steps) steps->step(steps->ctx, n - 1, wx, wy);
        bool rebase = r.m == r.n - 1;
        Cfe w;
        if (high) {
            if (w2 < zx * zx + zy * zy) {
                rebase = true;
                if (std::fabs(wx) < kToScaled && std::fabs(wy) < kToScaled) w = exact();
                else w = cfeFrom(wx, wy);
            } else if (rebase) {
                w = exact();
            }
        } else if (rebase || r.o->zf[static_cast<size_t>(r.m)].e <= z.e + 1) {
            w = exact();
            if (feLess(cfeNorm2(w), cfeNorm2(z))) rebase = true;
        }
        if (rebase) {
            r = Ref{&p.orbits[p.critical], &p.bla[p.critical], p.orbits[p.critical].length()};
            z = w;
            high = false;
            settle();
        }
    }
    return finish(iterations, wx, wy);
}
}  // namespace

DeepPixel deepPixel(const DeepPlan& plan, int column, int row, const DeepSteps* steps) {
    return plan.scaled ? pixelScaled(plan, column, row, steps) : pixelDouble(plan, column, row, steps);
}

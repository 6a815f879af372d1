// Bivariate linear approximation: while a delta z is small beside the reference value Z,
// the step z -> 2Zz + z^2 + c is z -> Az + Bc, and runs of such steps merge into one.
// Level 0 holds single steps, level l runs of 2^l steps, each valid while |z| stays below
// its radius. Built with separate exponents, so coefficients far outside the range of
// doubles stay exact; the double path keeps only the entries that fit.
#include <algorithm>

#include "deep/plan.h"

namespace {
struct Entry {
    Cfe a, b;
    Fe r;   // radius of validity
};

// z_(x+y) from z_x: first x's steps, then y's.
Entry merge(const Entry& x, const Entry& y, Fe dcmax) {
    Entry m;
    m.a = cfeMul(y.a, x.a);
    m.b = cfeAdd(cfeMul(y.a, x.b), y.b);
    Fe ax = cfeAbs(x.a);
    Fe room = feAdd(y.r, feNeg(feMul(cfeAbs(x.b), dcmax)));
    if (ax.m == 0 || room.m <= 0)
        m.r = Fe{};
    else
        m.r = feMin(x.r, feDiv(room, ax));
    return m;
}

bool fitsDouble(const Cfe& c) { return c.x == 0 && c.y == 0 ? true : c.e > -1000 && c.e < 1000; }

BlaD toDouble(const Entry& e) {
    BlaD d{cfeRe(e.a), cfeIm(e.a), cfeRe(e.b), cfeIm(e.b), 0};
    Fe r2 = feMul(e.r, e.r);
    if (fitsDouble(e.a) && fitsDouble(e.b) && r2.m > 0 && r2.e > -1000 && r2.e < 1000)
        d.r2 = feToDouble(r2);
    return d;
}

BlaF toScaled(const Entry& e) {
    BlaF f{e.a, e.b, feMul(e.r, e.r), 0};
    if (f.r2.m > 0 && f.r2.e > -1000) f.r2d = f.r2.e < 1000 ? feToDouble(f.r2) : INFINITY;
    return f;
}

void buildTable(BlaTable& t, const RefOrbit& o, const DeepPlan& plan, Fe dcmax) {
    t.d.clear();
    t.f.clear();
    int64_t n = o.length();
    if (n < 3) return;
    const Fe eps = feFrom(plan.opt.blaEpsilon);
    const Cfe one = plan.addOffset ? cfeFrom(1, 0) : Cfe{};
    // Level 0 is built a block of 2^kBlaFirstLevel steps at a time and merged as the full
    // tree merges it: only the levels from kBlaFirstLevel up are kept.
    const int64_t steps = n - 2, block = int64_t(1) << kBlaFirstLevel;
    std::vector<Entry> level, part(static_cast<size_t>(block));
    level.reserve(static_cast<size_t>(steps / block));
    for (int64_t first = 1; first + block - 1 <= steps; first += block) {
        for (int64_t k = 0; k < block; k++) {
            const int64_t s = first + k;
            Entry& e = part[static_cast<size_t>(k)];
            e.a = cfeMul2(o.at(s));
            e.b = one;
            // Small beside 2Z, and never far enough from Z to pass the escape test.
            Fe room = feFrom(deepEscapeRoom(plan.view.test, o.z[2 * s], o.z[2 * s + 1]));
            e.r = room.m > 0 ? feMin(feMul(eps, cfeAbs(e.a)), room) : Fe{};
        }
        for (int64_t w = block; w > 1; w /= 2)
            for (int64_t k = 0; k < w / 2; k++) part[static_cast<size_t>(k)] = merge(part[2 * k], part[2 * k + 1], dcmax);
        level.push_back(part[0]);
    }
    if (level.empty()) return;
    t.d.resize(plan.scaled ? 0 : kBlaFirstLevel);
    t.f.resize(plan.scaled ? kBlaFirstLevel : 0);
    for (;;) {
        if (plan.scaled) {
            t.f.emplace_back();
            t.f.back().reserve(level.size());
            for (const Entry& e : level) t.f.back().push_back(toScaled(e));
        } else {
            t.d.emplace_back();
            t.d.back().reserve(level.size());
            for (const Entry& e : level) t.d.back().push_back(toDouble(e));
        }
        if (level.size() < 2) break;
        std::vector<Entry> next(level.size() / 2);
        for (size_t k = 0; k < next.size(); k++) next[k] = merge(level[2 * k], level[2 * k + 1], dcmax);
        level.swap(next);
    }
}
}  // namespace

double deepEscapeRoom(const DeepTest& t, double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y), b = t.bailout;
    const double big = ax > ay ? ax : ay, small = ax < ay ? ax : ay;
    double h;
    switch (t.map) {
    case 0: h = (b - (x + y)) / std::sqrt(2.0); break;
    case 1: h = b - big; break;
    case 3: h = b - x; break;
    case 4: h = b - y; break;
    case 5: h = b - small; break;
    case 6: h = b - ax; break;
    case 7: h = b - ay; break;
    case 8: h = (b - (ax + ay)) / std::sqrt(2.0); break;
    default: h = b > 0 ? std::sqrt(b) - std::sqrt(x * x + y * y) : 0; break;
    }
    if (t.bio) h = std::fmin(h, t.biolimit - big);
    if (t.floatcap) h = std::fmin(h, kDeepFloatMax - big);
    return h > 0 ? h : 0;   // NaN too
}

void buildBla(DeepPlan& plan) {
    const DeepView& v = plan.view;
    Fe dcmax;
    if (plan.addOffset) {
        for (int col : {0, v.columns - 1})
            for (int row : {0, v.rows - 1}) {
                Fe a = cfeAbs(pixelOffset(v, col, row));
                if (feLess(dcmax, a)) dcmax = a;
            }
    }
    buildTable(plan.bla[0], plan.orbits[0], plan, dcmax);
    if (plan.critical == 1) buildTable(plan.bla[1], plan.orbits[1], plan, dcmax);
}

// Pixels of the formulas beyond z^2+c: one perturbation loop for all of them, each formula
// handing it its delta step (formula.h). The delta is two doubles, or on the scaled path a
// value with its own exponent. A pixel rebases onto the orbit that starts at the critical
// point wherever its value comes nearer that point than its delta is long, or the reference
// ends; p7, whose step reads the value before, rebases its pair of values.
#include <type_traits>

#include "deep/formula.h"
#include "deep/plan.h"

namespace {
template <class T> T fromCfe(Cfe c);
template <> Dc fromCfe<Dc>(Cfe c) { return {cfeRe(c), cfeIm(c)}; }
template <> Cfe fromCfe<Cfe>(Cfe c) { return c; }
Cfe toCfe(Dc a) { return cfeFrom(a.x, a.y); }
Cfe toCfe(Cfe a) { return a; }
bool shorter(Dc a, Dc b) { return a.x * a.x + a.y * a.y < b.x * b.x + b.y * b.y; }
bool shorter(Cfe a, Cfe b) { return feLess(cfeNorm2(a), cfeNorm2(b)); }
// |a|^2 + |b|^2 < |c|^2 + |d|^2
bool shorter2(Dc a, Dc b, Dc c, Dc d) {
    return a.x * a.x + a.y * a.y + b.x * b.x + b.y * b.y < c.x * c.x + c.y * c.y + d.x * d.x + d.y * d.y;
}
bool shorter2(Cfe a, Cfe b, Cfe c, Cfe d) {
    return feLess(feAdd(cfeNorm2(a), cfeNorm2(b)), feAdd(cfeNorm2(c), cfeNorm2(d)));
}

template <class T>
struct GenericWalk {
    const DeepPlan& p;
    const DeepFormula& f;
    const RefOrbit* o = nullptr;
    int64_t n = 0, m = 0;
    T d{}, dp{}, dc{}, C{};

    GenericWalk(const DeepPlan& plan, int orbit) : p(plan), f(plan.view.formula) {
        follow(orbit);
        C = fromCfe<T>(plan.constant);
    }
    void follow(int orbit) {
        o = &p.orbits[orbit];
        n = o->length();
        m = 0;
    }
    T ref(int64_t i) const {
        if (i < 0) return T{};   // the value before the first is 0 (p7's zn)
        if constexpr (std::is_same_v<T, Dc>) return Dc{o->z[2 * i], o->z[2 * i + 1]};
        else return o->at(i);
    }
    void begin(Cfe offset) {
        dc = p.addOffset ? fromCfe<T>(offset) : T{};
        d = p.startAtOffset ? fromCfe<T>(offset) : T{};
        dp = T{};
    }
    // The full value z (not less the critical point) as doubles.
    void value(double& wx, double& wy) const {
        const T w = ref(m) + d;
        wx = reOf(w) + f.critical();
        wy = imOf(w);
    }
    void step() {
        const T next = deltaStep(f, ref(m), ref(m - 1), d, dp, C, dc);
        dp = d;
        d = next;
        m++;
    }
    // p7's step reads the value before: its pair of values rebases onto the critical orbit's
    // first pair (P and the 0 before it) once the pair is nearer that than to the reference's.
    void rebase() {
        const T w = ref(m) + d, wp = ref(m - 1) + dp;
        const bool end = m == n - 1;
        if (!end && (f.twoTerm() ? !shorter2(w, wp, d, dp) : !shorter(w, d))) return;
        follow(p.critical);
        d = w;
        dp = wp;
    }
};

template <class T>
DeepPixel walkPixel(const DeepPlan& p, Cfe offset, const DeepSteps* steps) {
    GenericWalk<T> w(p, 0);
    w.begin(offset);
    const int64_t iterations = p.view.iterations;
    double wx, wy;
    w.value(wx, wy);
    for (int64_t k = 0; k < iterations; k++) {
        w.step();
        w.value(wx, wy);
        if (int e = deepEscape(p.view.test, wx, wy)) {
            if (e == 2) return DeepPixel{iterations, wx, wy, false};
            return DeepPixel{k, wx, wy, e == 3 || !std::isfinite(wx) || !std::isfinite(wy)};
        }
        if (steps) steps->step(steps->ctx, k, wx, wy);
        w.rebase();
    }
    return DeepPixel{iterations, wx, wy, !std::isfinite(wx) || !std::isfinite(wy)};
}

template <class T>
GenericWalk<T> walkOf(const DeepOrbit& d) {
    GenericWalk<T> w(*d.plan, d.orbit);
    w.m = d.m;
    w.d = fromCfe<T>(d.z);
    w.dp = fromCfe<T>(d.prev);
    w.dc = fromCfe<T>(d.add);
    return w;
}
template <class T>
void keep(const GenericWalk<T>& w, DeepOrbit& d) {
    d.orbit = static_cast<int>(w.o - w.p.orbits);
    d.m = w.m;
    d.z = toCfe(w.d);
    d.prev = toCfe(w.dp);
}
}  // namespace

bool deepFormulaAvailable(int number, int power) {
    switch (number) {
    case 0: case 1: case 3: case 5: case 8: return true;
    case 7: return power <= 64 && power >= -64;   // p7's powers as products
    default: return false;
    }
}

DeepPixel genericPixel(const DeepPlan& p, Cfe offset, const DeepSteps* steps) {
    return p.scaled ? walkPixel<Cfe>(p, offset, steps) : walkPixel<Dc>(p, offset, steps);
}

void genericStart(const DeepPlan& p, DeepOrbit& d, Cfe offset) {
    d.plan = &p;
    d.orbit = 0;
    d.m = 0;
    d.add = p.addOffset ? offset : Cfe{};
    d.z = p.startAtOffset ? offset : Cfe{};
    d.prev = Cfe{};
}

void genericValue(const DeepOrbit& d, double& zx, double& zy) {
    if (d.plan->scaled) walkOf<Cfe>(d).value(zx, zy);
    else walkOf<Dc>(d).value(zx, zy);
}

void genericNext(DeepOrbit& d, double& zx, double& zy) {
    auto next = [&](auto w) {
        w.step();
        w.value(zx, zy);
        w.rebase();
        keep(w, d);
    };
    if (d.plan->scaled) next(walkOf<Cfe>(d));
    else next(walkOf<Dc>(d));
}

// Reference orbits in MPFR at the precision the view needs, stored rounded to doubles (and,
// for the scaled path, with their own exponents).
#include <algorithm>
#include <cstdlib>

#include "deep/formula.h"
#include "deep/mp.h"
#include "deep/plan.h"

namespace {
double flushed(double v) { return std::fabs(v) < 0x1p-1000 ? 0.0 : v; }

struct OrbitJob {
    const mpfr_t *z0x, *z0y, *cx, *cy;
    int64_t steps;       // most steps to compute
    DeepTest test;
    bool scaled;
    DeepFormula formula;
};

// The step of a formula other than p0 in MPFR: (x, y) becomes the next value, (px, py) the
// one before (p7 reads it).
struct MpStep {
    const OrbitJob& job;
    long prec;
    Mp nx{prec}, ny{prec}, a{prec}, b{prec}, t{prec}, u{prec};

    // (rx, ry) = (ax, ay) (bx, by); the result may be one of the operands.
    void mul(mpfr_t rx, mpfr_t ry, const mpfr_t ax, const mpfr_t ay, const mpfr_t bx, const mpfr_t by) {
        mpfr_mul(t.v, ax, bx, MPFR_RNDN);
        mpfr_mul(u.v, ay, by, MPFR_RNDN);
        mpfr_sub(t.v, t.v, u.v, MPFR_RNDN);
        mpfr_mul(u.v, ax, by, MPFR_RNDN);
        mpfr_fma(ry, ay, bx, u.v, MPFR_RNDN);
        mpfr_set(rx, t.v, MPFR_RNDN);
    }
    // (a, b) = (x, y)^k
    void power(const mpfr_t x, const mpfr_t y, int k) {
        mpfr_set_ui(a.v, 1, MPFR_RNDN);
        mpfr_set_zero(b.v, 1);
        for (int i = 0; i < k; i++) mul(a.v, b.v, a.v, b.v, x, y);
    }
    void operator()(mpfr_t x, mpfr_t y, mpfr_t px, mpfr_t py) {
        const mpfr_t &cx = *job.cx, &cy = *job.cy;
        switch (job.formula.number) {
        case 1:   // c z (1 - z)
            mpfr_ui_sub(a.v, 1, x, MPFR_RNDN);
            mpfr_neg(b.v, y, MPFR_RNDN);
            mul(a.v, b.v, a.v, b.v, x, y);
            mul(nx.v, ny.v, a.v, b.v, cx, cy);
            break;
        case 3:   // c z^2 - 1
            mul(a.v, b.v, x, y, x, y);
            mul(nx.v, ny.v, a.v, b.v, cx, cy);
            mpfr_sub_ui(nx.v, nx.v, 1, MPFR_RNDN);
            break;
        case 5:   // z^3 + c
            power(x, y, 3);
            mpfr_add(nx.v, a.v, cx, MPFR_RNDN);
            mpfr_add(ny.v, b.v, cy, MPFR_RNDN);
            break;
        case 7: {   // z^a + j z^b + k zn
            int pa, pb;
            job.formula.powers(pa, pb);
            if (pa < 0) return;
            power(x, y, pb);
            mpfr_mul(nx.v, a.v, cx, MPFR_RNDN);
            mpfr_mul(ny.v, b.v, cx, MPFR_RNDN);
            power(x, y, pa);
            mpfr_add(nx.v, nx.v, a.v, MPFR_RNDN);
            mpfr_add(ny.v, ny.v, b.v, MPFR_RNDN);
            mpfr_fma(nx.v, cy, px, nx.v, MPFR_RNDN);
            mpfr_fma(ny.v, cy, py, ny.v, MPFR_RNDN);
            break;
        }
        case 0:   // z^2 + c
            mul(nx.v, ny.v, x, y, x, y);
            mpfr_add(nx.v, nx.v, cx, MPFR_RNDN);
            mpfr_add(ny.v, ny.v, cy, MPFR_RNDN);
            break;
        default: {   // p8: z^2 - 1, plus (j x, k x or k y) where x <= 0
            const bool second = !(mpfr_sgn(x) > 0);
            mul(nx.v, ny.v, x, y, x, y);
            mpfr_sub_ui(nx.v, nx.v, 1, MPFR_RNDN);
            if (second) {
                mpfr_fma(nx.v, cx, x, nx.v, MPFR_RNDN);
                mpfr_fma(ny.v, cy, job.formula.wholeArg ? x : y, ny.v, MPFR_RNDN);
            }
            break;
        }
        }
        mpfr_set(px, x, MPFR_RNDN);
        mpfr_set(py, y, MPFR_RNDN);
        const bool swap = job.formula.swap;
        mpfr_set(x, swap ? ny.v : nx.v, MPFR_RNDN);
        mpfr_set(y, swap ? nx.v : ny.v, MPFR_RNDN);
    }
};

// Computes z0, z1 = z0^2 + c, ... until a value escapes or `steps` steps are done. done and
// total count steps over all orbits of the plan, for the progress report.
bool runOrbit(RefOrbit& out, const OrbitJob& job, long prec, const DeepProgress& progress,
              int64_t& done, int64_t total) {
    Mp x(prec), y(prec), s(prec), d(prec), px(prec), py(prec), ox(prec);
    mpfr_set(x.v, *job.z0x, MPFR_RNDN);
    mpfr_set(y.v, *job.z0y, MPFR_RNDN);
    mpfr_set_zero(px.v, 1);
    mpfr_set_zero(py.v, 1);
    MpStep step{job, prec};
    const double critical = job.formula.critical();
    out.z.clear();
    out.tiny.clear();
    size_t reserve = static_cast<size_t>(std::min<int64_t>(job.steps, int64_t(1) << 16)) + 1;
    out.z.reserve(2 * reserve);
    // Stores the value; true when the orbit ends there (escaped, or out of reach).
    // The value is stored less the formula's critical point.
    auto store = [&]() {
        double zx = mpfr_get_d(x.v, MPFR_RNDN), zy = mpfr_get_d(y.v, MPFR_RNDN);
        mpfr_sub_d(ox.v, x.v, critical, MPFR_RNDN);
        const double fx = flushed(mpfr_get_d(ox.v, MPFR_RNDN)), fy = flushed(zy);
        if (job.scaled && ((fx == 0 && !mpfr_zero_p(ox.v)) || (fy == 0 && !mpfr_zero_p(y.v))))
            out.tiny.emplace_back(out.length(), mpToCfe(ox.v, y.v));
        out.z.push_back(fx);
        out.z.push_back(fy);
        return deepEscape(job.test, zx, zy) != 0 || !(zx * zx + zy * zy < 1e200);
    };
    store();
    for (int64_t k = 0; k < job.steps; k++) {
        if ((k & 1023) == 0) {
            if (progress.stop && progress.stop->load(std::memory_order_relaxed)) return false;
            if (progress.report && total > 0)
                progress.report(progress.ctx, static_cast<double>(done + k) / total);
        }
        if (job.formula.number != 0 || job.formula.swap) {
            step(x.v, y.v, px.v, py.v);
            if (store()) break;
            continue;
        }
        mpfr_add(s.v, x.v, y.v, MPFR_RNDN);
        mpfr_sub(d.v, x.v, y.v, MPFR_RNDN);
        mpfr_mul(y.v, x.v, y.v, MPFR_RNDN);
        mpfr_mul_2ui(y.v, y.v, 1, MPFR_RNDN);
        mpfr_add(y.v, y.v, *job.cy, MPFR_RNDN);
        mpfr_mul(x.v, s.v, d.v, MPFR_RNDN);
        mpfr_add(x.v, x.v, *job.cx, MPFR_RNDN);
        if (store()) break;
    }
    done += job.steps;
    out.z.shrink_to_fit();
    out.tiny.shrink_to_fit();
    return true;
}
}  // namespace

long deepPrecision(const DeepView& v) {
    int64_t step = kZeroExp;
    for (const Cfe& s : {v.colstep, v.rowstep})
        if (s.x != 0 || s.y != 0) step = step == kZeroExp ? s.e : std::min(step, s.e);
    if (step == kZeroExp) step = 0;
    long mag = std::max({textExponent(v.re), textExponent(v.im), 1L});
    long bits = mag - static_cast<long>(std::min<int64_t>(step, 0)) + 64;
    return std::clamp(bits, 64L, static_cast<long>(MPFR_PREC_MAX / 2));
}

bool computeOrbits(DeepPlan& plan, const DeepProgress& progress) {
    const DeepView& v = plan.view;
    if (!deepNumberText(v.re) || !deepNumberText(v.im)) return false;
    long prec = plan.precision;
    Mp cre(prec), cim(prec), kr(prec), ki(prec), zero(prec), crit(prec), pr(prec), pi(prec);
    mpfr_set_str(cre.v, v.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(cim.v, v.im.c_str(), 10, MPFR_RNDN);
    mpfr_set_d(kr.v, v.cr, MPFR_RNDN);
    mpfr_set_d(ki.v, v.ci, MPFR_RNDN);
    mpfr_set_zero(zero.v, 1);

    OrbitJob primary{}, critical{};
    primary.steps = critical.steps = v.iterations;
    primary.test = critical.test = v.test;
    primary.scaled = critical.scaled = plan.scaled;
    primary.formula = critical.formula = v.formula;
    const double point = v.formula.critical();
    mpfr_set_d(crit.v, point, MPFR_RNDN);
    critical.z0x = &crit.v;
    critical.z0y = &zero.v;
    bool same = false;
    if (v.julia == 11) {   // z starts at the point, c is the constant
        primary.z0x = &cre.v;
        primary.z0y = &cim.v;
        primary.cx = critical.cx = &kr.v;
        primary.cy = critical.cy = &ki.v;
    } else {
        primary.cx = critical.cx = &cre.v;
        primary.cy = critical.cy = &cim.v;
        if (v.julia == 12) {   // z starts at the point plus the constant
            mpfr_add(pr.v, cre.v, kr.v, MPFR_RNDN);
            mpfr_add(pi.v, cim.v, ki.v, MPFR_RNDN);
            primary.z0x = &pr.v;
            primary.z0y = &pi.v;
        } else {   // z starts at the constant
            primary.z0x = &kr.v;
            primary.z0y = &ki.v;
            same = v.cr == point && v.ci == 0;
        }
    }
    int64_t done = 0, total = v.iterations * (same ? 1 : 2);
    if (!runOrbit(plan.orbits[0], primary, prec, progress, done, total)) return false;
    plan.critical = 0;
    if (!same) {
        if (!runOrbit(plan.orbits[1], critical, prec, progress, done, total)) return false;
        plan.critical = 1;
    }
    if (progress.report) progress.report(progress.ctx, 1.0);
    return true;
}

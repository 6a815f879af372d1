// Reference orbits in MPFR at the precision the view needs, stored rounded to doubles (and,
// for the scaled path, with their own exponents).
#include <algorithm>
#include <cstdlib>

#include "deep/mp.h"
#include "deep/plan.h"

namespace {
double flushed(double v) { return std::fabs(v) < 0x1p-1000 ? 0.0 : v; }

struct OrbitJob {
    const mpfr_t *z0x, *z0y, *cx, *cy;
    int64_t steps;       // most steps to compute
    DeepTest test;
    bool scaled;
};

// Computes z0, z1 = z0^2 + c, ... until a value escapes or `steps` steps are done. done and
// total count steps over all orbits of the plan, for the progress report.
bool runOrbit(RefOrbit& out, const OrbitJob& job, long prec, const DeepProgress& progress,
              int64_t& done, int64_t total) {
    Mp x(prec), y(prec), s(prec), d(prec);
    mpfr_set(x.v, *job.z0x, MPFR_RNDN);
    mpfr_set(y.v, *job.z0y, MPFR_RNDN);
    out.z.clear();
    out.zf.clear();
    size_t reserve = static_cast<size_t>(std::min<int64_t>(job.steps, int64_t(1) << 16)) + 1;
    out.z.reserve(2 * reserve);
    if (job.scaled) out.zf.reserve(reserve);
    // Stores the value; true when the orbit ends there (escaped, or out of reach).
    auto store = [&]() {
        double zx = mpfr_get_d(x.v, MPFR_RNDN), zy = mpfr_get_d(y.v, MPFR_RNDN);
        out.z.push_back(flushed(zx));
        out.z.push_back(flushed(zy));
        if (job.scaled) out.zf.push_back(mpToCfe(x.v, y.v));
        return deepEscape(job.test, zx, zy) != 0 || !(zx * zx + zy * zy < 1e200);
    };
    store();
    for (int64_t k = 0; k < job.steps; k++) {
        if ((k & 1023) == 0) {
            if (progress.stop && progress.stop->load(std::memory_order_relaxed)) return false;
            if (progress.report && total > 0)
                progress.report(progress.ctx, static_cast<double>(done + k) / total);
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
    out.zf.shrink_to_fit();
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
    Mp cre(prec), cim(prec), kr(prec), ki(prec), zero(prec), pr(prec), pi(prec);
    mpfr_set_str(cre.v, v.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(cim.v, v.im.c_str(), 10, MPFR_RNDN);
    mpfr_set_d(kr.v, v.cr, MPFR_RNDN);
    mpfr_set_d(ki.v, v.ci, MPFR_RNDN);
    mpfr_set_zero(zero.v, 1);

    OrbitJob primary{}, critical{};
    primary.steps = critical.steps = v.iterations;
    primary.test = critical.test = v.test;
    primary.scaled = critical.scaled = plan.scaled;
    critical.z0x = &zero.v;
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
            same = v.cr == 0 && v.ci == 0;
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

// Zoom paths between two regions: the width along a geometric path, the centre moved so that
// the fixed point of the spiral similarity between the ends stays put, all with the centre in
// MPFR and the width with its own exponent.
#include <algorithm>
#include <cmath>

#include "deep/deep.h"
#include "deep/mp.h"

namespace {
constexpr double kLn2 = 0.69314718055994530942;

int64_t expOf(Cfe c) { return c.x == 0 && c.y == 0 ? -(int64_t(1) << 40) : c.e; }

// q^t for t in (0, 1) through the logarithm (ln|q| and arg q), so that ratios far outside
// doubles keep their size.
Cfe powerOf(double logAbs, double angle, double t) {
    const double l = t * logAbs, k = std::floor(l / kLn2), mag = std::exp(l - k * kLn2);
    return cfeNorm(mag * std::cos(t * angle), mag * std::sin(t * angle), static_cast<int64_t>(k));
}
}  // namespace

DeepShape deepPathShape(const DeepShape& a, const DeepShape& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    const Cfe q = cfeDiv(b.width, a.width), one = cfeFrom(1, 0);
    const bool flat = q.x == 0 && q.y == 0;
    const double logAbs = flat ? 0 : std::log(std::hypot(q.x, q.y)) + static_cast<double>(q.e) * kLn2;
    const double angle = flat ? 0 : std::atan2(q.y, q.x);
    const Cfe qt = flat ? one : powerOf(logAbs, angle, t);
    DeepShape r;
    r.width = cfeMul(a.width, qt);
    r.downx = a.downx + t * (b.downx - a.downx);
    r.downy = a.downy + t * (b.downy - a.downy);

    // The centre is c0 + d (1 - q^t) / (1 - q) = c1 + d (q - q^t) / (1 - q), d = c1 - c0; the
    // second form keeps the digits of a deep second end, the first those of a deep first.
    const DeepShape* base = &a;
    Cfe g;
    if (std::fabs(logAbs) + std::fabs(angle) < 1e-9) {
        g = cfeFrom(t, 0);   // the same size at both ends: a straight line
    } else if (logAbs < 0) {
        g = cfeDiv(cfeSub(q, qt), cfeSub(one, q));
        base = &b;
    } else {
        g = cfeDiv(cfeSub(one, qt), cfeSub(one, q));
    }
    // The centre resolves 2^-100 of the smaller width: about thirty digits below a pixel.
    const int64_t resolve = std::min({expOf(a.width), expOf(b.width), expOf(r.width)}) - 100;
    const long mag = std::max({textExponent(a.re), textExponent(a.im), textExponent(b.re), textExponent(b.im), 1L});
    const long prec = static_cast<long>(std::clamp<int64_t>(mag - resolve + 64, 64, int64_t(1) << 24));
    Mp ax(prec), ay(prec), bx(prec), by(prec), t1(prec);
    mpfr_set_str(ax.v, a.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ay.v, a.im.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(bx.v, b.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(by.v, b.im.c_str(), 10, MPFR_RNDN);
    mpfr_sub(bx.v, bx.v, ax.v, MPFR_RNDN);
    mpfr_sub(by.v, by.v, ay.v, MPFR_RNDN);
    const Cfe off = cfeMul(mpToCfe(bx.v, by.v), g);
    mpfr_set_str(bx.v, base->re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(by.v, base->im.c_str(), 10, MPFR_RNDN);
    feToMp(t1.v, cfeReFe(off));
    mpfr_add(bx.v, bx.v, t1.v, MPFR_RNDN);
    feToMp(t1.v, cfeImFe(off));
    mpfr_add(by.v, by.v, t1.v, MPFR_RNDN);
    r.re = centreText(bx.v, resolve + 80);
    r.im = centreText(by.v, resolve + 80);
    return r;
}

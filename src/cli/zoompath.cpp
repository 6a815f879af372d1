// Zoom films: regions along the path of a spiral similarity z -> p + q^t (z - p), which takes
// the first region to the second at t = 1 (q the ratio of their widths, as complex numbers,
// so a turn between them is part of it). The centres are decimals, computed from the end
// nearer in size, so a deep end keeps its digits.
#include "cli/zoompath.h"

#include <algorithm>
#include <cmath>

#include "deep/deep.h"
#include "engine/engine.h"

namespace {

using cplx = std::complex<double>;

bool turnsRegion(const Figure& f) { return f.rotation != 0 && f.julia >= 10 && f.julia <= 13; }

// Doubles no longer resolve the region's pixels: its width is below 1e-10 of its centre.
bool needsDigits(const Region& r) {
    long top = 0;
    for (const Decimal* d : {&r.cre, &r.cim})
        if (d->sign) top = std::max(top, d->exp + long(d->digits.size()) - 1);
    return magnitude(r.width) - top < -10;
}

cplx valueOf(const Scaled& s) { return s.m * std::pow(10.0, double(s.e)); }

void copyCorners(const Figure& from, Figure& to) {
    to.rmin = from.rmin;
    to.rmax = from.rmax;
    to.imin = from.imin;
    to.imax = from.imax;
    to.rtl = from.rtl;
    to.itl = from.itl;
    to.deep = from.deep;
}

// The corners turned as the plot turns them, in full precision for a deep region.
void turnFigure(Figure& f) {
    if (!turnsRegion(f)) return;
    if (const DeepRegion* deep = deepRegionOf(f)) {
        deepSetFigureRegion(f, deepRotated(*deep, f.rotation));
        f.rotation = 0;
        return;
    }
    turnCorners(f);
}

// A deep region's part m x 2^e as m' x 10^e'. The exponents are split in long double so that
// the mantissa keeps its digits at any depth.
constexpr long double kLog10of2 = 0.301029995663981195213738894724493027L;
Scaled partValue(const DeepPart& p) {
    if (p.m == 0) return Scaled{};
    const long double x = (long double)p.e * kLog10of2;
    const long double k = floorl(x);
    return normalised(Scaled{cplx(double((long double)p.m * powl(10.0L, x - k)), 0), long(k)});
}
DeepPart partOf(double m, long e10) {
    if (m == 0) return DeepPart{};
    const long double x = (long double)e10 / kLog10of2;
    const long double k = floorl(x);
    const Fe v = feNorm(double((long double)m * exp2l(x - k)), int64_t(k));
    return DeepPart{v.m, v.e};
}
Scaled times(const Scaled& a, cplx k) { return a * scaled(k); }

// The region of a deep figure: centre text plus the midpoint of its corner offsets.
Region regionOfDeep(const DeepRegion& d) {
    Region r;
    if (!parseDecimal(d.re.c_str(), r.cre)) r.cre = Decimal{};
    if (!parseDecimal(d.im.c_str(), r.cim)) r.cim = Decimal{};
    auto corner = [&](int re, int im) { return partValue(d.off[re]) + times(partValue(d.off[im]), cplx(0, 1)); };
    const Scaled tl = corner(kDeepRmin, kDeepImax), tr = corner(kDeepRtl, kDeepItl), br = corner(kDeepRmax, kDeepImin);
    const Scaled mid = times(tl + br, cplx(0.5, 0));
    r.cre = add(r.cre, decimalOf(mid.m.real(), mid.e));
    r.cim = add(r.cim, decimalOf(mid.m.imag(), mid.e));
    r.width = tr - tl;
    const Scaled down = (br - tr) / r.width;
    r.down = valueOf(down);
    return r;
}

// A region as a figure's deep region (and its double corners, rounded from it).
void putDeepRegion(const Region& r, Figure& f) {
    const Scaled v = r.width * scaled(r.down);
    const Scaled tl = times(r.width + v, cplx(-0.5, 0)), tr = times(r.width - v, cplx(0.5, 0));
    const Scaled br = times(r.width + v, cplx(0.5, 0));
    DeepRegion d;
    d.re = decimalText(r.cre);
    d.im = decimalText(r.cim);
    d.off[kDeepRmin] = partOf(tl.m.real(), tl.e);
    d.off[kDeepImax] = partOf(tl.m.imag(), tl.e);
    d.off[kDeepRtl] = partOf(tr.m.real(), tr.e);
    d.off[kDeepItl] = partOf(tr.m.imag(), tr.e);
    d.off[kDeepRmax] = partOf(br.m.real(), br.e);
    d.off[kDeepImin] = partOf(br.m.imag(), br.e);
    deepSetFigureRegion(f, d);
}

}  // namespace

Region regionOf(const Figure& figure, bool turned) {
    Figure f = figure;
    if (turned) turnFigure(f);
    if (const DeepRegion* deep = deepRegionOf(f)) return regionOfDeep(*deep);
    const cplx tl(f.rmin, f.imax), tr(f.rtl, f.itl), br(f.rmax, f.imin);
    const cplx c = (tl + br) / 2.0, w = tr - tl, v = br - tr;
    Region r;
    r.cre = decimalOf(c.real());
    r.cim = decimalOf(c.imag());
    r.width = scaled(w);
    r.down = w == cplx(0, 0) ? cplx(0, 0) : v / w;
    return r;
}

void putRegion(const Region& r, Figure& f, bool deep) {
    if (deep) {
        putDeepRegion(r, f);
        return;
    }
    f.deep = nullptr;
    const cplx w = valueOf(r.width), v = w * r.down;
    const cplx c(toDouble(r.cre), toDouble(r.cim));
    const cplx tl = c - (w + v) / 2.0, tr = tl + w, br = tr + v;
    f.rmin = tl.real();
    f.imax = tl.imag();
    f.rtl = tr.real();
    f.itl = tr.imag();
    f.rmax = br.real();
    f.imin = br.imag();
}

Region pathRegion(const Region& a, const Region& b, double t) {
    if (t <= 0) return a;
    if (t >= 1) return b;
    const Scaled one = scaled(cplx(1, 0));
    const Scaled q = b.width / a.width;
    const cplx l = a.width.m == cplx(0, 0) ? cplx(0, 0) : logOf(q);
    const Scaled qt = expOf(t * l);
    Region r;
    r.width = a.width * qt;
    r.down = a.down + t * (b.down - a.down);

    // The centre is c0 + d (1 - q^t) / (1 - q) = c1 + d (q - q^t) / (1 - q), d = c1 - c0; the
    // second form keeps the digits of a deep second end, the first those of a deep first.
    const Scaled d = scaled(add(b.cre, negated(a.cre)), add(b.cim, negated(a.cim)));
    const Region* base = &a;
    Scaled g;
    if (std::abs(l) < 1e-9) {
        g = scaled(cplx(t, 0));   // the same size at both ends: a straight line
    } else if (l.real() < 0) {
        g = (q - qt) / (one - q);
        base = &b;
    } else {
        g = (one - qt) / (one - q);
    }
    const Scaled off = d * g;
    // Thirty digits below the frame's width resolve far more than a pixel of any poster.
    const long keep = magnitude(r.width) - 30;
    r.cre = roundedTo(add(base->cre, decimalOf(off.m.real(), off.e)), keep);
    r.cim = roundedTo(add(base->cim, decimalOf(off.m.imag(), off.e)), keep);
    return r;
}

Region zoomedRegion(const Region& a, double factor) {
    Region r = a;
    r.width = a.width / scaled(cplx(factor, 0));
    return r;
}

Film filmTo(const Figure& first, const Figure& second, int frames) {
    Film film;
    film.first = first;
    film.last = second;
    film.hasLast = true;
    // With the same rotation at both ends the frames keep it, and the plot turns every frame
    // about its own centre; otherwise the turn is part of the path.
    film.turned = first.rotation != second.rotation;
    film.from = regionOf(first, film.turned);
    film.to = regionOf(second, film.turned);
    film.deep = deepRegionOf(first) || deepRegionOf(second) || needsDigits(film.from) || needsDigits(film.to);
    film.iterations0 = first.iterations;
    film.iterations1 = second.iterations;
    film.frames = frames;
    return film;
}

Film filmZoom(const Figure& first, double factor, int frames) {
    Film film;
    film.first = first;
    film.from = regionOf(first, false);
    film.to = zoomedRegion(film.from, factor);
    film.deep = deepRegionOf(first) || needsDigits(film.to);
    film.iterations0 = film.iterations1 = first.iterations;
    film.frames = frames;
    return film;
}

Figure frameFigure(const Film& film, int k) {
    Figure f = film.first;
    if (film.turned) turnFigure(f);
    const double t = film.frames > 1 ? double(k - 1) / double(film.frames - 1) : 0;
    if (k <= 1) return f;
    if (k >= film.frames && film.hasLast) {
        Figure end = film.last;
        if (film.turned) turnFigure(end);
        copyCorners(end, f);
        f.rotation = end.rotation;
        f.iterations = film.iterations1;
        return f;
    }
    putRegion(pathRegion(film.from, film.to, t), f, film.deep);
    f.iterations = int(std::lround(film.iterations0 + t * (film.iterations1 - film.iterations0)));
    return f;
}

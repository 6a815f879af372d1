// Deep regions: decimal texts, pixel grids, corners in doubles, zooming to a box of pixels
// and turning, all with the centre in MPFR and the offsets with their own exponents.
#include <algorithm>
#include <cmath>

#include "deep/deep.h"
#include "deep/mp.h"
#include "figure/figure.h"

// Converts picture regions between decimal texts, corner doubles, pixel grids and width-and-slant
// shapes. A region is a centre held as text plus three corner offsets, so tiny pictures keep their
// digits without high-precision arithmetic on the corners. Work on the corners goes through
// cornersOf, is done on values with their own exponents, and returns through putCorners. MPFR
// comes in where the centre itself takes part: moving it, reading its size, or adding it to the
// offsets. Whenever a new centre is printed, the offsets are taken again from the printed text, so
// that text and offsets always agree.
Mp::Mp(long prec) { mpfr_init2(v, std::max(prec, 53L)); }

Fe mpToFe(const mpfr_t x) {
    if (mpfr_zero_p(x) || !mpfr_number_p(x)) return Fe{};
    long e;
    double m = mpfr_get_d_2exp(&e, x, MPFR_RNDN);
    return feNorm(m, e);
}

// The mantissa is set first and scaled by the exponent afterwards, so a value far outside the
// range of doubles arrives without underflow.
void feToMp(mpfr_t out, Fe f) {
    mpfr_set_d(out, f.m, MPFR_RNDN);
    if (f.m != 0) mpfr_mul_2si(out, out, static_cast<long>(f.e), MPFR_RNDN);
}

Cfe mpToCfe(const mpfr_t x, const mpfr_t y) { return cfeFrom(mpToFe(x), mpToFe(y)); }

// The result e satisfies 2^(e-1) <= |x| < 2^e, so "1" gives 1 and "0.25" gives -1. Zero gives a
// hugely negative value that loses against any ordinary exponent in a maximum; text that is no
// number gives 0.
long textExponent(const std::string& s) {
    if (!deepNumberText(s)) return 0;
    Mp x(64);
    mpfr_set_str(x.v, s.c_str(), 10, MPFR_RNDN);
    if (mpfr_zero_p(x.v)) return -(1L << 40);
    return mpfr_get_exp(x.v);
}

std::string centreText(const mpfr_t x, int64_t unitExp) {
    if (mpfr_zero_p(x)) return "0";
    // Counts the bits from the top of x down to unitExp, plus 80 to spare. For x = 0.5 (exponent
    // 0) and unitExp -100 that is 180 bits, hence 56 digits after the point.
    int64_t bits = std::max<int64_t>(mpfr_get_exp(x) - unitExp, 0) + 80;
    int digits = static_cast<int>(std::min<int64_t>(bits * 0.30103 + 2, 1 << 28));
    char* s = nullptr;
    mpfr_asprintf(&s, "%.*Re", digits, x);
    std::string out(s);
    mpfr_free_str(s);
    // Trailing zeros of the mantissa say nothing.
    size_t e = out.find('e');
    // The search for zeros starts before the 'e', so those of the exponent stay: "5.000e-01"
    // becomes "5e-01".
    size_t end = e == std::string::npos ? out.size() : e;
    size_t cut = end;
    while (cut > 0 && out[cut - 1] == '0') cut--;
    if (cut > 0 && out[cut - 1] == '.') cut--;
    out.erase(cut, end - cut);
    return out;
}

namespace {
Fe toFe(const DeepPart& p) { return p.m == 0 ? Fe{} : Fe{p.m, p.e}; }
DeepPart toPart(Fe f) { return f.m == 0 ? DeepPart{} : DeepPart{f.m, f.e}; }

int64_t feExp(Fe f) { return f.m == 0 ? -(int64_t(1) << 40) : f.e + 1; }

struct Corners {
    Cfe c[3];   // top left, top right, bottom right, as offsets from the centre
};

Corners cornersOf(const DeepRegion& r) {
    Corners k;
    for (int i = 0; i < 3; i++) k.c[i] = cfeFrom(toFe(r.off[2 * i]), toFe(r.off[2 * i + 1]));
    return k;
}

void putCorners(DeepRegion& r, const Corners& k) {
    for (int i = 0; i < 3; i++) {
        r.off[2 * i] = toPart(cfeReFe(k.c[i]));
        r.off[2 * i + 1] = toPart(cfeImFe(k.c[i]));
    }
}

// Finest exponent among the corners' offsets, for the precision of centre arithmetic.
int64_t finestOffset(const DeepRegion& r) {
    int64_t e = 0;
    bool any = false;
    // Zero parts are skipped because their exponent says nothing about the size of the picture.
    for (const DeepPart& p : r.off)
        if (p.m != 0) e = any ? std::min(e, p.e) : p.e, any = true;
    return any ? e : 0;
}

long centrePrecision(const DeepRegion& r, int64_t unitExp) {
    long mag = std::max({textExponent(r.re), textExponent(r.im), 1L});
    return static_cast<long>(std::max<int64_t>(mag - std::min<int64_t>(unitExp, 0), 0)) + 128;
}

// The region moved to a new centre `shift` (an offset from the old one); every offset is
// taken relative to the new centre, whose text resolves `unitExp`.
DeepRegion recentred(const DeepRegion& r, Cfe shift, const Corners& k, int64_t unitExp) {
    long prec = centrePrecision(r, unitExp);
    Mp x(prec), y(prec), t(prec), nx(prec), ny(prec);
    mpfr_set_str(x.v, r.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(y.v, r.im.c_str(), 10, MPFR_RNDN);
    feToMp(t.v, cfeReFe(shift));
    mpfr_add(nx.v, x.v, t.v, MPFR_RNDN);
    feToMp(t.v, cfeImFe(shift));
    mpfr_add(ny.v, y.v, t.v, MPFR_RNDN);
    DeepRegion out;
    out.re = centreText(nx.v, unitExp);
    out.im = centreText(ny.v, unitExp);
    // The text's own value, not the sum, is the new centre.
    mpfr_set_str(nx.v, out.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ny.v, out.im.c_str(), 10, MPFR_RNDN);
    // x and y must still hold the old centre here. The difference is the move the rounded text
    // really makes; using `shift` instead would displace the corners by the rounding.
    mpfr_sub(nx.v, nx.v, x.v, MPFR_RNDN);
    mpfr_sub(ny.v, ny.v, y.v, MPFR_RNDN);
    Cfe moved = cfeFrom(mpToFe(nx.v), mpToFe(ny.v));
    Corners n;
    for (int i = 0; i < 3; i++) n.c[i] = cfeSub(k.c[i], moved);
    putCorners(out, n);
    return out;
}
}  // namespace

// On false, `out` is left as it was.
bool deepTextToFe(const std::string& text, Fe& out) {
    if (!deepNumberText(text)) return false;
    Mp v(53);   // rounded once, so the shortest text of a double gives it back
    mpfr_set_str(v.v, text.c_str(), 10, MPFR_RNDN);
    out = mpToFe(v.v);
    return true;
}

std::string deepFeText(Fe v, int digits) {
    Mp x(64);
    feToMp(x.v, v);
    if (mpfr_zero_p(x.v)) return "0";
    char* s = nullptr;
    // The format counts digits after the point, hence one less than the significant digits asked
    // for.
    mpfr_asprintf(&s, "%.*Re", std::max(digits - 1, 0), x.v);
    std::string out(s);
    mpfr_free_str(s);
    return out;
}

// Pixels are square, the step coming from the width alone. Width 4 on 400 by 300 pixels gives a
// step of 0.01 and an origin of (-2, 1.5); rows run downwards, so their step is negative.
DeepView deepCentredView(const std::string& re, const std::string& im, Fe width, int columns, int rows) {
    DeepView v;
    v.re = re;
    v.im = im;
    v.columns = columns;
    v.rows = rows;
    Fe step = columns > 0 ? feMul(width, feFrom(1.0 / columns)) : Fe{};
    Fe halfw = feMul(width, feFrom(0.5));
    Fe halfh = feMul(step, feFrom(rows * 0.5));
    v.origin = cfeFrom(feNeg(halfw), halfh);
    v.colstep = cfeFrom(step, Fe{});
    v.rowstep = cfeFrom(Fe{}, feNeg(step));
    return v;
}

void deepViewGrid(const DeepRegion& r, int columns, int rows, bool quarter, DeepView& v) {
    Corners k = cornersOf(r);
    v.re = r.re;
    v.im = r.im;
    v.columns = columns;
    v.rows = rows;
    v.origin = k.c[0];
    // Quarter mode shrinks both steps but keeps the origin, so the same pixel counts cover only
    // the top left part, a quarter of each side.
    double q = quarter ? 0.25 : 1.0;
    v.colstep = columns > 0 ? cfeScale(cfeSub(k.c[1], k.c[0]), q / columns) : Cfe{};
    v.rowstep = rows > 0 ? cfeScale(cfeSub(k.c[2], k.c[1]), q / rows) : Cfe{};
}

bool deepCentredRegion(const std::string& re, const std::string& im, const std::string& width,
                       int columns, int rows, DeepRegion& out) {
    Fe w;
    if (!deepNumberText(re) || !deepNumberText(im) || !deepTextToFe(width, w) || columns <= 0 || rows <= 0)
        return false;
    // A negative width counts as its absolute value.
    if (w.m < 0) w = feNeg(w);
    out = deepRegionOfShape(DeepShape{re, im, cfeFrom(w, Fe{}), 0, -static_cast<double>(rows) / columns});
    return true;
}

// The right side divided by the top side, as complex numbers, does not depend on the zoom, so
// plain doubles can hold it. An upright 4 by 3 region gives (0, -0.75).
DeepShape deepShapeOf(const DeepRegion& r) {
    Corners k = cornersOf(r);
    DeepShape s{r.re, r.im, cfeSub(k.c[1], k.c[0])};
    Cfe down = cfeDiv(cfeSub(k.c[2], k.c[1]), s.width);
    s.downx = cfeRe(down);
    s.downy = cfeIm(down);
    return s;
}

// Places the corners symmetrically about the centre. With w = 4 and down = (0, -0.75), v is (0,
// -3) and the corners are (-2, 1.5), (2, 1.5) and (2, -1.5).
DeepRegion deepRegionOfShape(const DeepShape& s) {
    const Cfe w = s.width, v = cfeMul(w, cfeFrom(s.downx, s.downy));
    Corners k;
    k.c[0] = cfeScale(cfeAdd(w, v), -0.5);
    k.c[1] = cfeScale(cfeSub(w, v), 0.5);
    k.c[2] = cfeScale(cfeAdd(w, v), 0.5);
    DeepRegion out;
    out.re = s.re;
    out.im = s.im;
    putCorners(out, k);
    return out;
}

DeepRegion deepRegionFromCorners(const double c[6]) {
    // Doubles' sums are exact in 2200 bits.
    Mp x(2200), y(2200), t(2200);
    mpfr_set_d(x.v, c[kDeepRmin], MPFR_RNDN);
    mpfr_add_d(x.v, x.v, c[kDeepRmax], MPFR_RNDN);
    mpfr_div_2ui(x.v, x.v, 1, MPFR_RNDN);
    mpfr_set_d(y.v, c[kDeepImin], MPFR_RNDN);
    mpfr_add_d(y.v, y.v, c[kDeepImax], MPFR_RNDN);
    mpfr_div_2ui(y.v, y.v, 1, MPFR_RNDN);
    int64_t unit = 0;
    bool any = false;
    for (int k = 0; k < 6; k++) {
        // This rounded difference only serves to find the scale; the offsets themselves are
        // computed below. Even indices are real parts, odd ones imaginary.
        double d = c[k] - ((k % 2 == 0) ? mpfr_get_d(x.v, MPFR_RNDN) : mpfr_get_d(y.v, MPFR_RNDN));
        if (d != 0 && std::isfinite(d)) {
            int64_t e = exponentOf(d) - 60;
            unit = any ? std::min(unit, e) : e;
            any = true;
        }
    }
    DeepRegion r;
    r.re = centreText(x.v, any ? unit : -60);
    r.im = centreText(y.v, any ? unit : -60);
    mpfr_set_str(x.v, r.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(y.v, r.im.c_str(), 10, MPFR_RNDN);
    for (int k = 0; k < 6; k++) {
        mpfr_set_d(t.v, c[k], MPFR_RNDN);
        mpfr_sub(t.v, t.v, k % 2 == 0 ? x.v : y.v, MPFR_RNDN);
        r.off[k] = toPart(mpToFe(t.v));
    }
    return r;
}

// Adds in enough bits for the finest offset and rounds once at the end. Corners closer together
// than doubles resolve come out equal.
void deepCorners(const DeepRegion& r, double out[6]) {
    long prec = centrePrecision(r, finestOffset(r));
    Mp x(prec), y(prec), t(prec);
    mpfr_set_str(x.v, r.re.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(y.v, r.im.c_str(), 10, MPFR_RNDN);
    for (int k = 0; k < 6; k++) {
        feToMp(t.v, toFe(r.off[k]));
        mpfr_add(t.v, t.v, k % 2 == 0 ? x.v : y.v, MPFR_RNDN);
        out[k] = mpfr_get_d(t.v, MPFR_RNDN);
    }
}

// Positions may be fractional: (0, 0) is the old top left corner and (columns, rows) the bottom
// right.
DeepRegion deepRegionAtPixels(const DeepRegion& from, int columns, int rows, const double x[3],
                              const double y[3]) {
    DeepView g;
    deepViewGrid(from, columns, rows, false, g);
    Corners k;
    for (int i = 0; i < 3; i++)
        k.c[i] = cfeAdd(g.origin, cfeAdd(cfeScale(g.colstep, x[i]), cfeScale(g.rowstep, y[i])));
    Cfe mid = cfeScale(cfeAdd(k.c[0], k.c[2]), 0.5);
    // The new centre's text has to resolve 60 bits below the shorter side.
    int64_t unit = std::min(feExp(cfeAbs(cfeSub(k.c[1], k.c[0]))), feExp(cfeAbs(cfeSub(k.c[2], k.c[1])))) - 60;
    return recentred(from, mid, k, unit);
}

DeepRegion deepRotated(const DeepRegion& r, int rotation) {
    Corners k = cornersOf(r);
    Cfe g = cfeSub(cfeAdd(k.c[0], k.c[2]), k.c[1]);   // the implied bottom-left corner
    // (imax - gi)(rmax - gr) - (rmin - gr)(imin - gi) < 0: the corners run the other way.
    Cfe a = cfeSub(k.c[0], g), b = cfeSub(k.c[2], g);
    // For an upright region a = (0, 3) and b = (4, 0) give 12, which is positive. A mirrored one
    // gives a negative value, and its rotation is negated.
    Fe turn = feAdd(feMul(cfeImFe(a), cfeReFe(b)), feNeg(feMul(cfeReFe(a), cfeImFe(b))));
    if (turn.m < 0) rotation = -rotation;
    double t = -rotation * 0.01745329;
    Cfe spin = cfeFrom(std::cos(t), std::sin(t));
    Cfe mid = cfeScale(cfeAdd(k.c[0], k.c[2]), 0.5);
    // Only offsets turn, about the diagonal's midpoint, so the centre text stays unchanged and no
    // precision is lost to it.
    for (Cfe& c : k.c) c = cfeAdd(mid, cfeMul(cfeSub(c, mid), spin));
    DeepRegion out = r;
    putCorners(out, k);
    return out;
}

DeepRegion deepRegionOfFigure(const Figure& f) {
    if (const DeepRegion* r = deepRegionOf(f)) return *r;
    // The order is x, y pairs of top left, top right and bottom right, matching the offsets of a
    // region.
    const double c[6] = {f.rmin, f.imax, f.rtl, f.itl, f.rmax, f.imin};
    DeepRegion r = deepRegionFromCorners(c);
    stampDeepRegion(r, f);
    return r;
}

void deepSetFigureRegion(Figure& f, DeepRegion r) {
    double c[6];
    deepCorners(r, c);
    f.rmin = c[kDeepRmin], f.imax = c[kDeepImax], f.rtl = c[kDeepRtl];
    f.itl = c[kDeepItl], f.rmax = c[kDeepRmax], f.imin = c[kDeepImin];
    // Stamped once the figure holds its new corners, and before the region is kept; another order
    // would stamp against the old corners or keep an unstamped region.
    stampDeepRegion(r, f);
    f.deep = keepDeepRegion(r);
}

// Length of the top side, so turning the region does not alter it.
Fe deepWidth(const DeepRegion& r) {
    Corners k = cornersOf(r);
    return cfeAbs(cfeSub(k.c[1], k.c[0]));
}

// Power of two of the finer pixel step against the largest coordinate. Around 1.5 (exponent 1) a
// step of 2^-60 gives -61, which deepSetup compares with its threshold. A zero step gives minus
// infinity, which deepSetup turns down.
double deepRelativeStep(const DeepRegion& r, int columns, int rows) {
    DeepView g;
    deepViewGrid(r, std::max(columns, 1), std::max(rows, 1), false, g);
    auto log2of = [](Fe f) { return f.m == 0 ? -INFINITY : static_cast<double>(f.e) + std::log2(std::fabs(f.m)); };
    double step = std::min(log2of(cfeAbs(g.colstep)), log2of(cfeAbs(g.rowstep)));
    double size = static_cast<double>(std::max(textExponent(r.re), textExponent(r.im)));
    // Offsets count as well, since around a centre of 0 they alone set the size: offsets near
    // 2^-100 with a step of 2^-110 give only about -10.
    for (const DeepPart& p : r.off) size = std::max(size, log2of(toFe(p)));
    return step - size;
}

// Decimal texts of deep regions as numbers with their own exponent, and the pixel grid of
// a view given by centre and width.
#include <mpfr.h>

#include "deep/deep.h"

bool deepTextToFe(const std::string& text, Fe& out) {
    if (!deepNumberText(text)) return false;
    mpfr_t v;
    mpfr_init2(v, 64);
    mpfr_set_str(v, text.c_str(), 10, MPFR_RNDN);
    out = Fe{};
    if (!mpfr_zero_p(v)) {
        long e;
        double m = mpfr_get_d_2exp(&e, v, MPFR_RNDN);
        out = feNorm(m, e);
    }
    mpfr_clear(v);
    return true;
}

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

// MPFR helpers shared by the deep folder (deep-internal): a scoped number, conversions
// to and from the extended-range type, and decimal texts.
#pragma once

#include <mpfr.h>

#include <string>

#include "deep/floatexp.h"

struct Mp {
    mpfr_t v;
    explicit Mp(long prec);
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
};

Fe mpToFe(const mpfr_t x);
void feToMp(mpfr_t out, Fe f);
Cfe mpToCfe(const mpfr_t x, const mpfr_t y);
// Binary exponent of a decimal text's value (very small for zero, 0 for no number).
long textExponent(const std::string& s);
// Decimal text of x with enough digits to resolve 2^unitExp beside it.
std::string centreText(const mpfr_t x, int64_t unitExp);

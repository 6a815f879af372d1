// Numbers for zoom paths that go deeper than a double resolves: decimals of any length for
// centres, and complex values with a decimal exponent of their own for widths and ratios.
#pragma once

#include <complex>
#include <string>

// sign x digits x 10^exp; digits has no leading or trailing zeros and is empty for 0.
struct Decimal {
    int sign = 0;
    std::string digits;
    long exp = 0;
};

// [sign] digits [. digits] [e [sign] digits], nothing else; 0 when the text is not one.
int parseDecimal(const char* text, Decimal& out);
// The double's value to 17 significant digits (which gives it back exactly).
Decimal decimalOf(double v);
// m x 10^e, m to 17 significant digits.
Decimal decimalOf(double m, long e);
double toDouble(const Decimal& d);
// Scientific text, every digit kept: "-1.2345e-7", "0".
std::string decimalText(const Decimal& d);
Decimal add(const Decimal& a, const Decimal& b);
Decimal negated(Decimal d);
// Rounded (half away from zero) to a multiple of 10^e.
Decimal roundedTo(const Decimal& d, long e);
// m x 10^e with 1 <= |m| < 10 (0 and 0 for zero); m is the leading 17 digits.
void split(const Decimal& d, double& m, long& e);

// m x 10^e; |re m| or |im m| in [1, 10) unless m is 0.
struct Scaled {
    std::complex<double> m;
    long e = 0;
};
Scaled scaled(std::complex<double> v);
Scaled scaled(const Decimal& re, const Decimal& im);
Scaled normalised(Scaled s);
Scaled operator*(const Scaled& a, const Scaled& b);
Scaled operator/(const Scaled& a, const Scaled& b);
Scaled operator+(const Scaled& a, const Scaled& b);
Scaled operator-(const Scaled& a, const Scaled& b);
// Natural logarithm (principal branch) and its inverse, for powers of ratios far from 1.
std::complex<double> logOf(const Scaled& s);
Scaled expOf(std::complex<double> l);
// Decimal exponent of the larger part (the e of 10^e it is about), for rounding.
long magnitude(const Scaled& s);

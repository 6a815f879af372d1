// Decimal and scaled arithmetic for zoom paths: only the few operations a path needs.
#include "cli/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxDigits = 20000;  // far beyond any region a plot can resolve
// Bounds a written exponent so that later shifts by digit counts stay well within a long.
constexpr long kMaxExp = 1000000;
constexpr double kLn10 = 2.302585092994045684;

// Brings a value, sign x digits x 10^exp, to its one stored form without leading or trailing
// zeros: "00120" with exp 0 becomes "12" with exp 1. All zeros become the default Decimal.
Decimal tidy(Decimal d) {
    size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) return Decimal{};
    d.digits.erase(0, lead);
    size_t last = d.digits.find_last_not_of('0');
    d.exp += long(d.digits.size() - 1 - last);
    d.digits.erase(last + 1);
    return d;
}

// Magnitude comparison of two digit strings of equal length.
bool lessDigits(const std::string& a, const std::string& b) { return a < b; }

std::string addDigits(const std::string& a, const std::string& b) {
    // One place more than the longer operand holds a last carry: "95" + "7" gives "102". Without a
    // carry a leading zero remains, which callers remove with tidy.
    std::string out(std::max(a.size(), b.size()) + 1, '0');
    int carry = 0;
    for (size_t i = 0; i < out.size(); i++) {
        int s = carry;
        if (i < a.size()) s += a[a.size() - 1 - i] - '0';
        if (i < b.size()) s += b[b.size() - 1 - i] - '0';
        out[out.size() - 1 - i] = char('0' + s % 10);
        carry = s / 10;
    }
    return out;
}

// a - b for a >= b, both the same length.
std::string subDigits(const std::string& a, const std::string& b) {
    std::string out(a.size(), '0');
    int borrow = 0;
    for (size_t i = 0; i < a.size(); i++) {
        // Works from the last digit: for "52" - "17", 2 - 7 is -5, stored as 5 with a borrow, then
        // 5 - 1 - 1 gives 3, so "35".
        int s = (a[a.size() - 1 - i] - '0') - borrow - (b[b.size() - 1 - i] - '0');
        borrow = s < 0;
        out[out.size() - 1 - i] = char('0' + (s + 10) % 10);
    }
    return out;
}

}  // namespace

// Returns 1 only if the whole text is a number; on failure out is zero. "-12.50e3" collects "1250"
// with exp -2 + 3 = 1, and tidy makes it -125 x 10^2.
int parseDecimal(const char* text, Decimal& out) {
    out = Decimal{};
    if (!text) return 0;
    const char* s = text;
    int sign = 1;
    if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
    std::string digits;
    long exp = 0;
    bool any = false;
    for (; *s >= '0' && *s <= '9'; s++, any = true) digits += *s;
    if (*s == '.') {
        for (s++; *s >= '0' && *s <= '9'; s++, any = true) {
            digits += *s;
            exp--;
        }
    }
    if (!any || digits.size() > kMaxDigits) return 0;
    if (*s == 'e' || *s == 'E') {
        char* end = nullptr;
        long e = strtol(s + 1, &end, 10);
        // end == s + 1 means no exponent digits followed the 'e'. An exponent too long for strtol
        // saturates and is caught by the range test.
        if (end == s + 1 || e > kMaxExp || e < -kMaxExp) return 0;
        exp += e;
        s = end;
    }
    if (*s) return 0;
    Decimal d{sign, digits, exp};
    out = tidy(d);
    return 1;
}

Decimal decimalOf(double v) {
    if (!std::isfinite(v) || v == 0) return Decimal{};
    char text[40];
    // 17 significant digits are enough to get the same double back. Infinities and NaN never reach
    // here; they become zero.
    snprintf(text, sizeof text, "%.16e", v);
    Decimal d;
    parseDecimal(text, d);
    return d;
}

Decimal decimalOf(double m, long e) {
    Decimal d = decimalOf(m);
    // Zero keeps its exponent untouched, so it stays in its one stored form.
    if (d.sign) d.exp += e;
    return d;
}

double toDouble(const Decimal& d) {
    if (!d.sign) return 0;
    // 40 digits are ample for a double; those cut off move into the exponent, so 100 digits with
    // exp -90 become 40 with exp -30.
    const size_t keep = std::min<size_t>(d.digits.size(), 40);
    const long exp = d.exp + long(d.digits.size() - keep);
    // Decides far overflow and underflow without strtod: the first case is at least 10^400, the
    // second below 10^-760, both outside double's range.
    if (exp > 400 + long(keep)) return d.sign * HUGE_VAL;
    if (exp < -800) return 0;
    std::string text = (d.sign < 0 ? "-" : "") + d.digits.substr(0, keep) + "e" + std::to_string(exp);
    return strtod(text.c_str(), nullptr);
}

std::string decimalText(const Decimal& d) {
    if (!d.sign) return "0";
    std::string t = d.sign < 0 ? "-" : "";
    t += d.digits[0];
    if (d.digits.size() > 1) t += "." + d.digits.substr(1);
    // The point goes after the first digit, so "125" with exp 2 is written 1.25e4.
    return t + "e" + std::to_string(d.exp + long(d.digits.size()) - 1);
}

Decimal negated(Decimal d) {
    d.sign = -d.sign;
    return d;
}

Decimal add(const Decimal& a, const Decimal& b) {
    if (!a.sign) return b;
    if (!b.sign) return a;
    // Aligning numbers this far apart would take more digits than any region keeps: the
    // smaller one is below every resolution and is dropped.
    if (std::labs(a.exp - b.exp) > long(kMaxDigits) * 4) {
        // Compares the positions of the leading digits, because exp alone would misjudge a long
        // digit string.
        const long topA = a.exp + long(a.digits.size()), topB = b.exp + long(b.digits.size());
        return topA >= topB ? a : b;
    }
    // Pads both to the smaller exponent and then to equal length: 12e3 + 5e1 becomes "1200" +
    // "0005" = "1205" with exp 1. The digit comparison and subtraction need that equal length.
    const long e = std::min(a.exp, b.exp);
    std::string x = a.digits + std::string(size_t(a.exp - e), '0');
    std::string y = b.digits + std::string(size_t(b.exp - e), '0');
    const size_t n = std::max(x.size(), y.size());
    x.insert(0, n - x.size(), '0');
    y.insert(0, n - y.size(), '0');
    Decimal r;
    r.exp = e;
    if (a.sign == b.sign) {
        r.sign = a.sign;
        r.digits = addDigits(x, y);
    } else if (lessDigits(x, y)) {
        r.sign = b.sign;
        r.digits = subDigits(y, x);
    } else {
        // Equal magnitudes of opposite sign also come here; the all-zero difference becomes plain
        // zero in tidy.
        r.sign = a.sign;
        r.digits = subDigits(x, y);
    }
    return tidy(r);
}

// Rounds to a multiple of 10^e, halves away from zero: 1.267 with e = -1 keeps "12", sees 6 and
// gives 1.3. When keep is 0 the first digit alone decides between zero and one unit; below 0 the
// value is under a tenth of a unit.
Decimal roundedTo(const Decimal& d, long e) {
    if (!d.sign || d.exp >= e) return d;
    const long keep = long(d.digits.size()) - (e - d.exp);
    if (keep < 0) return Decimal{};
    std::string head = d.digits.substr(0, size_t(keep));
    if (d.digits[size_t(keep)] >= '5') head = addDigits(head, "1");
    return tidy(Decimal{d.sign, head, e});
}

void split(const Decimal& d, double& m, long& e) {
    if (!d.sign) {
        m = 0;
        e = 0;
        return;
    }
    // Digits past the 17th are cut, as a double cannot hold them.
    std::string t = d.digits.substr(0, 1) + "." + d.digits.substr(1, 16);
    m = d.sign * strtod(t.c_str(), nullptr);
    e = d.exp + long(d.digits.size()) - 1;
}

// Scales so that the larger of the two parts lies from 1 up to 10, moving the power of ten into e.
// Zero and non-finite values become zero.
Scaled normalised(Scaled s) {
    const double a = std::max(std::fabs(s.m.real()), std::fabs(s.m.imag()));
    if (a == 0 || !std::isfinite(a)) return Scaled{{0, 0}, 0};
    long k = long(std::floor(std::log10(a)));
    std::complex<double> m = s.m / std::pow(10.0, double(k));
    const double b = std::max(std::fabs(m.real()), std::fabs(m.imag()));
    // log10 and pow round, so near a power of ten k can be one off; a single step corrects it.
    if (b >= 10) {
        m /= 10;
        k++;
    } else if (b < 1) {
        m *= 10;
        k--;
    }
    return Scaled{m, s.e + k};
}

Scaled scaled(std::complex<double> v) { return normalised(Scaled{v, 0}); }

Scaled scaled(const Decimal& re, const Decimal& im) {
    double mr = 0, mi = 0;
    long er = 0, ei = 0;
    split(re, mr, er);
    split(im, mi, ei);
    // A zero part has exponent 0 from split, which would win the maximum against a tiny partner:
    // 3e-400 would be multiplied by 10^-400 and vanish. It takes the partner's exponent instead.
    if (!re.sign) er = ei;
    if (!im.sign) ei = er;
    const long e = std::max(er, ei);
    return normalised(Scaled{{mr * std::pow(10.0, double(er - e)), mi * std::pow(10.0, double(ei - e))}, e});
}

Scaled operator*(const Scaled& a, const Scaled& b) { return normalised(Scaled{a.m * b.m, a.e + b.e}); }

Scaled operator/(const Scaled& a, const Scaled& b) {
    // Dividing by zero yields a default Scaled instead of infinities or NaN.
    if (b.m == std::complex<double>(0, 0)) return Scaled{};
    return normalised(Scaled{a.m / b.m, a.e - b.e});
}

Scaled operator+(const Scaled& a, const Scaled& b) {
    if (a.m == std::complex<double>(0, 0)) return b;
    if (b.m == std::complex<double>(0, 0)) return a;
    // More than 40 powers of ten apart, the smaller term cannot change the larger part in double
    // precision, so it is dropped.
    if (a.e - b.e > 40) return a;
    if (b.e - a.e > 40) return b;
    return normalised(Scaled{a.m + b.m * std::pow(10.0, double(b.e - a.e)), a.e});
}

Scaled operator-(const Scaled& a, const Scaled& b) { return a + Scaled{-b.m, b.e}; }

// The imaginary part is the principal angle, so full turns are not kept.
std::complex<double> logOf(const Scaled& s) {
    return {std::log(std::abs(s.m)) + double(s.e) * kLn10, std::arg(s.m)};
}

Scaled expOf(std::complex<double> l) {
    // Takes whole powers of ten out first, so exp sees only a rest below ln 10 and cannot
    // overflow: a real part of 1000 gives k = 434 and about 1.97e434.
    const double k = std::floor(l.real() / kLn10);
    const double rest = l.real() - k * kLn10;
    return normalised(Scaled{std::polar(std::exp(rest), l.imag()), long(k)});
}

long magnitude(const Scaled& s) { return s.e; }

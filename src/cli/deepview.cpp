// korvo-render's view on the command line: --center RE IM --width W re-centres the figure
// with every digit of the texts kept (a deep region past the reach of doubles), --iterations N
// sets its iteration limit (up to 2147483647, beyond the record's 16-bit field), and
// --bla-tolerance E how loosely deep plots may skip linear stretches.
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "cli/render.h"
#include "deep/deep.h"
#include "figure/figure.h"

namespace {

// Decimal texts become numbers of MPFR's exponent range (about 10^+-323228496); beyond it
// they would silently turn into 0 or infinity. A value's size is 0 or from kSmallest to
// kLargest; a width is above 0.
constexpr long double kReach = 323228496;
const char* const kSmallest = "1e-323228496";
const char* const kLargest = "1e323228496";

// The decimal exponent of a decimal text's first non-zero digit, read from the digits and the
// e part without converting the number; false when every digit is 0.
bool decimalExponent(const char* t, long double& exponent) {
    if (*t == '+' || *t == '-') t++;
    const size_t whole = strspn(t, "0123456789");
    const char* fraction = t[whole] == '.' ? t + whole + 1 : t + whole;
    const size_t fractionDigits = strspn(fraction, "0123456789");
    const size_t lead = strspn(t, "0");
    if (lead < whole) {
        exponent = static_cast<long double>(whole - 1 - lead);
    } else {
        const size_t zeros = strspn(fraction, "0");
        if (zeros >= fractionDigits) return false;
        exponent = -static_cast<long double>(zeros + 1);
    }
    const char* e = fraction + fractionDigits;
    if (*e == 'e' || *e == 'E') exponent += strtold(e + 1, nullptr);
    return true;
}

bool withinReach(const char* text, bool width) {
    long double exponent = 0;
    if (!decimalExponent(text, exponent)) return !width;
    if (exponent < -kReach - 1 || exponent > kReach) return false;
    Fe v, smallest, largest;
    deepTextToFe(text, v);
    deepTextToFe(kSmallest, smallest);
    deepTextToFe(kLargest, largest);
    const Fe size{std::fabs(v.m), v.e};
    return v.m != 0 && !(width && v.m < 0) && !feLess(size, smallest) && !feLess(largest, size);
}
constexpr long long kMostIterations = 2147483647;   // the figure keeps a 32-bit count
}

int parseViewArgument(int argc, char** argv, int i, RenderOptions& opt, const char*& error) {
    const char* a = argv[i];
    auto texts = [&](int n, const char* message) {
        if (i + n >= argc) return error = message, false;
        for (int k = 1; k <= n; k++)
            if (!deepNumberText(argv[i + k])) return error = message, false;
        return true;
    };
    if (strcmp(a, "--center") == 0) {
        const char* message = "--center takes two decimal numbers, RE IM, each 0 or of a size from 1e-323228496 to 1e323228496";
        if (!texts(2, message) || !withinReach(argv[i + 1], false) || !withinReach(argv[i + 2], false))
            return error = message, -1;
        opt.centre[0] = argv[i + 1];
        opt.centre[1] = argv[i + 2];
        return 3;
    }
    if (strcmp(a, "--width") == 0) {
        const char* message = "--width takes a decimal number from 1e-323228496 to 1e323228496";
        if (!texts(1, message) || !withinReach(argv[i + 1], true)) return error = message, -1;
        opt.width = argv[i + 1];
        return 2;
    }
    if (strcmp(a, "--bla-tolerance") == 0) {
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        char* end = nullptr;
        const double e = strtod(v, &end);
        if (!deepNumberText(v) || *end || !(e > 0 && e <= 0.5)) {
            error = "--bla-tolerance takes a number above 0 and at most 0.5";
            return -1;
        }
        opt.blaTolerance = e;
        return 2;
    }
    if (strcmp(a, "--iterations") == 0) {
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        long long n = 0;
        bool ok = *v != 0 && strlen(v) <= 10;
        for (const char* c = v; ok && *c; c++) ok = *c >= '0' && *c <= '9', n = n * 10 + (*c - '0');
        if (!ok || n < 1 || n > kMostIterations) {
            error = "--iterations takes 1 to 2147483647";
            return -1;
        }
        opt.iterations = static_cast<int>(n);
        return 2;
    }
    return 0;
}

void applyView(const RenderOptions& opt) {
    if (opt.iterations > 0) fig.iterations = opt.iterations;
    if (opt.centre[0]) {
        DeepRegion r;
        // Corners centre -/+ W/2 across and centre +/- W * isteps / rsteps / 2 down: the
        // figure's double mapping then samples pixel (x, y) at rmin + x W / rsteps,
        // imax - y W / rsteps.
        if (deepCentredRegion(opt.centre[0], opt.centre[1], opt.width, fig.rsteps, fig.isteps, r)) {
            deepSetFigureRegion(fig, r);
            fig.rotation = 0;
        }
    }
    if (opt.iterations > 0 || opt.centre[0]) store(workset.records[figurenumber >= 0 && figurenumber < 4 ? figurenumber : 0]);
}

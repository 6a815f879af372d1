// korvo-render's view on the command line: --center RE IM --width W re-centres the figure
// with every digit of the texts kept (a deep region past the reach of doubles), --iterations N
// sets its iteration limit (up to 2147483647, beyond the record's 16-bit field), and
// --bla-tolerance E how loosely deep plots may skip linear stretches.
#include <cstdlib>
#include <cstring>

#include "cli/render.h"
#include "deep/deep.h"
#include "figure/figure.h"

namespace {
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
        if (!texts(2, "--center takes two decimal numbers, RE IM")) return -1;
        opt.centre[0] = argv[i + 1];
        opt.centre[1] = argv[i + 2];
        return 3;
    }
    if (strcmp(a, "--width") == 0) {
        Fe w;
        if (!texts(1, "--width takes a decimal number above 0") || !deepTextToFe(argv[i + 1], w) || !(w.m > 0)) {
            error = "--width takes a decimal number above 0";
            return -1;
        }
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

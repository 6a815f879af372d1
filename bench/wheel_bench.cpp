// A dive with the mouse wheel in the window program, on the headless backend: Shift notches
// (8x each) from the start-up view to a width of about 1e-60 about a point beside a minibrot,
// each plotted at 800 x 600, then ten steps back with Ctrl+Z. Prints the time of every plot
// and of the whole dive. Arguments: [iterations (default 3000)] [threads (0: all cores)].
#include <mpfr.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "deep/deep.h"
#include "deep_views.h"
#include "figure/figure.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "shell/zoom.h"
#include "surfaces/surfaces.h"

namespace {

// Drives the window program by messages, as a user's wheel and keys would, and times what follows.
// For each notch main takes the region of the current figure, finds the pixel where the target
// point now lies, posts a wheel message there and drains the queue. Posting only queues a message,
// so the drain has to lie inside the timed stretch. The global figure and picture carry the state
// from one notch to the next.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The picture position of a point (decimal texts) in the figure area of a region not turned.
void pixelOf(const DeepRegion& r, const char* re, const char* im, int x0, int x1, int y0, int y1, double& px,
             double& py) {
    mpfr_t a, b;
    // The point and the centre agree in more and more digits as the dive goes on, so they are
    // subtracted at 4000 bits, about 1204 decimal digits. Only the small difference is cut down to
    // a double with an exponent.
    mpfr_inits2(4000, a, b, static_cast<mpfr_ptr>(nullptr));
    auto offset = [&](const char* text, const std::string& centre) {
        mpfr_set_str(a, text, 10, MPFR_RNDN);
        mpfr_set_str(b, centre.c_str(), 10, MPFR_RNDN);
        mpfr_sub(a, a, b, MPFR_RNDN);
        long e;
        const double m = mpfr_get_d_2exp(&e, a, MPFR_RNDN);
        return feNorm(m, e);
    };
    const Fe ox = offset(re, r.re), oy = offset(im, r.im);
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    auto part = [](const DeepPart& p) { return p.m == 0 ? Fe{} : Fe{p.m, p.e}; };
    auto ratio = [](Fe n, Fe d) { return feToDouble(feDiv(n, d)); };
    // The offsets are all measured from the region's centre. A point 0.25 widths right of it, with
    // rmin at -0.5, lies at 0.75 of the way: pixel 600 between 0 and 800. Only this ratio becomes
    // a plain double.
    px = x0 + (x1 - x0) * ratio(feAdd(ox, feNeg(part(r.off[kDeepRmin]))),
                                feAdd(part(r.off[kDeepRtl]), feNeg(part(r.off[kDeepRmin]))));
    // Measured down from imax, because rows grow downwards while the imaginary part grows upwards.
    py = y0 + (y1 - y0) * ratio(feAdd(part(r.off[kDeepImax]), feNeg(oy)),
                                feAdd(part(r.off[kDeepImax]), feNeg(part(r.off[kDeepImin]))));
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    char dir[] = "/tmp/korvo-wheel-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // Set before the shell starts, so that whatever it finds through these variables lies in the
    // temporary directory.
    setenv("HOME", dir, 1);
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (std::string(dir) + "/state").c_str(), 1);
    if (chdir(dir) != 0) return 1;
    headlessReset();
    headless().repaintReads = false;
    setPlotThreads(threads);
    if (!shellStart("", kShowNormal)) return 1;
    postMessage({kMainWindow, kMsgCommand, kCmdSize800, 0});
    headlessDrain();
    fig.iterations = iterations;

    int x0, x1, y0, y1;
    const auto dive = std::chrono::steady_clock::now();
    int notches = 0;
    double slowest = 0;
    for (;;) {
        const DeepRegion here = deepRegionOfFigure(fig);
        const Fe width = deepWidth(here);
        // The decimal logarithm of the width, with 0.30103 for log10(2): a mantissa of 1 goes on
        // at exponent -199 (-59.9) and stops at -200 (-60.2).
        if ((static_cast<double>(width.e) + std::log2(width.m)) * 0.30103 < -60) break;
        if (!figureRegion(x0, x1, y0, y1)) return 1;
        double px, py;
        // Worked out anew for each notch: the wheel takes whole pixels, and the rounding would
        // otherwise build up until the point left the picture.
        pixelOf(here, kMini60Re, kMini60Im, x0, x1, y0, y1, px, py);
        const auto plot = std::chrono::steady_clock::now();
        postMessage(wheelMessage(kMainWindow, static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)), 1,
                                 kModShift));
        headlessDrain();
        const double t = seconds(plot);
        slowest = std::max(slowest, t);
        // Counts the different palette values in the picture; a count of 1 gives away a notch that
        // ended in a single flat colour.
        bool seen[256] = {};
        int colours = 0;
        for (size_t i = 0; i < static_cast<size_t>(picwidth) * picheight; i++)
            if (!seen[picbits[i]]) seen[picbits[i]] = true, colours++;
        std::printf("notch %2d  width %-10s %.3f s  %3d colours\n", ++notches,
                    deepFeText(deepWidth(deepRegionOfFigure(fig)), 3).c_str(), t, colours);
    }
    const double total = seconds(dive);
    const auto back = std::chrono::steady_clock::now();
    // All ten steps are queued before one drain, so the time printed covers them together.
    for (int i = 0; i < 10; i++) postMessage({kMainWindow, kMsgKeyDown, 'Z', kModCtrl});
    headlessDrain();
    std::printf("dive: %d notches, %.1f s in all, slowest plot %.3f s; ten steps back %.1f s; status \"%s\"\n",
                notches, total, slowest, seconds(back), headless().status.c_str());
    // The drain lets the closing of the window finish before its directory is deleted.
    destroyMainWindow();
    headlessDrain();
    std::filesystem::remove_all(dir);
    return 0;
}

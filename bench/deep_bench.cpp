// Deep views: frame times of 1024x768 pictures beside minibrots at 1e-100 (100 000 iterations)
// and 1e-1000 (1 000 000 iterations) on all cores, the reference orbit's share, approximation
// against plain perturbation, perturbation against every step in MPFR, and the memory of the
// orbits and tables. Options: --threads N, --quick (skips the slow comparisons).
#include <mpfr.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "deep/deep.h"
#include "deep_views.h"

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The two times are kept apart because preparing the plan runs in the calling thread while the
// pixels are shared among a pool. The sum folds the counts of the picture in row order, so two
// runs with equal counts print the same sum whatever the number of threads.
struct Frame {
    double prepare = 0, pixels = 0;
    long long steps = 0;   // iterations over all pixels
    long inside = 0;
    unsigned long long sum = 1469598103934665603ull;
    DeepPlanInfo info;
};

// The width arrives as text and goes straight to an Fe, because 1e-1000 is far below the smallest
// double and would turn into zero on the way. The centre stays decimal text for the same reason: a
// double keeps only about 16 digits.
DeepView viewOf(const char* re, const char* im, const char* width, int cols, int rows, int64_t iterations) {
    Fe w;
    deepTextToFe(width, w);
    DeepView v = deepCentredView(re, im, w, cols, rows);
    v.iterations = iterations;
    v.test.bailout = 16;
    return v;
}

// Prepares the plan once, then lets the threads share it and fill one array of counts. The totals
// are taken afterwards in one thread, so neither they nor the allocation of the array falls into
// either time.
Frame frame(const DeepView& v, const DeepOptions& opt, int threads) {
    Frame f;
    auto t0 = Clock::now();
    DeepPlanPtr plan = deepPrepare(v, opt, {});
    f.prepare = since(t0);
    f.info = deepInfo(*plan);
    std::vector<int64_t> counts(static_cast<size_t>(v.columns) * v.rows);
    // Hands out the rows. A thread that draws a number at or past the last row stops, so with 768
    // rows and 4 threads the counter ends at 772.
    std::atomic<int> next{0};
    auto t1 = Clock::now();
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; k++)
        pool.emplace_back([&] {
            // A row number is drawn by one thread only, so the threads write to separate elements
            // of counts and need no lock. Drawing rows one at a time also evens out the load when
            // some rows cost far more than others.
            for (int row; (row = next++) < v.rows;)
                for (int col = 0; col < v.columns; col++)
                    counts[static_cast<size_t>(row) * v.columns + col] = deepPixel(*plan, col, row).count;
        });
    // The counts may be read only after the join. The pixel time therefore includes starting and
    // ending the threads.
    for (auto& t : pool) t.join();
    f.pixels = since(t1);
    for (int64_t c : counts) {
        // An escaping pixel's last step is counted too: at a limit of 3000, a count of 10 adds 11
        // steps, while a pixel that reaches the limit adds 3000.
        f.steps += c < v.iterations ? c + 1 : c;
        f.inside += c >= v.iterations;
        f.sum = (f.sum ^ static_cast<unsigned long long>(c)) * 1099511628211ull;
    }
    return f;
}

void print(const char* name, const DeepView& v, const Frame& f) {
    // Equal lengths are counted once, different ones are added: 1000 and 1000 give 1000 values,
    // 1000 and 400 give 1400. The bytes are divided by this number, and a total of zero prints 0.0
    // instead of dividing.
    const int64_t values = f.info.primaryLength + (f.info.criticalLength != f.info.primaryLength ? f.info.criticalLength : 0);
    std::printf("%-34s %4dx%-4d %9lld it  prec %5ld  %s  reference+tables %7.3f s  pixels %8.3f s  total %8.3f s"
                "  %6.2f G it/s  inside %5.1f%%  %6.1f B/orbit value  sum %016llx\n",
                name, v.columns, v.rows, static_cast<long long>(v.iterations), f.info.precision,
                f.info.scaled ? "scaled" : "double", f.prepare, f.pixels, f.prepare + f.pixels,
                f.steps / (f.prepare + f.pixels) / 1e9, 100.0 * f.inside / (double(v.columns) * v.rows),
                values ? double(f.info.bytes) / double(values) : 0.0, f.sum);
    std::fflush(stdout);
}

// Every step in MPFR at the plan's precision, one thread: seconds for the picture.
double bruteSeconds(const DeepView& v) {
    // The working precision is 64 bits above what deepPrecision gives for the view.
    const long prec = deepPrecision(v) + 64;
    mpfr_t cx, cy, zx, zy, s, t;
    // The list of variables ends at a null pointer, which must have the type mpfr_ptr because the
    // function takes variable arguments. The clearing call below needs the same ending.
    mpfr_inits2(prec, cx, cy, zx, zy, s, t, static_cast<mpfr_ptr>(nullptr));
    auto t0 = Clock::now();
    for (int row = 0; row < v.rows; row++)
        for (int col = 0; col < v.columns; col++) {
            mpfr_set_str(cx, v.re.c_str(), 10, MPFR_RNDN);
            mpfr_set_str(cy, v.im.c_str(), 10, MPFR_RNDN);
            // Builds c as centre + origin + col * colstep + row * rowstep. The product is formed
            // in double and then shifted by the binary exponent, so a step too small for a double
            // still reaches cx and cy in full scale.
            for (auto [c, k] : {std::pair{v.origin, 1.0}, std::pair{v.colstep, double(col)}, std::pair{v.rowstep, double(row)}}) {
                mpfr_set_d(t, c.x * k, MPFR_RNDN);
                mpfr_mul_2si(t, t, static_cast<long>(c.e), MPFR_RNDN);
                mpfr_add(cx, cx, t, MPFR_RNDN);
                mpfr_set_d(t, c.y * k, MPFR_RNDN);
                mpfr_mul_2si(t, t, static_cast<long>(c.e), MPFR_RNDN);
                mpfr_add(cy, cy, t, MPFR_RNDN);
            }
            mpfr_set_zero(zx, 1);
            mpfr_set_zero(zy, 1);
            for (int64_t n = 0; n < v.iterations; n++) {
                // The real part x*x - y*y is computed as (x + y)(x - y), which takes one
                // multiplication. Both factors must be formed before zy is overwritten, and zy
                // before zx, since the new zy still needs the old zx.
                mpfr_add(s, zx, zy, MPFR_RNDN);
                mpfr_sub(t, zx, zy, MPFR_RNDN);
                mpfr_mul(zy, zx, zy, MPFR_RNDN);
                mpfr_mul_2ui(zy, zy, 1, MPFR_RNDN);
                mpfr_add(zy, zy, cy, MPFR_RNDN);
                mpfr_mul(zx, s, t, MPFR_RNDN);
                mpfr_add(zx, zx, cx, MPFR_RNDN);
                // Doubles are enough for the escape test, which compares the squared modulus: a
                // bailout of 16 means a modulus of 4.
                double x = mpfr_get_d(zx, MPFR_RNDN), y = mpfr_get_d(zy, MPFR_RNDN);
                if (x * x + y * y > v.test.bailout) break;
            }
        }
    double secs = since(t0);
    mpfr_clears(cx, cy, zx, zy, s, t, static_cast<mpfr_ptr>(nullptr));
    return secs;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    bool quick = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }
    // The hardware count may be reported as 0, and atoi gives 0 for text that is no number;
    // without a thread no pixel would be computed.
    if (threads < 1) threads = 1;
    std::printf("deep_bench on %d threads\n", threads);

    const DeepOptions bla;
    DeepOptions plain;
    plain.bla = false;

    DeepView v100 = viewOf(kMini100Re, kMini100Im, "1e-100", 1024, 768, 100000);
    print("1e-100 minibrot, approximation", v100, frame(v100, bla, threads));
    DeepView v1000 = viewOf(kMini1000Re, kMini1000Im, "1e-1000", 1024, 768, 1000000);
    print("1e-1000 minibrot, approximation", v1000, frame(v1000, bla, threads));
    if (quick) return 0;

    // A 5 000 000-step reference (inside the main cardioid, where it never escapes): the orbit
    // and tables it keeps, and the process's peak.
    DeepView long1000 = viewOf("-0.1", "0.1", "1e-1000", 64, 48, 5000000);
    auto t5 = Clock::now();
    DeepPlanPtr longPlan = deepPrepare(long1000, bla, {});
    const DeepPlanInfo li = deepInfo(*longPlan);
    // The peak covers the process since its start, so the two large frames above count towards it
    // as well as this reference.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("5000000-step reference, 1e-1000 wide: %lld values, %.1f MB of orbit and tables (%.1f B a value), "
                "%.2f s, peak resident %.1f MB\n", static_cast<long long>(li.primaryLength), li.bytes / 1e6,
                double(li.bytes) / double(li.primaryLength), since(t5), ru.ru_maxrss / 1024.0);
    // Gives the long orbit and its tables back before the next timings.
    longPlan.reset();

    // Approximation against plain perturbation at 1e-1000, on a small picture of the same view.
    DeepView s1000 = viewOf(kMini1000Re, kMini1000Im, "1e-1000", 64, 48, 1000000);
    Frame fb = frame(s1000, bla, threads), fp = frame(s1000, plain, threads);
    print("1e-1000 64x48, approximation", s1000, fb);
    print("1e-1000 64x48, plain perturbation", s1000, fp);
    std::printf("  approximation / plain, pixels: %.1fx faster; with the reference: %.1fx\n",
                fp.pixels / fb.pixels, (fp.prepare + fp.pixels) / (fb.prepare + fb.pixels));

    // Perturbation against every step in MPFR at 1e-60: per step on one thread each, and the
    // whole 1024x768 frame on all threads against MPFR's on one thread, scaled from 32x24.
    DeepView v60 = viewOf(kMini60Re, kMini60Im, "1e-60", 1024, 768, 3000);
    Frame f60 = frame(v60, bla, threads);
    print("1e-60 minibrot, approximation", v60, f60);
    DeepView s60 = viewOf(kMini60Re, kMini60Im, "1e-60", 32, 24, 3000);
    // One thread each, to match bruteSeconds, which runs in the calling thread.
    Frame p60 = frame(s60, bla, 1), q60 = frame(s60, plain, 1);
    print("1e-60 32x24, approximation, 1 thread", s60, p60);
    print("1e-60 32x24, plain perturbation", s60, q60);
    double brute = bruteSeconds(s60);
    std::printf("  MPFR every step: %.3f s; one thread each: perturbation %.0fx faster (approximation %.0fx),"
                " reference included\n", brute, brute / (q60.prepare + q60.pixels), brute / (p60.prepare + p60.pixels));
    // The scale is 786432 / 768 = 1024 pixels for one. It takes the small picture, which shows the
    // same view, to cost as much per pixel as the large one. The last figure also assumes that
    // MPFR would spread over the threads without loss: 2 s measured become 2048 s on one thread
    // and 256 s on 8.
    const double scale = (1024.0 * 768) / (32.0 * 24);
    std::printf("  1024x768: MPFR on one thread %.0f s (scaled), the deep frame on %d threads %.3f s: %.0fx;"
                " MPFR on %d threads %.1f s: %.0fx\n", brute * scale, threads, f60.prepare + f60.pixels,
                brute * scale / (f60.prepare + f60.pixels), threads, brute * scale / threads,
                brute * scale / threads / (f60.prepare + f60.pixels));
    return 0;
}

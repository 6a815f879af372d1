// Frame times and iteration rates of the z^2+c kernels (scalar, SSE2, AVX2) on one thread
// and on all threads, for three 1024x768 views; also checks that every kind and thread
// count gives the same results.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel.h"
#include "engine/threadpool.h"

namespace {

struct View {
    const char* name;
    double rmin, rmax, imin, imax;
    int iterations;
};

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kBailout = 16;   // zlimit 4 with the Abs(Z) test
// Must divide kHeight, or the rows left over would belong to no job; 768 / 4 gives 192 jobs.
constexpr int kRowsPerJob = 4;

struct Frame {
    double seconds = 0;
    long long steps = 0;        // loop steps run over all pixels
    unsigned long long sum = 0; // checksum of the results
};

// Chains bytes into h one at a time. The result depends on their order, and passing an earlier
// result as h continues the same checksum.
unsigned long long mix(unsigned long long h, const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// One frame: jobs of kRowsPerJob rows on the pool, each mapped and run as one batch.
Frame frame(const View& v, int kind, ThreadPool& pool) {
    // For the full view both steps are 0.00341796875 (3.5 / 1024 and 2.625 / 768), so the pixels
    // are square.
    const double delxr = (v.rmax - v.rmin) / kWidth, delyi = (v.imax - v.imin) / kHeight;
    const int jobs = kHeight / kRowsPerJob;
    // One slot for each job, written only by the thread that runs it, so the jobs share no totals
    // and need no lock.
    std::vector<long long> steps(jobs);
    std::vector<unsigned long long> sums(jobs);
    auto job = [&](int j) {
        // The buffers stay with the thread across jobs and frames, so memory is allocated on a
        // thread's first job and reused later. Taking the best frame keeps that first cost out of
        // the result.
        thread_local std::vector<KernelPixel> px;
        thread_local std::vector<KernelResult> res;
        thread_local KernelStream stream;
        px.resize(kRowsPerJob * kWidth);
        res.resize(px.size());
        int k = 0;
        for (int row = j * kRowsPerJob; row < (j + 1) * kRowsPerJob; row++)
            for (int col = 0; col < kWidth; col++) {
                // The pixel mapping of an unrotated region (the row terms are exact zeros).
                double re = v.rmin + col * delxr + row * 0.0;
                // Row 0 is the top of the picture: the imaginary part falls from imax as rows go
                // down.
                double im = v.imax - (col * 0.0 + row * delyi);
                px[k++] = {0.0, 0.0, re, im};
            }
        runKernel(kind, px.data(), res.data(), k, v.iterations, kBailout, &stream);
        long long s = 0;
        unsigned long long h = 1469598103934665603ull;
        for (const KernelResult& r : res) {
            // A pixel that escapes with count c has run c + 1 steps; one that does not is counted
            // at the limit. With a limit of 1000, a count of 4 adds 5.
            s += r.count < v.iterations ? r.count + 1 : v.iterations;
            // Hashes the result from its first byte to the end of fpflags. Whatever follows that
            // field, padding included, is left out, so it cannot make equal results look
            // different.
            h = mix(h, &r, offsetof(KernelResult, fpflags) + sizeof(int));
        }
        steps[j] = s;
        sums[j] = h;
    };
    Frame f;
    auto t0 = std::chrono::steady_clock::now();
    // The pool must have finished the jobs when this returns, since the slots are read straight
    // after and job refers to locals of this function.
    pool.run(jobs, job);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.sum = 1469598103934665603ull;
    for (int j = 0; j < jobs; j++) {
        f.steps += steps[j];
        // Combined in job order after the run, so the total is the same whichever thread took
        // which job.
        f.sum = mix(f.sum, &sums[j], sizeof sums[j]);
    }
    return f;
}

// Best of several frames (at least `minFrames`, and at least `minSeconds` in all).
Frame measure(const View& v, int kind, ThreadPool& pool, int minFrames, double minSeconds) {
    Frame best;
    double total = 0;
    // Goes on until both minimums are met. The total covers the slow frames too, not just the best
    // one.
    for (int i = 0; i < minFrames || total < minSeconds; i++) {
        Frame f = frame(v, kind, pool);
        total += f.seconds;
        if (i == 0 || f.seconds < best.seconds) best = f;
        // Ends the loop after 51 frames even if minSeconds is not reached: frames of 1 ms stop at
        // about 0.05 s instead of 1 s.
        if (i >= 50) break;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = ThreadPool::hardwareThreads();
    double minSeconds = 1.0;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--quick"))
            minSeconds = 0.2;
        else {
            std::fprintf(stderr, "usage: kernel_bench [--threads N] [--quick]\n");
            return 1;
        }
    }
    if (threads < 1) threads = 1;
    const View views[] = {
        {"full view, 1000", -2.5, 1.0, -1.3125, 1.3125, 1000},
        {"full view, 10000", -2.5, 1.0, -1.3125, 1.3125, 10000},
        {"zoom 1e-4, 1000", -0.743643887037151 - 0.5e-4, -0.743643887037151 + 0.5e-4,
         0.13182590420533 - 0.375e-4, 0.13182590420533 + 0.375e-4, 1000},
    };
    // Both pools live through the whole run, so starting their threads is not part of a frame's
    // time.
    ThreadPool one(1), all(threads);
    std::printf("1024x768, bailout 16, jobs of %d rows; %d threads\n", kRowsPerJob, threads);
    std::printf("%-18s %-7s %7s %11s %9s %9s %8s\n", "view", "kernel", "threads", "ms/frame",
                "G it/s", "x scalar", "effic.");
    int failures = 0;
    for (const View& v : views) {
        double scalar1 = 0;
        unsigned long long ref = 0;
        long long steps = 0;
        // The scalar kind must come first: its one-thread frame supplies the checksum, time and
        // step count that the other measurements of this view are held against.
        for (int kind = kKernelScalar; kind < kKernelKinds; kind++) {
            if (!kernelSupported(kind)) continue;
            Frame f1 = measure(v, kind, one, 2, minSeconds);
            Frame fn = measure(v, kind, all, 3, minSeconds);
            if (kind == kKernelScalar) {
                scalar1 = f1.seconds;
                ref = f1.sum;
                steps = f1.steps;
            }
            for (const Frame* f : {&f1, &fn}) {
                if (f->sum != ref) failures++;
                bool single = f == &f1;
                // One-thread time over the thread time summed across threads: 40 ms alone and 6 ms
                // on 8 threads give 40 / 48, or 0.83.
                double eff = single ? 1.0 : f1.seconds / (fn.seconds * threads);
                // The "x scalar" column compares with the scalar kernel on one thread, so in the
                // rows for more threads it combines the gain from vectors with that from threads.
                std::printf("%-18s %-7s %7d %11.2f %9.3f %9.2f %8.2f%s\n", v.name,
                            kernelName(kind), single ? 1 : threads, f->seconds * 1e3,
                            f->steps / f->seconds * 1e-9, scalar1 / f->seconds, eff,
                            f->sum != ref ? "  RESULTS DIFFER" : "");
            }
        }
        std::printf("%-18s %lld loop steps per frame\n", v.name, steps);
    }
    if (failures) std::printf("%d measurements differ from the scalar results\n", failures);
    // Differing results exit with 2, apart from the 1 of a usage error.
    return failures ? 2 : 0;
}

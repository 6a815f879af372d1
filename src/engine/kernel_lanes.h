// Lane engine shared by the vector kernels. Each kernel file includes it once and compiles
// it for its own instruction set; the unnamed namespace keeps the copies apart, so no code
// built for a wider unit is ever linked into a narrower one.
#pragma once

#include <immintrin.h>

#include <climits>
#include <vector>

#include "engine/kernel.h"
#include "figure/fpsig.h"

namespace {

// MXCSR status bits of the three exceptions a pixel can lose its colour to.
constexpr unsigned kCsrDivide = 0x04, kCsrOverflow = 0x08, kCsrUnderflow = 0x10;
constexpr unsigned kCsrFaults = kCsrDivide | kCsrOverflow | kCsrUnderflow;

// The compiler may move arithmetic across a plain read or write of the status register, so
// both are volatile asm, and settle() pins the values a check is about: they are computed
// before it, and whatever is computed from them comes after it.
inline unsigned csrFaults() {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    return csr & kCsrFaults;
}
inline void csrClear() {
    unsigned csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    csr &= ~0x3Fu;
    asm volatile("ldmxcsr %0" : : "m"(csr));
}
template <class T> inline void settleOne(T& v) { asm volatile("" : "+x"(v)); }
template <class... T> inline void settle(T&... v) { (settleOne(v), ...); }
inline int fpBitsOf(unsigned csr) {
    return ((csr & kCsrDivide) ? kFpDivide : 0) | ((csr & kCsrOverflow) ? kFpOverflow : 0) |
           ((csr & kCsrUnderflow) ? kFpUnderflow : 0);
}

// Builtins only in this header: an out-of-line library function compiled here for a wide
// unit could be the copy the linker keeps for every caller.
inline bool finite4(const KernelPixel& q) {
    return __builtin_isfinite(q.zx) && __builtin_isfinite(q.zy) &&
           __builtin_isfinite(q.pcr) && __builtin_isfinite(q.pci);
}

// How the replays after a block learn their own exceptions: none were raised; only overflow
// (read from the replayed values); underflow or division (read from the status flags).
enum { kWatchNone, kWatchOverflow, kWatchStatus };

inline bool squareSafe(double x) {
    double a = __builtin_fabs(x);
    return a == 0 || (a >= 1e-150 && a <= 1e150);
}

// Steps from..to-1 of the scalar loop. Returns the step that escaped, or `to` (at least
// `from`) when none did; mapval is left as the last step set it.
inline int scalarSteps(double& zx, double& zy, double& xsq, double& ysq, double& mapval,
                       double pcr, double pci, int from, int to, double bailout) {
    int count = from;
    for (; count < to; count++) {
        double t = xsq - ysq + pcr;
        double p = zx * zy;
        zy = p + pci + p;
        zx = t;
        xsq = zx * zx;
        ysq = zy * zy;
        mapval = xsq + ysq;
        if (mapval > bailout) break;
    }
    return count;
}

// The whole loop of one pixel; the exception flags must be clear on entry and are left
// clear, the raised ones reported in fpflags.
inline void scalarPixel(const KernelPixel& px, KernelResult& r, int iterations,
                        double bailout) {
    r.zx = px.zx;
    r.zy = px.zy;
    settle(r.zx, r.zy);
    r.xsq = r.zx * r.zx;
    r.ysq = r.zy * r.zy;
    r.mapval = 0;
    r.count = scalarSteps(r.zx, r.zy, r.xsq, r.ysq, r.mapval, px.pcr, px.pci, 0, iterations,
                          bailout);
    settle(r.zx, r.zy, r.xsq, r.ysq, r.mapval);
    r.fpflags = fpBitsOf(csrFaults());
    if (r.fpflags) csrClear();
}

// The scalar kind, and the path of every batch the lanes cannot take.
inline void scalarBatch(const KernelPixel* px, KernelResult* res, int n, int iterations,
                        double bailout) {
    for (int i = 0; i < n; i++) scalarPixel(px[i], res[i], iterations, bailout);
}

// True when, for this pixel constant, a z with |z|^2 > bailout stays beyond the bailout
// at every later step (or turns infinite or NaN): |z'| >= |z|^2 - |c| > sqrt(bailout) when
// bailout >= 4 and |c| <= (bailout - sqrt(bailout)) / 2, with a wide margin for rounding.
// The lanes then test for escape only at the end of a block of steps.
inline bool escapeStays(const KernelPixel& q, double bailout) {
    if (!finite4(q)) return true;   // such a pixel runs scalar
    return __builtin_fabs(q.pcr) + __builtin_fabs(q.pci) <=
           (bailout - __builtin_sqrt(bailout)) * 0.5;
}

// V: the vector unit (register type R of W doubles). G groups of W lanes run interleaved to
// hide the latency of one step; every K steps the lanes are checked and a lane whose pixel
// escaped, reached the iteration limit or raised an exception is replayed exactly from the
// state before the block with the scalar loop, finished, and refilled with the next pixel.
// kEveryStep: a lane notes at each step whether mapval passed the bailout (needed when an
// escaped orbit may come back); otherwise only the state at the end of a block is tested.
template <class V, int G, int K, bool kEveryStep>
void runLanes(const KernelPixel* px, KernelResult* res, int n, int iterations,
              double bailout) {
    using R = typename V::R;
    constexpr int W = V::W;
    constexpr int L = G * W;
    static_assert(L <= 32);

    alignas(64) double stA[4][L], stB[4][L];   // zx, zy, xsq, ysq before / after a block
    alignas(64) double cr[L], ci[L];
    double(*cur)[L] = stA;
    double(*nxt)[L] = stB;
    int idx[L];
    long long start[L];   // block clock when the lane's pixel started
    long long clock = 0;  // steps run by every lane so far
    unsigned active = 0;
    int next = 0;

    auto finish = [&](int l, double x, double y, double xs, double ys, double m, int count,
                      int fp) {
        KernelResult& r = res[idx[l]];
        r.zx = x;
        r.zy = y;
        r.xsq = xs;
        r.ysq = ys;
        r.mapval = m;
        r.count = count;
        r.fpflags = fp;
    };
    // Puts the next pixel that needs the lanes into lane l (state written to `into`); pixels
    // with non-finite input or an exception in their first squares run scalar at once.
    auto place = [&](int l, double(*into)[L], int i, double xs, double ys) {
        const KernelPixel& q = px[i];
        into[0][l] = q.zx;
        into[1][l] = q.zy;
        into[2][l] = xs;
        into[3][l] = ys;
        cr[l] = q.pcr;
        ci[l] = q.pci;
        idx[l] = i;
        start[l] = clock;
        active |= 1u << l;
    };
    auto fill = [&](int l, double(*into)[L]) {
        while (next < n) {
            int i = next++;
            const KernelPixel& q = px[i];
            // Squares of 0 or of magnitudes in 1e-150..1e150 raise nothing; other starts
            // need the (slow) look at the status flags. Flags pending here were raised by
            // replays that have been accounted for, so they are cleared first.
            if (finite4(q) && squareSafe(q.zx) && squareSafe(q.zy)) {
                place(l, into, i, q.zx * q.zx, q.zy * q.zy);
                return;
            }
            csrClear();
            if (finite4(q)) {
                double xs = q.zx, ys = q.zy;
                settle(xs, ys);
                xs = xs * xs;
                ys = ys * ys;
                settle(xs, ys);
                if (!csrFaults()) {
                    place(l, into, i, xs, ys);
                    return;
                }
                csrClear();
            }
            scalarPixel(q, res[i], iterations, bailout);
        }
        into[0][l] = into[1][l] = into[2][l] = into[3][l] = 0;
        cr[l] = ci[l] = 0;
        idx[l] = -1;
        start[l] = LLONG_MAX / 2;
        active &= ~(1u << l);
    };
    // Replays lane l's block from the saved state; `watch` says how the replay learns the
    // exceptions it raises (kWatchStatus: the flags after it are this pixel's). With
    // kWatchNone the replay raises nothing: it runs the lane's own steps, and the one
    // operation the lanes may skip, a mapval of an unchecked step, cannot underflow, and
    // overflows only where the next square does.
    auto replay = [&](int l, int watch) {
        double x = cur[0][l], y = cur[1][l], xs = cur[2][l], ys = cur[3][l], m = 0;
        settle(x, y, xs, ys);
        int from = static_cast<int>(clock - K - start[l]);
        int to = iterations - from < K ? iterations : from + K;
        int c = scalarSteps(x, y, xs, ys, m, cr[l], ci[l], from, to, bailout);
        settle(x, y, xs, ys, m);
        int fp = 0;
        if (watch == kWatchOverflow) {
            // Overflow only: it turns a value infinite (then NaN), and nothing turns it
            // finite again, so the replay's own overflow shows in its final values.
            if (!(__builtin_isfinite(x) && __builtin_isfinite(y) && __builtin_isfinite(xs) &&
                  __builtin_isfinite(ys) && __builtin_isfinite(m))) {
                fp = kFpOverflow;
                if (c == to && to < iterations)
                    c = scalarSteps(x, y, xs, ys, m, cr[l], ci[l], to, iterations, bailout);
            }
        } else if (watch == kWatchStatus && csrFaults()) {
            fp = fpBitsOf(csrFaults());
            csrClear();
            settle(x, y, xs, ys, m);
            if (c == to && to < iterations) {
                c = scalarSteps(x, y, xs, ys, m, cr[l], ci[l], to, iterations, bailout);
                settle(x, y, xs, ys, m);
                fp |= fpBitsOf(csrFaults());
                csrClear();
            }
        }
        if (fp || c < to || to == iterations) {
            finish(l, x, y, xs, ys, m, c, fp);
            fill(l, nxt);
        } else {
            nxt[0][l] = x;
            nxt[1][l] = y;
            nxt[2][l] = xs;
            nxt[3][l] = ys;
        }
    };
    auto oldestStart = [&]() {
        long long s = LLONG_MAX / 2;
        for (int l = 0; l < L; l++) s = start[l] < s ? start[l] : s;
        return s;
    };

    for (int l = 0; l < L; l++) fill(l, cur);
    long long oldest = oldestStart();
    const R bail = V::set1(bailout);

    while (active) {
        R zx[G], zy[G], xs[G], ys[G], hit[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; g++) {
            zx[g] = V::load(&cur[0][g * W]);
            zy[g] = V::load(&cur[1][g * W]);
            xs[g] = V::load(&cur[2][g * W]);
            ys[g] = V::load(&cur[3][g * W]);
            settle(zx[g], zy[g], xs[g], ys[g]);
            hit[g] = V::zero();
        }
#pragma GCC unroll 16
        for (int k = 0; k < K; k++) {
#pragma GCC unroll 8
            for (int g = 0; g < G; g++) {
                R t = V::add(V::sub(xs[g], ys[g]), V::load(&cr[g * W]));
                R p = V::mul(zx[g], zy[g]);
                zy[g] = V::add(V::add(p, V::load(&ci[g * W])), p);
                zx[g] = t;
                xs[g] = V::mul(t, t);
                ys[g] = V::mul(zy[g], zy[g]);
                if constexpr (kEveryStep)
                    hit[g] = V::bor(hit[g], V::nle(V::add(xs[g], ys[g]), bail));
            }
        }
        unsigned mask = 0;
#pragma GCC unroll 8
        for (int g = 0; g < G; g++) {
            V::store(&nxt[0][g * W], zx[g]);
            V::store(&nxt[1][g * W], zy[g]);
            V::store(&nxt[2][g * W], xs[g]);
            V::store(&nxt[3][g * W], ys[g]);
            R h = kEveryStep ? hit[g] : V::nle(V::add(xs[g], ys[g]), bail);
            settle(h);
            mask |= static_cast<unsigned>(V::mask(h)) << (g * W);
        }
        clock += K;
        if (clock - oldest >= iterations) {
            for (int l = 0; l < L; l++)
                if (clock - start[l] >= iterations) mask |= 1u << l;
        }
        // An exception in the block: overflow turns a lane infinite or NaN, so that lane is
        // already marked; underflow (or division) may sit in any lane, so all are replayed.
        int watch = kWatchNone;
        if (unsigned f = csrFaults()) {
            watch = kWatchOverflow;
            if (f & (kCsrUnderflow | kCsrDivide)) {
                mask = ~0u;
                watch = kWatchStatus;
            }
            csrClear();
        }
        mask &= active;
        if (mask) {
            for (unsigned m = mask; m; m &= m - 1) replay(__builtin_ctz(m), watch);
            oldest = oldestStart();
        }
        if (watch == kWatchOverflow) csrClear();   // the replays' overflow is accounted for
        double(*t)[L] = cur;
        cur = nxt;
        nxt = t;
    }
}

// Runs a batch on the lanes of V, or scalar when the lanes do not apply.
template <class V, int G, int K>
void vectorBatch(const KernelPixel* px, KernelResult* res, int n, int iterations,
                 double bailout, KernelScratch& scratch) {
    if (iterations <= 0 || !__builtin_isfinite(bailout)) {
        scalarBatch(px, res, n, iterations, bailout);
        return;
    }
    if (bailout < 4) {
        runLanes<V, G, K, true>(px, res, n, iterations, bailout);
        return;
    }
    int stay = 0;
    for (int i = 0; i < n; i++) stay += escapeStays(px[i], bailout) ? 1 : 0;
    if (stay == n) {
        runLanes<V, G, K, false>(px, res, n, iterations, bailout);
        return;
    }
    if (stay == 0) {
        runLanes<V, G, K, true>(px, res, n, iterations, bailout);
        return;
    }
    // A mixed batch: the pixels whose escape stays run with the test at the end of each
    // block, the others with the test at every step; each pixel's result is its own.
    std::vector<KernelPixel>& part = scratch.part;
    std::vector<KernelResult>& partRes = scratch.res;
    std::vector<int>& where = scratch.where;
    part.resize(n);
    partRes.resize(n);
    where.resize(n);
    int lo = 0, hi = stay;
    for (int i = 0; i < n; i++) {
        const int k = escapeStays(px[i], bailout) ? lo++ : hi++;
        part[k] = px[i];
        where[k] = i;
    }
    runLanes<V, G, K, false>(part.data(), partRes.data(), stay, iterations, bailout);
    runLanes<V, G, K, true>(part.data() + stay, partRes.data() + stay, n - stay, iterations, bailout);
    for (int k = 0; k < n; k++) res[where[k]] = partRes[k];
}

}  // namespace

// Lane engine shared by the vector kernels. Each kernel file includes it once and compiles
// it for its own instruction set; the unnamed namespace keeps the copies apart, so no code
// built for a wider unit is ever linked into a narrower one.
#pragma once

#include <immintrin.h>

#include <climits>

#include "engine/kernel.h"
#include "engine/lane_status.h"
#include "figure/fpsig.h"

namespace {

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

// V: the vector unit (register type R of W doubles, compare mask M). G groups of W lanes run
// interleaved to hide the latency of one step. A block of K steps keeps the lanes' values
// every C steps; after it a lane whose pixel escaped, reached the iteration limit or raised an
// exception is replayed exactly with the scalar loop from the last kept values before that
// happened, finished, and refilled with the next pixel of the queue. The lanes and their
// pixels stay in `s` from one call to the next.
// kEveryStep: a lane notes at each step whether mapval passed the bailout (needed when an
// escaped orbit may come back); otherwise only the values every C steps are tested.
// The three exception flags must be clear on entry; they are left clear.
template <class V, int G, int K, int C, bool kEveryStep>
void runLanes(LaneState& s, const LaneJob& job) {
    using R = typename V::R;
    using M = typename V::M;
    using Bits = unsigned long long;
    constexpr int W = V::W;
    constexpr int L = G * W;
    constexpr int S = K / C;   // stretches of a block
    static_assert(L <= kMaxLanes && K % C == 0);

    const KernelPixel* px = job.px;
    KernelResult* res = job.res;
    const int iterations = job.iterations;
    const double bailout = job.bailout;
    double(*cur)[kMaxLanes] = s.st[s.cur];
    double(*nxt)[kMaxLanes] = s.st[s.cur ^ 1];
    double* cr = s.cr;
    double* ci = s.ci;
    // Values after each stretch but the last, and the lanes found escaped after each.
    alignas(64) double kept[S > 1 ? S - 1 : 1][4][kMaxLanes];
    Bits hitAfter[S];

    auto finish = [&](int l, double x, double y, double xs, double ys, double m, int count,
                      int fp) {
        KernelResult& r = res[s.idx[l]];
        r.zx = x;
        r.zy = y;
        r.xsq = xs;
        r.ysq = ys;
        r.mapval = m;
        r.fpflags = fp;
        r.count = count;
    };
    auto idle = [&](int l, double(*into)[kMaxLanes]) {
        into[0][l] = into[1][l] = into[2][l] = into[3][l] = 0;
        cr[l] = ci[l] = 0;
        s.idx[l] = -1;
        s.start[l] = LLONG_MAX / 2;
        s.active &= ~(Bits{1} << l);
    };
    auto place = [&](int l, double(*into)[kMaxLanes], int i, double xs, double ys) {
        const KernelPixel& q = px[i];
        into[0][l] = q.zx;
        into[1][l] = q.zy;
        into[2][l] = xs;
        into[3][l] = ys;
        cr[l] = q.pcr;
        ci[l] = q.pci;
        s.idx[l] = i;
        s.start[l] = s.clock;
        s.active |= Bits{1} << l;
    };
    // Puts the next pixel of the queue into lane l (state written to `into`); pixels with
    // non-finite input or an exception in their first squares run scalar at once.
    auto fill = [&](int l, double(*into)[kMaxLanes]) {
        while (s.next < job.qlen) {
            const int i = job.queue[s.next++];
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
        idle(l, into);
    };
    // Replays lane l from the values kept after stretch `from` (0: the block's start) to the
    // block's end at most; `watch` says how the replay learns the exceptions it raises
    // (kWatchStatus: the flags after it are this pixel's). With kWatchNone the replay raises
    // nothing: it runs the lane's own steps, and the one operation the lanes may skip, a
    // mapval of an unchecked step, cannot underflow, and overflows only where the next
    // square does.
    auto replay = [&](int l, int stretch, int watch) {
        const double(*v)[kMaxLanes] = cur;
        if constexpr (S > 1)
            if (stretch > 0) v = kept[stretch - 1];
        double x = v[0][l], y = v[1][l], xs = v[2][l], ys = v[3][l], m = 0;
        settle(x, y, xs, ys);
        const int blockFrom = static_cast<int>(s.clock - K - s.start[l]);
        const int from = blockFrom + stretch * C;
        const int to = iterations - blockFrom < K ? iterations : blockFrom + K;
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
        long long o = LLONG_MAX / 2;
        for (int l = 0; l < L; l++) o = s.start[l] < o ? s.start[l] : o;
        return o;
    };
    auto finished = [&]() {
        return job.until >= 0 ? res[job.until].count >= 0 : !s.active && s.next >= job.qlen;
    };

    if (!s.started) {
        for (int l = 0; l < L; l++) idle(l, cur);
        s.started = true;
    }
    for (int l = 0; l < L; l++)
        if (!(s.active >> l & 1)) fill(l, cur);
    long long oldest = oldestStart();
    const R bail = V::set1(bailout);

    while (s.active && !finished()) {
        R zx[G], zy[G], xs[G], ys[G];
        M hit[G];
#pragma GCC unroll 8
        for (int g = 0; g < G; g++) {
            zx[g] = V::load(&cur[0][g * W]);
            zy[g] = V::load(&cur[1][g * W]);
            xs[g] = V::load(&cur[2][g * W]);
            ys[g] = V::load(&cur[3][g * W]);
            settle(zx[g], zy[g], xs[g], ys[g]);
            hit[g] = V::none();
        }
        // c stays in memory: held in registers it would push the lanes' values out of them.
        const double* crp = cr;
        const double* cip = ci;
#pragma GCC unroll 4
        for (int t = 0; t < S; t++) {
#pragma GCC unroll 16
            for (int k = 0; k < C; k++) {
                asm("" : "+r"(crp), "+r"(cip));
#pragma GCC unroll 8
                for (int g = 0; g < G; g++) {
                    R u = V::add(V::sub(xs[g], ys[g]), V::load(&crp[g * W]));
                    R p = V::mul(zx[g], zy[g]);
                    zy[g] = V::add(V::add(p, V::load(&cip[g * W])), p);
                    zx[g] = u;
                    xs[g] = V::mul(u, u);
                    ys[g] = V::mul(zy[g], zy[g]);
                    if constexpr (kEveryStep)
                        hit[g] = V::mor(hit[g], V::nle(V::add(xs[g], ys[g]), bail));
                }
            }
            double(*out)[kMaxLanes] = t + 1 < S ? kept[t < S - 1 ? t : 0] : nxt;
            Bits mask = 0;
#pragma GCC unroll 8
            for (int g = 0; g < G; g++) {
                V::store(&out[0][g * W], zx[g]);
                V::store(&out[1][g * W], zy[g]);
                V::store(&out[2][g * W], xs[g]);
                V::store(&out[3][g * W], ys[g]);
                M h = kEveryStep ? hit[g] : V::nle(V::add(xs[g], ys[g]), bail);
                unsigned b = V::bits(h);
                asm volatile("" : "+r"(b));   // the compare is done before the status read
                mask |= static_cast<Bits>(b) << (g * W);
            }
            hitAfter[t] = mask;
        }
        s.clock += K;
        Bits mask = hitAfter[S - 1];
        const bool limit = s.clock - oldest >= iterations;
        if (limit) {
            for (int l = 0; l < L; l++)
                if (s.clock - s.start[l] >= iterations) mask |= Bits{1} << l;
        }
        // An exception in the block: overflow turns a lane infinite or NaN, so that lane is
        // already marked; underflow (or division) may sit in any lane, so all are replayed
        // from the block's start.
        int watch = kWatchNone;
        if (unsigned f = csrFaults()) {
            watch = kWatchOverflow;
            if (f & (kCsrUnderflow | kCsrDivide)) {
                mask = ~Bits{0};
                watch = kWatchStatus;
            }
            csrClear();
        }
        mask &= s.active;
        if (mask) {
            for (Bits m = mask; m; m &= m - 1) {
                const int l = __builtin_ctzll(m);
                int from = 0;
                if (watch == kWatchNone) {
                    // From the last kept values before the escape or the iteration limit.
                    const Bits bit = Bits{1} << l;
                    int stretch = 0;
                    while (stretch < S - 1 && !(hitAfter[stretch] & bit)) stretch++;
                    if (limit) {
                        const long long left = iterations - (s.clock - K - s.start[l]);
                        if (left <= K) {
                            const int last = static_cast<int>((left - 1) / C);
                            stretch = last < stretch ? last : stretch;
                        }
                    }
                    from = stretch;
                }
                replay(l, from, watch);
            }
            oldest = oldestStart();
        }
        if (watch == kWatchOverflow) csrClear();   // the replays' overflow is accounted for
        s.cur ^= 1;
        double(*t)[kMaxLanes] = cur;
        cur = nxt;
        nxt = t;
    }
}

// The entry of a vector kind: the lanes with or without the test at every step.
template <class V, int G, int K, int C>
void laneKind(LaneState& s, const LaneJob& job) {
    if (job.everyStep)
        runLanes<V, G, K, C, true>(s, job);
    else
        runLanes<V, G, K, C, false>(s, job);
}

}  // namespace

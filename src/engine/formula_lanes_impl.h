// The formula lanes, compiled once for each vector unit by the file that includes this
// header; the unnamed namespace keeps the copies apart (see kernel_lanes.h).
#pragma once

#include <immintrin.h>

#include <climits>

#include "engine/formula_lanes.h"
#include "engine/lane_status.h"

namespace {

constexpr double kLaneTiny = 2.2250738585072014e-308;   // smallest normal double
constexpr double kLaneFloatMax = 3.4028234663852886e+38; // largest float

// The formulas' steps, written once for a plain double and for a vector of them: the same
// operations in the same order as the step functions of formulas/. v holds zx, zy and (in
// hypercomplex mode) the four parts of H; c the four parts of the pixel constant. Halving is
// written as a product with 0.5, which rounds exactly as the division by 2. A step returns
// the lanes where a division met the library's zero guard (their pixels go to the one-pixel
// loop, which takes the guard's values and its abort rule).
template <class T, class O> struct Steps {
    using M = typename O::M;
    struct H4 {
        T x, y, z, t;
    };
    static H4 hmul(const H4& a, const H4& b) {
        return {a.x * b.x - a.y * b.y - a.z * b.z + a.t * b.t,
                a.x * b.y + a.y * b.x - a.z * b.t - a.t * b.z,
                a.x * b.z + a.z * b.x - a.y * b.t - a.t * b.y,
                a.x * b.t + a.t * b.x + a.y * b.z + a.z * b.y};
    }
    static H4 hsqr(const H4& h) {
        const T two = O::k(2.0);
        return {h.x * h.x - h.y * h.y - h.z * h.z + h.t * h.t, two * h.x * h.y - two * h.z * h.t,
                two * h.x * h.z - two * h.y * h.t, two * h.x * h.t + two * h.y * h.z};
    }
    static void ccube(T x, T y, T& rx, T& ry) {
        const T a2 = x * x, b2 = y * y, three = O::k(3.0);
        rx = x * (a2 - three * b2);
        ry = y * (three * a2 - b2);
    }
    static H4 join(T ax, T ay, T bx, T by) {
        const T half = O::k(0.5);
        return {(ax + bx) * half, (ay + by) * half, (ay - by) * half, (bx - ax) * half};
    }
    static H4 hcube(const H4& h) {
        T ax, ay, bx, by;
        ccube(h.x - h.t, h.y + h.z, ax, ay);
        ccube(h.x + h.t, h.y - h.z, bx, by);
        return join(ax, ay, bx, by);
    }
    static void cmul(T ax, T ay, T bx, T by, T& rx, T& ry) {
        rx = ax * bx - ay * by;
        ry = ax * by + ay * bx;
    }
    static void csqr(T x, T y, T& rx, T& ry) {
        rx = x * x - y * y;
        ry = O::k(2.0) * x * y;
    }
    // 1/b from its squared modulus; a zero modulus is the guard.
    static void crecip(T bx, T by, T& rx, T& ry, M& guard) {
        const T d = bx * bx + by * by;
        guard = O::mor(guard, O::eq(d, O::k(0.0)));
        rx = bx / d;
        ry = O::neg(by) / d;
    }
    // a/b: a times 1/b, but 1/b itself when a is 1.
    static void cdiv(T ax, T ay, T bx, T by, T& rx, T& ry, M& guard) {
        T ix, iy, px, py;
        crecip(bx, by, ix, iy, guard);
        cmul(ax, ay, ix, iy, px, py);
        const M unit = O::mand(O::eq(ax, O::k(1.0)), O::eq(ay, O::k(0.0)));
        rx = O::blend(unit, ix, px);
        ry = O::blend(unit, iy, py);
    }
    // 1/h: the reciprocal of each half, joined.
    static H4 hrecip(const H4& h, M& guard) {
        T ax, ay, bx, by;
        crecip(h.x - h.t, h.y + h.z, ax, ay, guard);
        crecip(h.x + h.t, h.y - h.z, bx, by, guard);
        return join(ax, ay, bx, by);
    }

    // The Map quantity of the new z (the squares are those of Abs(Z)).
    static T mapValue(int map, T zx, T zy, T xs, T ys) {
        switch (map) {
        case 0: return zx + zy;
        case 1: {
            const T ax = O::abs(zx), ay = O::abs(zy);
            return O::blend(O::gt(ax, ay), ax, ay);
        }
        case 3: return zx;
        case 4: return zy;
        case 5: {
            const T ax = O::abs(zx), ay = O::abs(zy);
            return O::blend(O::lt(ax, ay), ax, ay);
        }
        case 6: return O::abs(zx);
        case 7: return O::abs(zy);
        case 8: return O::abs(zx) + O::abs(zy);
        default: return xs + ys;
        }
    }

    // p8 on one complex half with its constant (j, k).
    static void p8Half(T x, T y, T j, T k, bool whole, T& rx, T& ry) {
        const T a = x * x - y * y - O::k(1.0), b = O::k(2.0) * x * y;
        const auto right = O::gt(x, O::k(0.0));
        rx = O::blend(right, a, a + j * x);
        ry = O::blend(right, b, b + k * (whole ? x : y));
    }

    template <int F, bool kHyper> static M step(T* v, const T* c, const LaneSetup& sp) {
        const T one = O::k(1.0), two = O::k(2.0);
        M guard = O::none();
        if constexpr (!kHyper) {
            // v[2], v[3]: the loop's previous z, which p7 and the post-step read.
            const T zx = v[0], zy = v[1];
            if constexpr (F == kLaneP0) {
                v[0] = zx * zx - zy * zy + c[0];
                v[1] = two * zx * zy + c[1];
            } else if constexpr (F == kLaneP1) {
                T tx, ty;
                cmul(one - zx, O::neg(zy), zx, zy, tx, ty);
                cmul(tx, ty, c[0], c[1], v[0], v[1]);
            } else if constexpr (F == kLaneP2) {
                T rx, ry;
                crecip(zx, zy, rx, ry, guard);
                cmul(zx - rx, zy - ry, c[0], c[1], v[0], v[1]);
            } else if constexpr (F == kLaneP3) {
                T nx, ny;
                cmul(zx * zx - zy * zy, two * zx * zy, c[0], c[1], nx, ny);
                v[0] = nx - one;
                v[1] = ny;
            } else if constexpr (F == kLaneP4) {
                T nx, ny, qx, qy;
                csqr(c[0], c[1], nx, ny);
                csqr(zx, zy, qx, qy);
                cdiv(nx, ny, c[0] + qx, c[1] + qy, v[0], v[1], guard);
            } else if constexpr (F == kLaneP5) {
                T qx, qy;
                ccube(zx, zy, qx, qy);
                v[0] = qx + c[0];
                v[1] = qy + c[1];
            } else if constexpr (F == kLaneP6) {
                T qx, qy, wx, wy;
                csqr(zx, zy, qx, qy);
                cdiv(qx + c[0] - one, qy + c[1], two * zx + c[0] - two, two * zy + c[1], wx, wy,
                     guard);
                csqr(wx, wy, v[0], v[1]);
            } else if constexpr (F == kLaneP7) {
                const T px = v[2], py = v[3];
                if (sp.p7 == kP7Square) {
                    v[0] = zx * zx - zy * zy + c[0] + c[1] * px;
                    v[1] = two * zx * zy + c[1] * py;
                } else if (sp.p7 == kP7Cube || sp.p7 == kP7NegCube) {
                    T ax, ay, bx = zx, by = zy;
                    ccube(zx, zy, ax, ay);
                    if (sp.p7 == kP7Cube) {
                        bx = zx * zx - zy * zy;
                        by = two * zx * zy;
                    }
                    v[0] = ax + c[0] * bx + c[1] * px;
                    v[1] = ay + c[0] * by + c[1] * py;
                }
            } else {
                p8Half(zx, zy, c[0], c[1], sp.whole, v[0], v[1]);
            }
            v[2] = zx;
            v[3] = zy;
        } else {
            const H4 h{v[2], v[3], v[4], v[5]};
            const H4 cc{c[0], c[1], c[2], c[3]};
            H4 n;
            if constexpr (F == kLaneP0) {
                const H4 q = hsqr(h);
                n = {q.x + cc.x, q.y + cc.y, q.z + cc.z, q.t + cc.t};
            } else if constexpr (F == kLaneP1) {
                n = hmul(hmul(h, {one - h.x, O::neg(h.y), O::neg(h.z), O::neg(h.t)}), cc);
            } else if constexpr (F == kLaneP2) {
                const H4 r = hrecip(h, guard);
                n = hmul(cc, {h.x - r.x, h.y - r.y, h.z - r.z, h.t - r.t});
            } else if constexpr (F == kLaneP3) {
                n = hmul(hsqr(h), cc);
                n.x = n.x - one;
            } else if constexpr (F == kLaneP4) {
                const H4 q = hsqr(h);
                n = hmul(hsqr(cc), hrecip({q.x + cc.x, q.y + cc.y, q.z + cc.z, q.t + cc.t}, guard));
            } else if constexpr (F == kLaneP5) {
                const H4 q = hcube(h);
                n = {q.x + cc.x, q.y + cc.y, q.z + cc.z, q.t + cc.t};
            } else if constexpr (F == kLaneP6) {
                const H4 q = hsqr(h);
                const H4 num{q.x + cc.x - one, q.y + cc.y, q.z + cc.z, q.t + cc.t};
                const H4 den{two * h.x + cc.x - two, two * h.y + cc.y, two * h.z + cc.z,
                             two * h.t + cc.t};
                n = hsqr(hmul(num, hrecip(den, guard)));
            } else if constexpr (F == kLaneP7) {
                // v[6..9]: the previous H, which the step reads and renews.
                n = h;
                if (sp.p7 == kP7Square) {
                    const T k = cc.y + cc.z + cc.t;
                    const H4 q = hsqr(h);
                    n = {q.x + cc.x + k * v[6], q.y + k * v[7], q.z + k * v[8], q.t + k * v[9]};
                }
                v[6] = h.x, v[7] = h.y, v[8] = h.z, v[9] = h.t;
            } else {   // p8: each half with its own constant, then joined
                T ax, ay, bx, by;
                p8Half(h.x - h.t, h.y + h.z, cc.x - cc.t, cc.y + cc.z, sp.whole, ax, ay);
                p8Half(h.x + h.t, h.y - h.z, cc.x + cc.t, cc.y - cc.z, sp.whole, bx, by);
                n = join(ax, ay, bx, by);
            }
            v[2] = n.x, v[3] = n.y, v[4] = n.z, v[5] = n.t;
            // The projection the loop sees: (hx, |(hy, hz, ht)|).
            v[0] = n.x;
            const T s = n.y * n.y + n.z * n.z + n.t * n.t;
            v[1] = O::rootAbove(s, kLaneTiny);
        }
        return guard;
    }

    // The Renormalize post-step's tests (renorm.cpp), every compare in every lane.
    static M exactlyOne(T a, T b, T eps) {
        return O::mor(O::mand(O::gt(a, eps), O::le(b, eps)), O::mand(O::gt(b, eps), O::le(a, eps)));
    }
    static M bioOne(T a, T b, T eps, const LaneSetup& sp) {
        return sp.bio2 ? exactlyOne(a, b, eps) : O::none();
    }
    static T signedStep(T n, T prev) {
        const T d = n - prev;
        return O::blend(O::lt(d, O::k(0.0)), O::neg(n) - prev, d);
    }
    static M closeToPrevious(const LaneSetup& sp, T eps, T nx, T ny, T px, T py) {
        const int m = sp.argn;
        if (m == 6) {
            const T dx = nx - px, dy = ny - py;
            const T t = O::abs((O::abs(nx) + O::abs(ny)) - (O::abs(px) + O::abs(py)));
            return O::mor(bioOne(O::abs(dx), O::abs(dy), eps, sp), O::le(t, eps));
        }
        if (m == 7 || m == 8) {
            const T dx = signedStep(nx, px), dy = signedStep(ny, py);
            if (m == 7) return O::mor(bioOne(dx, dy, eps, sp), O::le(dx + dy, eps));
            return O::mor(bioOne(O::abs(dx), O::abs(dy), eps, sp), O::le(O::abs(dx + dy), eps));
        }
        const T ax = O::abs(nx * nx - px * px), ay = O::abs(ny * ny - py * py);
        const T t = O::abs((nx * nx + ny * ny) - (px * px + py * py));
        return O::mor(bioOne(ax, ay, eps, sp), O::le(t, eps));
    }
    // The post-step on the new value (nx, ny) against the previous one (px, py): renews
    // convstate and convbonus (cs, cb); with kKeep (hypercomplex mode) the previous value
    // becomes the new one on the exits that read it.
    template <bool kKeep>
    static void renorm(T nx, T ny, T& px, T& py, T& cs, T& cb, const LaneSetup& sp) {
        const T eps = O::k(sp.convlimit), one = O::k(1.0), zero = O::k(0.0), ten = O::k(10.0);
        const T u = nx - one, u2 = u * u, y2 = ny * ny, s = u2 + y2;
        const M out = O::gt(s, O::k(sp.bailout));
        if (sp.noEscape) {
            cs = O::blend(out, one, cs);
            cb = O::blend(out, zero, cb);
        }
        if (sp.argn < 3) {
            const M c1 = O::mandn(out, O::mor(bioOne(u2, y2, eps, sp), O::le(s, eps)));
            cs = O::blend(c1, one, cs);
            cb = O::blend(c1, ten, cb);
            if (!sp.fixedPoint) {
                if (kKeep) px = O::blend(c1, nx, px), py = O::blend(c1, ny, py);
                return;
            }
            const T dx = nx - px, dy = ny - py;
            if (kKeep) px = O::blend(out, px, nx), py = O::blend(out, py, ny);
            const T dx2 = dx * dx, dy2 = dy * dy;
            const M c2 = O::mandn(O::mor(out, c1),
                                  O::mor(bioOne(dx2, dy2, eps, sp), O::le(dx2 + dy2, eps)));
            cs = O::blend(c2, O::k(2.0), cs);
            cb = O::blend(c2, zero, cb);
            return;
        }
        const M ok = O::mandn(out, closeToPrevious(sp, eps, nx, ny, px, py));
        if (kKeep) px = O::blend(out, px, nx), py = O::blend(out, py, ny);
        cs = O::blend(ok, one, cs);
        cb = O::blend(ok, ten, cb);
    }
};

// Plain doubles, for the exact replay of a lane's last steps.
struct ScalarOps {
    using M = bool;
    static double k(double x) { return x; }
    static bool eq(double a, double b) { return a == b; }
    static bool le(double a, double b) { return a <= b; }
    static bool none() { return false; }
    static bool mor(bool a, bool b) { return a || b; }
    static bool mand(bool a, bool b) { return a && b; }
    static bool mandn(bool a, bool b) { return !a && b; }
    static double abs(double x) { return __builtin_fabs(x); }
    static bool lt(double a, double b) { return a < b; }
    static double neg(double x) { return -x; }
    static double rootAbove(double s, double tiny) { return s > tiny ? __builtin_sqrt(s) : 0; }
    static bool gt(double a, double b) { return a > b; }
    static double blend(bool m, double a, double b) { return m ? a : b; }
};

// V: the vector unit (number type N with W doubles, mask M). G groups of W lanes run a
// block of K steps; after it, a lane whose pixel ended (escaped, converged or reached the
// iteration limit) is replayed exactly from the block's start with plain doubles and
// refilled; a block (or a replay) that raised an exception, and a lane that met a division's
// zero guard, hand their pixels to the one-pixel loop. kConv: the post-step or the
// convergence path runs.
template <class V, int F, bool kHyper, bool kConv, int G, int K>
void runFormulaLanes(FormulaLanes& s, const FormulaJob& job) {
    using N = typename V::N;
    using M = typename V::M;
    using Bits = unsigned long long;
    using VS = Steps<N, V>;
    using SS = Steps<double, ScalarOps>;
    constexpr int W = V::W;
    constexpr int L = G * W;
    constexpr int kVals = FormulaLanes::kValues;
    // Step values: zx, zy, H (complex mode: the previous z) and in hypercomplex mode, when a
    // step or the post-step reads it, the previous H, kept in st[8..11].
    constexpr int kStep = kHyper && (F == kLaneP7 || kConv) ? 10 : 6;
    auto slot = [](int k) { return k < 6 ? k : k + 2; };
    // Slots of convstate, convbonus and the convergence path's minmap.
    constexpr int kState = 12, kBonus = 13, kConvMin = 14;
    static_assert(L <= kMaxLanes);
    const LaneSetup& sp = *job.setup;
    const int iterations = sp.iterations;
    double(*cur)[kMaxLanes] = s.st[s.cur];
    double(*nxt)[kMaxLanes] = s.st[s.cur ^ 1];

    auto idle = [&](int l, double(*into)[kMaxLanes]) {
        for (int k = 0; k < kVals; k++) into[k][l] = 0;
        for (int k = 0; k < 4; k++) s.c[k][l] = 0;
        s.idx[l] = -1;
        s.start[l] = LLONG_MAX / 2;
        s.active &= ~(Bits{1} << l);
    };
    auto fill = [&](int l, double(*into)[kMaxLanes]) {
        while (s.next < job.n && job.res[s.next].state >= 0) s.next++;   // handed on at push
        if (s.next >= job.n) {
            idle(l, into);
            return;
        }
        const int i = s.next++;
        const LanePixel& q = job.px[i];
        into[0][l] = q.zx;
        into[1][l] = q.zy;
        if (kHyper) {   // hyperstart: H from the pixel's z and (hj, hk), placed by the slice
            into[2][l] = q.zx;
            into[3][l] = sp.slice ? sp.hj : q.zy;
            into[4][l] = sp.slice ? q.zy : sp.hj;
            into[5][l] = sp.hk;
        } else {        // the previous z starts at 0
            into[2][l] = into[3][l] = into[4][l] = into[5][l] = 0;
        }
        into[6][l] = 100.0;   // minmap (minmap2 on the convergence path)
        into[7][l] = 0;       // miniter
        into[8][l] = into[9][l] = into[10][l] = into[11][l] = 0;   // hyperstart: P = 0
        into[kState][l] = into[kBonus][l] = 0;
        into[kConvMin][l] = 100.0;
        s.c[0][l] = q.pcr;
        s.c[1][l] = q.pci;
        s.c[2][l] = q.pcj;
        s.c[3][l] = q.pck;
        s.idx[l] = i;
        s.start[l] = s.clock;
        s.active |= Bits{1} << l;
    };
    auto fallback = [&](int l) {
        job.res[s.idx[l]].state = 1;
        fill(l, nxt);
    };
    // The loop's steps from the block's start for lane l, as the General loop runs them:
    // 1 when the pixel ended, 0 when it runs on, -1 when it met a zero guard.
    auto replay = [&](int l) {
        double v[10] = {}, c[4];
        for (int k = 0; k < kStep; k++) v[k] = cur[slot(k)][l];
        for (int k = 0; k < 4; k++) c[k] = s.c[k][l];
        double minmap = cur[6][l], ozx = 0, ozy = 0, xsq = 0, ysq = 0, mapval = 0;
        // Without the convergence test the blocks do not carry these slots.
        double cs = kConv ? cur[kState][l] : 0, cb = kConv ? cur[kBonus][l] : 0;
        double cmin = kConv ? cur[kConvMin][l] : 100.0;
        // A lane that never tracked a level holds any value here: converted as the processor
        // converts a value outside the int range (INT_MIN), without undefined behaviour.
        const double mi = cur[7][l];
        int miniter = mi > -2147483649.0 && mi < 2147483648.0 ? static_cast<int>(mi) : INT_MIN;
        int i = static_cast<int>(s.clock - K - s.start[l]);
        const int to = iterations - i < K ? iterations : i + K;
        int count = -1;
        auto conv = [&](int j) { return j >= iterations ? 0 : j; };   // the bonus past the end
        for (; i < to; i++) {
            ozx = v[0];
            ozy = v[1];
            const double px = v[2], py = v[3];
            if (SS::template step<F, kHyper>(v, c, sp)) return -1;
            if (kConv && sp.post) {
                if (kHyper)
                    SS::template renorm<true>(v[0], v[1], v[6], v[7], cs, cb, sp);
                else {
                    double qx = px, qy = py;
                    SS::template renorm<false>(v[0], v[1], qx, qy, cs, cb, sp);
                }
            }
            if (sp.map == 2) {
                xsq = v[0] * v[0];
                ysq = v[1] * v[1];
            }
            mapval = SS::mapValue(sp.map, v[0], v[1], xsq, ysq);
            const double lv = !sp.track ? 0 : sp.levelMap ? mapval : mapval <= kLaneTiny ? 0 : __builtin_sqrt(mapval);
            const bool bio = sp.bio && (__builtin_fabs(v[0]) > sp.zlimit || __builtin_fabs(v[1]) > sp.zlimit);
            if (kConv && sp.renorm) {   // the convergence path
                if (sp.track && __builtin_fabs(lv) < minmap) {
                    minmap = __builtin_fabs(lv);
                    miniter = i + 1;
                }
                if (bio || (mapval > sp.bailout && !sp.noEscape)) {
                    count = i;
                    break;
                }
                if (cs != 0) {
                    count = conv(i + static_cast<int>(cb));
                    break;
                }
                if (!sp.loopTest) continue;
                const double u = v[0] - 1, d = u * u + v[1] * v[1];
                cmin = d;
                if (d > sp.bailout) {
                    cs = 1;
                    count = i;
                    break;
                }
                if (d <= sp.convlimit) {
                    cs = 1;
                    count = conv(i + 10);
                    break;
                }
                if (sp.loopStill) {
                    const double ex = v[0] - ozx, ey = v[1] - ozy, e = ex * ex + ey * ey;
                    cmin = e;
                    if (e <= sp.convlimit) {
                        cs = 2;
                        count = i;
                        break;
                    }
                }
                continue;
            }
            if (bio || mapval > sp.bailout) {
                count = i;
                break;
            }
            if (sp.track && __builtin_fabs(lv) < minmap) {
                minmap = __builtin_fabs(lv);
                miniter = i + 1;
            }
            if (sp.floatEnd && (__builtin_fabs(v[0]) > kLaneFloatMax || __builtin_fabs(v[1]) > kLaneFloatMax)) {
                count = iterations;
                break;
            }
        }
        if (count < 0 && i < iterations) {   // still running (only after an early mark)
            for (int k = 0; k < kStep; k++) nxt[slot(k)][l] = v[k];
            nxt[6][l] = minmap;
            nxt[7][l] = miniter;
            nxt[kState][l] = cs;
            nxt[kBonus][l] = cb;
            nxt[kConvMin][l] = cmin;
            return 0;
        }
        LaneResult& r = job.res[s.idx[l]];
        r.zx = v[0];
        r.zy = v[1];
        r.ozx = ozx;
        r.ozy = ozy;
        r.xsq = xsq;
        r.ysq = ysq;
        r.mapval = mapval;
        const bool path = kConv && sp.renorm;
        r.minmap = path ? cmin : minmap;
        r.minmap2 = path ? minmap : 100.0;
        for (int k = 0; k < 4; k++) r.h[k] = v[2 + k];
        for (int k = 0; k < 4; k++) r.p[k] = kStep > 6 ? v[6 + k] : 0;
        r.last = i < iterations ? i : iterations - 1;
        r.count = count < 0 ? iterations : count;
        r.miniter = miniter;
        r.convstate = static_cast<int>(cs);
        r.convbonus = static_cast<int>(cb);
        r.convtested = kConv && sp.post ? 1 : 0;
        r.degree = sp.degree;
        r.state = 0;
        return 1;
    };
    auto oldestStart = [&] {
        long long o = LLONG_MAX / 2;
        for (int l = 0; l < L; l++) o = s.start[l] < o ? s.start[l] : o;
        return o;
    };
    auto finished = [&] {
        if (job.until >= 0) return job.res[job.until].state >= 0;
        while (s.next < job.n && job.res[s.next].state >= 0) s.next++;
        return !s.active && s.next >= job.n;
    };

    if (!s.started) {
        for (int l = 0; l < L; l++) idle(l, cur);
        s.started = true;
    }
    for (int l = 0; l < L; l++)
        if (!(s.active >> l & 1)) fill(l, cur);
    long long oldest = oldestStart();
    const N bail = V::k(sp.bailout), zl = V::k(sp.zlimit), tiny = V::k(kLaneTiny);
    const N fmax = V::k(kLaneFloatMax), eps = V::k(sp.convlimit), one = V::k(1.0), zero = V::k(0.0);

    while (s.active && !finished()) {
        N v[G][kStep], c[G][4], mm[G], mi[G], it[G];
        N cs[G], cb[G], cm[G];
        M hit[G], guard[G];
        for (int g = 0; g < G; g++) {
            for (int k = 0; k < kStep; k++) v[g][k] = V::load(&cur[slot(k)][g * W]);
            for (int k = 0; k < 4; k++) c[g][k] = V::load(&s.c[k][g * W]);
            hit[g] = V::none();
            guard[g] = V::none();
            // minmap and its iteration are carried through every block (as the fill set them
            // when nothing tracks them), so a lane's values are always its pixel's.
            mm[g] = V::load(&cur[6][g * W]);
            mi[g] = V::load(&cur[7][g * W]);
            if (kConv) {
                cs[g] = V::load(&cur[kState][g * W]);
                cb[g] = V::load(&cur[kBonus][g * W]);
                cm[g] = V::load(&cur[kConvMin][g * W]);
            }
            it[g] = V::k(0);
            if (sp.track) {
                alignas(64) double its[W];
                for (int w = 0; w < W; w++) its[w] = static_cast<double>(s.clock - s.start[g * W + w]);
                it[g] = V::load(its);
            }
        }
        for (int k = 0; k < K; k++) {
#pragma GCC unroll 4
            for (int g = 0; g < G; g++) {
                const N sx = v[g][0], sy = v[g][1];
                N px = v[g][2], py = v[g][3];
                guard[g] = V::mor(guard[g], VS::template step<F, kHyper>(v[g], c[g], sp));
                if (kConv && sp.post) {
                    if (kHyper)
                        VS::template renorm<true>(v[g][0], v[g][1], v[g][6], v[g][7], cs[g], cb[g], sp);
                    else
                        VS::template renorm<false>(v[g][0], v[g][1], px, py, cs[g], cb[g], sp);
                }
                N xs = V::k(0), ys = V::k(0);
                if (sp.map == 2) {
                    xs = v[g][0] * v[g][0];
                    ys = v[g][1] * v[g][1];
                }
                const N m = VS::mapValue(sp.map, v[g][0], v[g][1], xs, ys);
                M e = V::none();
                if (sp.bio) e = V::mor(V::gt(V::abs(v[g][0]), zl), V::gt(V::abs(v[g][1]), zl));
                if (kConv && sp.renorm) {   // the convergence path; ended lanes are replayed
                    if (!sp.noEscape) e = V::mor(e, V::gt(m, bail));
                    e = V::mor(e, V::gt(cs[g], zero));
                    if (sp.loopTest) {
                        const N u = v[g][0] - one, d = u * u + v[g][1] * v[g][1];
                        e = V::mor(e, V::mor(V::gt(d, bail), V::le(d, eps)));
                        cm[g] = d;
                        if (sp.loopStill) {
                            const N ex = v[g][0] - sx, ey = v[g][1] - sy, q = ex * ex + ey * ey;
                            e = V::mor(e, V::le(q, eps));
                            cm[g] = q;
                        }
                    }
                } else {
                    e = V::mor(e, V::gt(m, bail));
                    if (sp.floatEnd)
                        e = V::mor(e, V::mor(V::gt(V::abs(v[g][0]), fmax), V::gt(V::abs(v[g][1]), fmax)));
                }
                hit[g] = V::mor(hit[g], e);
                if (sp.track) {
                    const N lv = V::abs(sp.levelMap ? m : V::blend(V::le(m, tiny), V::k(0), V::sqrt(m)));
                    const M upd = V::mandn(hit[g], V::lt(lv, mm[g]));
                    it[g] = it[g] + V::k(1.0);
                    mm[g] = V::blend(upd, lv, mm[g]);
                    mi[g] = V::blend(upd, it[g], mi[g]);
                }
            }
        }
        Bits mask = 0, guarded = 0;
        for (int g = 0; g < G; g++) {
            for (int k = 0; k < kStep; k++) V::store(&nxt[slot(k)][g * W], v[g][k]);
            V::store(&nxt[6][g * W], mm[g]);
            V::store(&nxt[7][g * W], mi[g]);
            if (kConv) {
                V::store(&nxt[kState][g * W], cs[g]);
                V::store(&nxt[kBonus][g * W], cb[g]);
                V::store(&nxt[kConvMin][g * W], cm[g]);
            }
            unsigned b = V::bits(hit[g]);
            asm volatile("" : "+r"(b));   // the block is done before the status read
            mask |= static_cast<Bits>(b) << (g * W);
            guarded |= static_cast<Bits>(V::bits(guard[g])) << (g * W);
        }
        s.clock += K;
        if (s.clock - oldest >= iterations)
            for (int l = 0; l < L; l++)
                if (s.clock - s.start[l] >= iterations) mask |= Bits{1} << l;
        const Bits was = s.active;
        if (csrFaults()) {
            csrClear();
            for (Bits m = was; m; m &= m - 1) fallback(__builtin_ctzll(m));
        } else {
            guarded &= was;
            for (Bits m = guarded; m; m &= m - 1) fallback(__builtin_ctzll(m));
            if (mask &= was & ~guarded) {
                int done[kMaxLanes], ndone = 0;
                for (Bits m = mask; m; m &= m - 1) {
                    const int l = __builtin_ctzll(m);
                    const int e = replay(l);
                    if (e > 0) done[ndone++] = l;
                    if (e < 0) fallback(l);
                }
                const bool faulted = csrFaults() != 0;
                if (faulted) csrClear();
                for (int k = 0; k < ndone; k++) {
                    if (faulted) job.res[s.idx[done[k]]].state = 1;
                    fill(done[k], nxt);
                }
            }
            mask |= guarded;
        }
        if (s.active != was || mask) oldest = oldestStart();
        s.cur ^= 1;
        double(*t)[kMaxLanes] = cur;
        cur = nxt;
        nxt = t;
    }
}

// The entry of a formula: its lanes with or without the convergence test (p6 always has it).
// GC, GH: groups in complex and hypercomplex mode; hypercomplex mode with the convergence test
// keeps the previous H and three more values a lane, and runs best with one group.
template <class V, int F, int GC, int GH, int K>
void formulaLanes(FormulaLanes& s, const FormulaJob& job) {
    const LaneSetup& sp = *job.setup;
    const bool conv = F == kLaneP6 || sp.post || sp.renorm;
    if (conv) {
        if (sp.hyper)
            runFormulaLanes<V, F, true, true, 1, K>(s, job);
        else
            runFormulaLanes<V, F, false, true, GC, K>(s, job);
    } else if constexpr (F != kLaneP6) {
        if (sp.hyper)
            runFormulaLanes<V, F, true, false, GH, K>(s, job);
        else
            runFormulaLanes<V, F, false, false, GC, K>(s, job);
    }
}

// The entry of a vector kind: the formula's lanes.
template <class V, int GC, int GH, int K>
void formulaKind(FormulaLanes& s, const FormulaJob& job) {
    switch (job.setup->formula) {
    case kLaneP0: formulaLanes<V, kLaneP0, GC, GH, K>(s, job); break;
    case kLaneP1: formulaLanes<V, kLaneP1, GC, GH, K>(s, job); break;
    case kLaneP2: formulaLanes<V, kLaneP2, GC, GH, K>(s, job); break;
    case kLaneP3: formulaLanes<V, kLaneP3, GC, GH, K>(s, job); break;
    case kLaneP4: formulaLanes<V, kLaneP4, GC, GH, K>(s, job); break;
    case kLaneP5: formulaLanes<V, kLaneP5, GC, GH, K>(s, job); break;
    case kLaneP6: formulaLanes<V, kLaneP6, GC, GH, K>(s, job); break;
    case kLaneP7: formulaLanes<V, kLaneP7, GC, GH, K>(s, job); break;
    default: formulaLanes<V, kLaneP8, GC, GH, K>(s, job); break;
    }
}

}  // namespace

// Hypercomplex mode of the ten formulas: each variant steps H in the bicomplex algebra and
// projects it onto nzx, nzy for the loop.
#include <cmath>

#include "formulas/formulas.h"
#include "formulas/hcplx.h"

namespace {

inline Hyper pixelC(const Orbit& o) { return {o.pcr, o.pci, o.pcj, o.pck}; }
inline Hyper add(const Hyper& a, const Hyper& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.t + b.t};
}

// The first step of an orbit builds H from zx, zy. hyperinit has to be 0 by then, or the step
// would carry on from the H of an earlier orbit.
inline void begin(Orbit& o, const Plot& p) {
    if (!o.hyperinit) hyperstart(o, p);
}

// Projection, then the Renormalize post-step when qflag is set.
inline void finish(Orbit& o, const Plot& p) {
    hyperproject(o, p);
    if (o.run.qflag) hrenormtest(o, p);
}

// The complex p8 step on one half with its constant (j, k).
Cplx p8Half(Cplx w, double j, double k, bool whole) {
    const double x = w.x, y = w.y;
    if (x > 0) return {x * x - y * y - 1, 2 * x * y};
    return {x * x - y * y - 1 + j * x, 2 * x * y + k * (whole ? x : y)};
}

}  // namespace

// sliceflag decides whether the imaginary part of z lands in the third component or the second; hj
// takes the other. P starts at 0, so the first p7 step has no memory term.
void hyperstart(Orbit& o, const Plot& p) {
    if (p.f.sliceflag)
        o.H = {o.zx, p.f.hj, o.zy, p.f.hk};
    else
        o.H = {o.zx, o.zy, p.f.hj, p.f.hk};
    o.P = {0, 0, 0, 0};
    o.hyperinit = 1;
}

void hyperproject(Orbit& o, const Plot& p) {
    Hyper& h = o.H;
    // h refers to o.H, so the swap changes the orbit itself and feeds the next step, not just the
    // projection. (1, 2, 3, 4) becomes (2, 1, -4, -3), which projects to nzx = 2 and nzy =
    // sqrt(26), about 5.10.
    if (p.f.switchflag) h = {h.y, h.x, -h.t, -h.z};
    o.nzx = h.x;
    double s = h.y * h.y + h.z * h.z + h.t * h.t;
    o.nzy = s > kTiny ? std::sqrt(s) : 0;
}

void hyperP0(Orbit& o, const Plot& p) {
    begin(o, p);
    o.H = add(hcplxsqr(o.H), pixelC(o));
    finish(o, p);
}

void hyperP1(Orbit& o, const Plot& p) {
    begin(o, p);
    // h refers to o.H, so the product goes to t and H is overwritten only once h is no longer
    // needed.
    const Hyper& h = o.H;
    Hyper t = hcplxmul(h, {1 - h.x, -h.y, -h.z, -h.t});
    o.H = hcplxmul(t, pixelC(o));
    finish(o, p);
}

void hyperP2(Orbit& o, const Plot& p) {
    begin(o, p);
    Hyper r = hcplxrecip(o.H, o, p.f);
    const Hyper& h = o.H;
    o.H = hcplxmul(pixelC(o), {h.x - r.x, h.y - r.y, h.z - r.z, h.t - r.t});
    finish(o, p);
}

void hyperP3(Orbit& o, const Plot& p) {
    begin(o, p);
    o.H = hcplxmul(hcplxsqr(o.H), pixelC(o));
    o.H.x = o.H.x - 1;
    finish(o, p);
}

void hyperP4(Orbit& o, const Plot& p) {
    begin(o, p);
    const Hyper c = pixelC(o);
    Hyper num = hcplxsqr(c);
    o.H = hcplxdiv(num, add(hcplxsqr(o.H), c), o, p.f);
    finish(o, p);
}

void hyperP5(Orbit& o, const Plot& p) {
    begin(o, p);
    o.H = add(hcplxcube(o.H), pixelC(o));
    finish(o, p);
}

// Does not go through finish, because p6 runs one of its two convergence tests whatever qflag
// says. Both need the projection done first.
void hyperP6(Orbit& o, const Plot& p) {
    begin(o, p);
    const Hyper& h = o.H;
    Hyper q = hcplxsqr(h);
    Hyper num{q.x + o.pcr - 1, q.y + o.pci, q.z + o.pcj, q.t + o.pck};
    Hyper den{2 * h.x + o.pcr - 2, 2 * h.y + o.pci, 2 * h.z + o.pcj, 2 * h.t + o.pck};
    o.H = hcplxsqr(hcplxdiv(num, den, o, p.f));
    hyperproject(o, p);
    if (o.run.newflag)
        hnewtontest(o, p);
    else
        hrenormtest(o, p);
}

void hyperP7(Orbit& o, const Plot& p) {
    begin(o, p);
    o.run.limit = std::floor(o.run.limit);
    const double m = o.run.limit;
    // The memory factor is the sum of the three non-real parts of C; with pcj and pck at 0 it is
    // pci, as in the complex step.
    const double k = o.pci + o.pcj + o.pck;
    // A copy, not a reference: the old value is still needed for P after the new one is worked
    // out.
    const Hyper h = o.H;
    const Hyper& pr = o.P;
    // For m from -2 to -1 neither branch runs and H keeps its value.
    Hyper n = h;
    if (m >= 0 && m < 2) {
        Hyper q = hcplxsqr(h);
        n = {q.x + o.pcr + k * pr.x, q.y + k * pr.y, q.z + k * pr.z, q.t + k * pr.t};
    } else if (m >= 2 || m <= -3) {
        Hyper a, b;
        if (m >= 2) {
            a = hcplxpowr(h, m, o, p.f);
            b = hcplxpowr(h, m - 1, o, p.f);
        } else {
            const double mm = std::fabs(m);
            a = hcplxpowr(h, mm, o, p.f);
            b = hcplxpowr(h, mm - 2, o, p.f);
        }
        n = {a.x + o.pcr * b.x + k * pr.x, a.y + o.pcr * b.y + k * pr.y,
             a.z + o.pcr * b.z + k * pr.z, a.t + o.pcr * b.t + k * pr.t};
    }
    // P may change only now, since pr refers to it and the sums above need the value from the step
    // before.
    o.P = h;
    o.H = n;
    hyperproject(o, p);
    // hrenormtest overwrites P.x and P.y, which here also hold the memory of the last step. With a
    // whole arglimit it is skipped and P stays as set above.
    if (o.run.qflag && !wholeNumber(p.f.arglimit)) hrenormtest(o, p);
}

void hyperP8(Orbit& o, const Plot& p) {
    begin(o, p);
    const Hyper& h = o.H;
    const bool whole = wholeNumber(p.f.arglimit);
    // C is split by the same rule as H. Each half tests its own real part, so the two can take
    // different branches: H = (1, 0, 0, 2) gives real parts -1 and 3.
    Cplx a = p8Half({h.x - h.t, h.y + h.z}, o.pcr - o.pck, o.pci + o.pcj, whole);
    Cplx b = p8Half({h.x + h.t, h.y - h.z}, o.pcr + o.pck, o.pci - o.pcj, whole);
    o.H = hjoin(a, b);
    finish(o, p);
}

void hyperP9(Orbit& o, const Plot& p) {
    begin(o, p);
    // Function 9 reads o.H as its exponent, so H must stay unchanged until both functions have
    // been evaluated.
    Hyper a = applyhfn(o.H, p.f.fn2, o, p.f);
    Hyper b = hcplxmul(pixelC(o), applyhfn(o.H, p.f.fn1, o, p.f));
    o.H = {a.x - b.x, a.y - b.y, a.z - b.z, a.t - b.t};
    finish(o, p);
}

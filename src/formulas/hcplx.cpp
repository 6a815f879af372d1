// Hypercomplex operations: products and squares on the four components, everything else
// through the complex library on the two halves (half a first, then half b).
#include "formulas/hcplx.h"

namespace {

// Applies complex function n to both halves and joins the results.
Hyper splitApply(const Hyper& h, int n, Orbit& o, const Figure& f) {
    Cplx a, b;
    hsplit(h, a, b);
    Cplx ra = applyfn(a, n, o, f);
    Cplx rb = applyfn(b, n, o, f);
    return hjoin(ra, rb);
}

}  // namespace

Hyper hcplxmul(const Hyper& h1, const Hyper& h2) {
    return {h1.x * h2.x - h1.y * h2.y - h1.z * h2.z + h1.t * h2.t,
            h1.x * h2.y + h1.y * h2.x - h1.z * h2.t - h1.t * h2.z,
            h1.x * h2.z + h1.z * h2.x - h1.y * h2.t - h1.t * h2.y,
            h1.x * h2.t + h1.t * h2.x + h1.y * h2.z + h1.z * h2.y};
}

Hyper hcplxsqr(const Hyper& h) {
    return {h.x * h.x - h.y * h.y - h.z * h.z + h.t * h.t,
            2 * h.x * h.y - 2 * h.z * h.t,
            2 * h.x * h.z - 2 * h.y * h.t,
            2 * h.x * h.t + 2 * h.y * h.z};
}

Hyper hcplxcube(const Hyper& h) {
    Cplx a, b;
    hsplit(h, a, b);
    Cplx ra = cplxcube(a);
    Cplx rb = cplxcube(b);
    return hjoin(ra, rb);
}

Hyper hcplxrecip(const Hyper& h, Orbit& o, const Figure& f) {
    return splitApply(h, 10, o, f);
}

Hyper hcplxdiv(const Hyper& h1, const Hyper& h2, Orbit& o, const Figure& f) {
    return hcplxmul(h1, hcplxrecip(h2, o, f));
}

Hyper hcplxpow(const Hyper& h, const Hyper& e, Orbit& o, const Figure& f) {
    Cplx a, b, ea, eb;
    hsplit(h, a, b);
    hsplit(e, ea, eb);
    Cplx ra = cplxpow(a, ea, o, f);
    Cplx rb = cplxpow(b, eb, o, f);
    return hjoin(ra, rb);
}

Hyper hcplxpowr(const Hyper& h, double p, Orbit& o, const Figure& f) {
    Cplx a, b;
    hsplit(h, a, b);
    Cplx ra = cplxpowr(a, p, o, f);
    Cplx rb = cplxpowr(b, p, o, f);
    return hjoin(ra, rb);
}

Hyper hcplxabs(const Hyper& h) {
    Cplx a, b;
    hsplit(h, a, b);
    return {(cplxabs(a) + cplxabs(b)) / 2, 0, 0, 0};
}

Hyper applyhfn(const Hyper& h, int n, Orbit& o, const Figure& f) {
    const Hyper c{o.pcr, o.pci, o.pcj, o.pck};
    switch (n) {
    case 8: return hcplxpow(h, c, o, f);
    case 9: return hcplxpow(h, o.H, o, f);
    case 10: return hcplxrecip(h, o, f);
    case 11: return hcplxsqr(h);
    case 12: return hcplxcube(h);
    case 13: return hcplxabs(h);
    case 14: return hcplxpow(h, {0.5, 0, 0, 0}, o, f);
    case 15: return h;
    case 16:
        if (wholeNumber(f.arglimit)) return {h.x, -h.y, -h.z, h.t};
        return {h.x, -h.y, -h.z, -h.t};
    case 23: return hcplxmul(h, c);
    case 24: return {1, 0, 0, 0};
    case 33:
    case 34: {
        Hyper t = splitApply(h, n == 33 ? 2 : 0, o, f);
        return {1 - t.x, -t.y, -t.z, -t.t};
    }
    case 35: {
        Hyper k = hcplxcube(h);
        Hyper q = hcplxsqr(h);
        return {k.x / 6 - 1.5 * q.x + 3 * h.x - 1, k.y / 6 - 1.5 * q.y + 3 * h.y,
                k.z / 6 - 1.5 * q.z + 3 * h.z, k.t / 6 - 1.5 * q.t + 3 * h.t};
    }
    case 38: {
        // Both halves give the same value c^(s+si); joining them could overflow the sum.
        Cplx a, b;
        hsplit(h, a, b);
        Cplx v = applyfn(a, 38, o, f);
        applyfn(b, 38, o, f);
        return {v.x, v.y, 0, 0};
    }
    case 39: return {0, 0, 0, 0};
    default:
        // The circular and hyperbolic functions, exp, ln, their inverses and reciprocals,
        // and 36, 37, 40..42: the complex function on each half. Any other n swaps the
        // parts of each half, as 42 does.
        return splitApply(h, n, o, f);
    }
}

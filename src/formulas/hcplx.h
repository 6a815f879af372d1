// Hypercomplex (bicomplex) arithmetic and the hypercomplex form of the 43 functions. A value
// splits into two complex halves; most operations run the complex library on each half.
#pragma once

#include "formulas/cplx.h"

// h = (x, y, z, t) splits into a = (x - t, y + z) and b = (x + t, y - z).
inline void hsplit(const Hyper& h, Cplx& a, Cplx& b) {
    a = {h.x - h.t, h.y + h.z};
    b = {h.x + h.t, h.y - h.z};
}
inline Hyper hjoin(Cplx a, Cplx b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.y - b.y) / 2, (b.x - a.x) / 2};
}

Hyper hcplxmul(const Hyper& h1, const Hyper& h2);
Hyper hcplxsqr(const Hyper& h);
Hyper hcplxcube(const Hyper& h);
// 1/h per half; a zero half gives zero there (and raises abortflag when code1 is 6).
Hyper hcplxrecip(const Hyper& h, Orbit& o, const Figure& f);
Hyper hcplxdiv(const Hyper& h1, const Hyper& h2, Orbit& o, const Figure& f);
Hyper hcplxpow(const Hyper& h, const Hyper& e, Orbit& o, const Figure& f);
Hyper hcplxpowr(const Hyper& h, double p, Orbit& o, const Figure& f);
// Mean of the two halves' moduli in x; y, z, t are 0.
Hyper hcplxabs(const Hyper& h);

// Function n in hypercomplex form (any n outside 0..41 is 42). Reads C = (pcr, pci, pcj, pck)
// and the orbit value o.H, and f.arglimit (function 16).
Hyper applyhfn(const Hyper& h, int n, Orbit& o, const Figure& f);

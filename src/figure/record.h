// FigureRecord layout: one table of (field, offset, kind) and little-endian accessors.
#pragma once

#include <cstdint>
#include <cstring>

#include "figure/figure.h"

// X(name, offset, kind): kind is D (double), D6 (six doubles), I32, I16 (int16),
// U16 (uint16) or T (text slot, size from the field).
#define KORVO_RECORD_FIELDS(X) \
    X(cr, 0, D) X(ci, 8, D) X(rmax, 16, D) X(rmin, 24, D) X(imax, 32, D) X(imin, 40, D) \
    X(contcr, 48, D) X(contci, 56, D) X(contcol, 64, D) X(convlimit, 72, D) \
    X(spare1, 80, D6) X(spare2, 128, D6) X(limit, 176, D) X(cutoff, 184, D) X(extraval, 192, D) \
    X(code1, 200, I32) X(cy, 204, D) X(cz, 212, D) X(cw, 220, D) X(auxx, 228, D) X(auxy, 236, D) \
    X(evenonly, 244, I16) X(exclude, 246, I16) X(angleflag, 248, I16) X(solidflag, 250, I16) \
    X(rtl, 252, D) X(itl, 260, D) X(quarterflag, 276, I16) X(auxflag, 278, I16) \
    X(fastflag, 284, I16) X(filter, 286, I16) X(penmode, 288, I16) X(epsilon2, 292, D) \
    X(startcolor, 300, I16) X(endcolor, 302, I16) X(biomorph, 332, I16) X(angleonly, 336, I16) \
    X(aspect, 344, I16) X(bailtext, 348, T) X(inittext, 400, T) X(formulatext, 452, T) \
    X(gradflag, 1476, I16) X(fn3, 1478, I16) X(fn4, 1480, I16) X(symmetry, 1482, I16) \
    X(qfactor, 1484, I16) X(decompangle, 1486, I16) X(sliceflag, 1488, I16) \
    X(outlinecolor, 1490, I16) X(si, 1492, D) X(tessx0, 1500, I16) X(tessx1, 1502, I16) \
    X(tessy0, 1504, I16) X(tessy1, 1506, I16) X(epsilon, 1508, D) X(spinflag, 1516, I16) \
    X(splitflag, 1518, I16) X(rotation, 1520, I16) X(version, 1522, I16) X(spare3, 1524, U16) \
    X(defaultflag, 1526, I16) X(fn1, 1528, I16) X(fn2, 1530, I16) X(switchflag, 1532, I16) \
    X(convcolor, 1534, I16) X(addflag, 1536, I16) X(multflag, 1538, I16) X(arglimit, 1540, D) \
    X(cx, 1548, D) X(hj, 1556, D) X(hk, 1564, D) X(cj, 1572, D) X(ck, 1580, D) X(Ox, 1588, D) \
    X(Oy, 1596, D) X(radius, 1604, D) X(boundflag, 1612, I16) X(zlimit, 1614, I16) \
    X(iterations, 1616, I16) X(sector, 1618, I16) X(rsteps, 1620, I16) X(contbufcol, 1622, I16) \
    X(invert, 1624, I16) X(degree, 1626, I16) X(julia, 1628, I16) X(continueflag, 1630, I16) \
    X(extracolor, 1632, I16) X(limitflag, 1634, I16) X(epflag, 1636, I16) X(levelflag, 1638, I16) \
    X(setflag, 1640, I16) X(bioflag, 1642, I16) X(newflag, 1644, I16) X(qflag, 1646, I16) \
    X(preflag, 1648, I16) X(phflag, 1650, I16) X(regionmode, 1652, I16) X(potmap, 1654, I16) \
    X(colorflag, 1656, I16) X(z, 1658, T) X(z2, 1739, T) X(z3, 1820, T)

namespace off {
#define KORVO_OFFSET(name, offset, kind) constexpr int name = offset;
KORVO_RECORD_FIELDS(KORVO_OFFSET)
#undef KORVO_OFFSET
constexpr int formulatextOld = 964;   // slot of formulatext before version 322
constexpr int reserved338 = 338;      // read by the figure report only
}  // namespace off

inline double getD(const FigureRecord& r, int o) {
    uint64_t u = 0;
    for (int i = 7; i >= 0; i--) u = (u << 8) | r.bytes[o + i];
    double d;
    memcpy(&d, &u, 8);
    return d;
}
inline void putD(FigureRecord& r, int o, double d) {
    uint64_t u;
    memcpy(&u, &d, 8);
    for (int i = 0; i < 8; i++) r.bytes[o + i] = uint8_t(u >> (8 * i));
}
inline int getI16(const FigureRecord& r, int o) { return int16_t(uint16_t(r.bytes[o] | (r.bytes[o + 1] << 8))); }
inline int getU16(const FigureRecord& r, int o) { return uint16_t(r.bytes[o] | (r.bytes[o + 1] << 8)); }
inline void put16(FigureRecord& r, int o, int v) {
    r.bytes[o] = uint8_t(v);
    r.bytes[o + 1] = uint8_t(unsigned(v) >> 8);
}
inline int getI32(const FigureRecord& r, int o) {
    return int32_t(uint32_t(r.bytes[o]) | uint32_t(r.bytes[o + 1]) << 8 | uint32_t(r.bytes[o + 2]) << 16 |
                   uint32_t(r.bytes[o + 3]) << 24);
}
inline void putI32(FigureRecord& r, int o, int v) {
    for (int i = 0; i < 4; i++) r.bytes[o + i] = uint8_t(uint32_t(v) >> (8 * i));
}
// Reads a text slot of n bytes into dst (size n); an unterminated slot is cut at n-1.
inline void getText(const FigureRecord& r, int o, char* dst, int n) {
    int len = 0;
    while (len < n - 1 && r.bytes[o + len]) len++;
    memcpy(dst, r.bytes + o, len);
    dst[len] = '\0';
}
// Writes a text into a slot of n bytes, NUL-terminated; the bytes after it are zeroed.
inline void putText(FigureRecord& r, int o, const char* src, int n) {
    int len = int(strnlen(src, size_t(n - 1)));
    memcpy(r.bytes + o, src, len);
    memset(r.bytes + o + len, 0, n - len);
}

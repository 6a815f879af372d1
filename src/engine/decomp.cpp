// Angle of z, binary and continuous decomposition, and the colouring of points that the
// Renormalize test found converged.
#include <cmath>

#include "engine/colour.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Angle of the final z made positive (0..2pi).
double positiveAngle(const Orbit& o) {
    double t = zangle(o.zx, o.zy);
    if (t < 0) t = t + kTwoPi;
    return t;
}

// First of `count` sectors of width w that holds t; count when none does.
int findSector(double t, double w, int count) {
    int i = 0;
    for (; i < count; i++)
        if (i * w <= t && t < (i + 1) * w) break;
    return i;
}

// Sector of the continuous decomposition, compressed into the colour range when there are
// more sectors than colours.
int continuousSector(const Orbit& o, const Plot& p, bool& compressed) {
    const int angles = p.f.decompangle;
    int i = findSector(positiveAngle(o), kTwoPi / angles, angles);
    compressed = p.crange < angles;
    if (compressed) i = i * p.crange / angles;
    return i;
}

}  // namespace

double zangle(double x, double y) {
    if (std::fabs(x) > 2.2250738585072014e-308) {
        double a = std::atan(y / x);
        if (x < 0 && y >= 0) a = a + kPi;
        else if (x < 0 && y < 0) a = a - kPi;
        return a;
    }
    if (y > 0) return 1.5707963267948966;
    if (y < 0) return -1.5707963267948966;
    return 0;
}

void decomposition(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    if (f.preflag == 2 || f.preflag == 4) {
        bool compressed;
        int i = continuousSector(o, p, compressed);
        int e = f.angleonly ? 0 : escapeColour(o, p);
        o.pixcolor = safeMod(wrapAdd(i, e), p.crange);
        return;
    }
    double t = zangle(o.zx, o.zy);
    int h = (t < 0 || t > kPi) ? 2 : 1;
    int half = p.ncolors / 2;
    int v = half * (h - 1);
    if (!f.angleonly) v = wrapAdd(v, safeMod(escapeColour(o, p), half));
    o.pixcolor = wrapAbs(v);
}

void convergenceColour(Orbit& o, const Plot& p) {
    const Figure& f = p.f;
    const int v = p.convvariant < 1 ? 1 : p.convvariant;
    if (f.preflag == 2 || f.preflag == 4) {
        bool compressed;
        int i = continuousSector(o, p, compressed);
        if (compressed) i = i / v;
        int g = p.crange * (o.convstate - 1) / v;
        int e = f.angleonly ? 0 : escapeColour(o, p);
        o.pixcolor = safeMod(wrapAdd(wrapAdd(i, g), e), p.crange);
        return;
    }
    int c;
    if (f.preflag == 1 || f.preflag == 3) {
        c = p.ncolors / (2 * v) - 1;
        double w = v < 2 ? kPi : kTwoPi / v;
        int i = findSector(positiveAngle(o), w, v);
        if (i < v) o.convstate += i + 1;
    } else {
        c = p.ncolors / v - 1;
    }
    int e = c * (o.convstate - 1);
    if (!f.angleonly) e = wrapAdd(e, safeMod(escapeColour(o, p), c));
    o.pixcolor = wrapAbs(e);
    if (o.pixcolor == p.crange) o.pixcolor = p.crange - 1;
}

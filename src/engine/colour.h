// Colour stages of one pixel: potential, colour value (escape, level, angle, decomposition,
// convergence colouring), tail-end filters, and the final write into the picture.
#pragma once

#include <climits>

#include "formulas/orbit.h"

// Integer conversions of the colour arithmetic. A value outside the int range (or NaN)
// truncates to INT_MIN, as the processor's own conversion does; sums and absolute values
// wrap instead of overflowing.
inline int truncInt(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
    return static_cast<int>(v);
}
inline int wrapAdd(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
inline int wrapAbs(int a) { return a < 0 ? static_cast<int>(0u - static_cast<unsigned>(a)) : a; }
// Remainder and quotient that count a zero divisor as 0 instead of faulting.
inline int safeMod(int a, int b) { return b == 0 || b == -1 ? 0 : a % b; }
inline int safeDiv(int a, int b) {
    if (b == 0) return 0;
    if (b == -1) return static_cast<int>(0u - static_cast<unsigned>(a));
    return a / b;
}

// Once per plot, after p.f and p.argn are set: palbase, region centre and span, level
// constants, potflag, colour range, split sizes and the Renormalize variant.
void colourSetup(Plot& p);

// Per-pixel reset of the colour and filter state. Call before the coordinate mapping,
// while o still holds the previous pixel's final z (zero before the first pixel).
void colourReset(Orbit& o, const Plot& p);

// Tail-end filter accumulation with the new z (x, y); o.curiter holds the iteration number.
void filterAccumulate(Orbit& o, const Plot& p, int filter, double x, double y);

// The boundary probe found the pixel interior with epflag 3: clear the trap accumulator.
void trapClear(Orbit& o);

// Potential stage for escape count n; call only when p.potflag is set.
void colourPotential(Orbit& o, const Plot& p, int n);

// Colour-value stage (traps, decomposition, convergence, escape and level colouring):
// sets o.pixcolor from o.icount and the final orbit.
void colourValue(Orbit& o, const Plot& p);

// Final stage: filter result, slope/cutoff, split palette, modulus, even-only, then writes
// the byte(s) at picture position (bufcol, bufrow) with the pen mode and symmetric copies.
// column, row are the plot coordinates of the pixel. Writes outside the picture are skipped.
void colourFinal(Orbit& o, const Plot& p, int column, int row, int bufcol, int bufrow);

// The single colourings, for the stages above and for tests.
double zangle(double x, double y);           // angle of (x, y) in -pi..pi
int escapeColour(Orbit& o, const Plot& p);    // returns and sets o.pixcolor
void levelColour(Orbit& o, const Plot& p);
void angleColour(Orbit& o, const Plot& p);
void decomposition(Orbit& o, const Plot& p);
void convergenceColour(Orbit& o, const Plot& p);
void filterResult(Orbit& o, const Plot& p, int filter);

// Colour stages of one pixel: potential, colour value (escape, level, angle, decomposition,
// convergence colouring), tail-end filters, and the final write into the picture.
#pragma once

#include "formulas/orbit.h"

// Once per plot, after p.f and p.argn are set: palbase, region centre and span, level
// constants, potflag, colour range, split sizes and the Renormalize variant.
void colourSetup(Plot& p);

// Per-pixel reset of the colour and filter state. Call before the coordinate mapping,
// while o still holds the previous pixel's final z (zero before the first pixel).
void colourReset(Orbit& o, Plot& p);

// Tail-end filter accumulation with the new z (x, y); o.curiter holds the iteration number.
void filterAccumulate(Orbit& o, Plot& p, int filter, double x, double y);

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
void colourFinal(Orbit& o, Plot& p, int column, int row, int bufcol, int bufrow);

// The single colourings, for the stages above and for tests.
double zangle(double x, double y);           // angle of (x, y) in -pi..pi
int escapeColour(Orbit& o, const Plot& p);    // returns and sets o.pixcolor
void levelColour(Orbit& o, const Plot& p);
void angleColour(Orbit& o, const Plot& p);
void decomposition(Orbit& o, const Plot& p);
void convergenceColour(Orbit& o, const Plot& p);
void filterResult(Orbit& o, const Plot& p, int filter);

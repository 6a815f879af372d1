// Deep plots (engine-internal): figures whose pixel step is too fine for doubles, plotted
// from reference orbits in high precision (deep/).
#pragma once

#include "deep/deep.h"
#include "engine/run.h"

enum { kDeepDirect = 1, kDeepStepped = 2 };

// Decides whether the plot goes deep and prepares it (on the calling thread, pumping and
// stoppable): sets p.deep and p.deepmode, turns a deep region by the figure's rotation, and
// records the region and the options left out in res. Null for a plot of doubles, or when
// the stop came during the reference orbit (the scan then stops at its first pixel).
DeepPlanPtr deepSetup(Plot& p, PlotRun& r, PlotResult& res);
// The loop of a deep pixel (after the mapping): its count, with the orbit's registers as the
// double loops leave them.
int deepCount(PlotRun& r, int column, int row);
// Boundary Scan's probe of a deep pixel: 1 when one of its four neighbours escapes.
int deepProbe(Orbit& o, const Plot& p, int column, int row);

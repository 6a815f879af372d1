// Per-pixel orbit registers (Orbit) and plot-wide values (Plot) shared by the formula
// step functions, the complex libraries and the engine's loops and colour stages.
#pragma once

#include "figure/figure.h"

struct DeepPlan;
struct DeepOrbit;

struct Hyper {   // hypercomplex value: four components of the commutative algebra
    double x, y, z, t;
};

// Values a plot changes while its pixels are computed. Each worker starts with the figure's
// values and keeps its own copy; the driver merges them into the plot's result in scan order.
constexpr int kNoDegree = -2147483647 - 1;   // degree not written by this piece of work
struct RunChanges {
    // p6 and "Use default function type" change them. Side by side at the start, so that the
    // General loop tests both with one compare at every step.
    int qflag, newflag;
    double limit;            // p7's exponent, floored by its step
    int degree;              // written by Renormalize (kNoDegree until then)
    int repeatmode;          // Repeat mode ends at the first pass that aborts
    // Filter 18 starts each pixel with the previous pixel's final z (one thread only).
    double xmin, xmax, ymin, ymax;
};

struct Orbit {
    double zx, zy;           // current z
    double nzx, nzy;         // new z written by a step function
    double ozx, ozy;         // z before the last step
    double pcr, pci, pcj, pck; // pixel constant c
    double xsq, ysq;         // cached squares of zx, zy
    int sqflag;              // 1 when xsq, ysq belong to the current z
    double mapval;           // Map quantity of the current z
    double minmap, minmap2;  // smallest |Map value| along the orbit
    int miniter;             // iteration (1-based) at which minmap/minmap2 last dropped
    double curiter;          // current iteration number, read by filters and traps
    int abortflag;           // raised by a complex function that cannot compute a value
    int convstate, convbonus, convtested; // Renormalize convergence state
    int interior;            // Boundary Scan found the pixel interior
    int mapneeded;           // convergence path still needs the Map quantity
    int evenflag;            // last iteration number was even
    int icount;              // escape count handed to the colour stages
    int hyperinit;           // first-step flag of the hypercomplex mode (slot 0)
    Hyper H, P;              // hypercomplex z and its previous value (p7, hrenormtest)
    // Tail-end filter and trap accumulators (engine).
    // Colour stages and tail-end filters (engine/colour.h).
    double potential;        // result of the potential stage
    int pixcolor;            // the pixel's colour value
    int slopedone, splitdone; // slope / split palette already applied by the colour-value stage
    int fsum;                // integer filter accumulator
    double facc, fbcc, fcc;  // floating filter accumulators
    int fxflag, fyflag;      // crossing state of filter 14
    int fsign;               // last direction of r2 (filter 17)
    double prevr2;           // r2 of the previous accumulation call (filter 17)
    RunChanges run;          // what this worker's pixels changed so far
    DeepOrbit* deeporbit;    // the deep orbit a deep plot's step function advances
};

// Plot-wide values fixed by the driver before the first pixel and read-only while pixels are
// computed. `f` is the driver's copy of the figure after the plot's set-up (solid-guessing
// sizes, the corners turned by the rotation, the inversion circle chosen); what pixels change
// lives in Orbit::run.
struct Plot {
    Figure f;
    double delxr, delxi, delyr, delyi; // pixel steps
    double bailout;
    int formula;      // formula step table index 1..10
    int argn;         // integer value of z3
    int hyperflag;    // any of cj, ck, hj, hk non-zero
    // Colour values set by colourSetup (engine/colour.h).
    int palbase;      // palette entry of colour value 0
    int crange, ncolors;
    int splitdiv, splitsize;
    double levelscale, itscale;
    int potflag;      // potential stage runs (colorflag 1 or 3)
    double ocx, ocy;  // region centre, recorded before the rotation
    double ospan;     // span of the region for filters 1, 2, 3 and 11
    int convvariant;  // Renormalize variant (2 or 3 with qflag, else 0)
    int palcolors;    // colours of the palette (colour range when the figure gives none)
    // Picture target of the final stage, filled by the driver from the PlotTarget: rows
    // bandtop .. bandtop + bandrows - 1 (from the top) of a picwidth x picheight picture,
    // held bottom-up `stride` bytes apart.
    unsigned char* pic;
    int picwidth, picheight;
    long stride;
    int bandtop, bandrows;
    int bandskip;     // pixels are independent: a line scan skips the rows outside the band
    int colbase, rowbase; // picture column and row of plot pixel (0, 0)
    int symactive, halfcol, halfrow;
    // Loop selection and mapping state of the pixel evaluation (engine).
    int fasttest;     // Fast loop test: 1 Fast/Mandelbrot, 4 Fast/Biomorph, 0 count only
    int inlinepath;   // inline z^2+c path: Fast/Mandelbrot with p0 outside hypercomplex mode
    int repeatmode;   // pixel passes repeat until one ends through abortflag (code1 7, 8)
    // Deep plots (engine/deep_plot.h): the reference orbits and tables, and how pixels use them.
    const DeepPlan* deep;
    int deepmode;
};

// Picture row y (from the top) lies in the plot's band of the picture.
inline bool inBand(const Plot& p, int y) { return y >= p.bandtop && y < p.bandtop + p.bandrows; }

// A formula step: reads the orbit's z and c, writes the next z into nzx, nzy.
using StepFn = void (*)(Orbit&, const Plot&);

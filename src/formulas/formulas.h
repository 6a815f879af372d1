// The ten built-in formulas p0..p9 as step functions, their hypercomplex variants and the
// Renormalize post-steps, and the formula step table the engine calls through.
#pragma once

#include "formulas/orbit.h"

// Slot 0 is not a formula (nullptr); slot n + 1 holds the step function of pn.
extern const StepFn formulatable[11];

// The slot a plot uses for a formula name: parseformula's slot, with p0 (slot 1) for the
// names made only of the letters p and P, which name no formula.
int formulaSlot(const char* name);

// Complex-mode step functions; each hands the step to its hypercomplex variant when
// plot.hyperflag is set.
void stepP0(Orbit& o, const Plot& p);
void stepP1(Orbit& o, const Plot& p);
void stepP2(Orbit& o, const Plot& p);
void stepP3(Orbit& o, const Plot& p);
void stepP4(Orbit& o, const Plot& p);
void stepP5(Orbit& o, const Plot& p);
void stepP6(Orbit& o, const Plot& p);
void stepP7(Orbit& o, const Plot& p);
void stepP8(Orbit& o, const Plot& p);
void stepP9(Orbit& o, const Plot& p);

// Renormalize post-step: convergence of the new z towards 1 or a fixed point. Sets
// o.convtested and may set o.convstate, o.convbonus and o.run.degree.
void renormtest(Orbit& o, const Plot& p);
// The degree the post-step writes for argument value m (`degree` when it writes none).
inline int renormDegree(int m, int degree) { return m == 2 ? 2 : m > 2 ? 1 : degree; }
// The argument text's second character is "n": an escape does not end a Renormalize orbit.
inline bool escapesGoOn(const Figure& f) { return f.z3[0] != '\0' && f.z3[1] == 'n'; }

// Hypercomplex mode: H starts from the pixel's z with hj, hk placed by sliceflag; after each
// step the loop sees (hx, |(hy, hz, ht)|) in nzx, nzy.
void hyperstart(Orbit& o, const Plot& p);
void hyperproject(Orbit& o, const Plot& p);
void hyperP0(Orbit& o, const Plot& p);
void hyperP1(Orbit& o, const Plot& p);
void hyperP2(Orbit& o, const Plot& p);
void hyperP3(Orbit& o, const Plot& p);
void hyperP4(Orbit& o, const Plot& p);
void hyperP5(Orbit& o, const Plot& p);
void hyperP6(Orbit& o, const Plot& p);
void hyperP7(Orbit& o, const Plot& p);
void hyperP8(Orbit& o, const Plot& p);
void hyperP9(Orbit& o, const Plot& p);
// Renormalize in hypercomplex mode: the previous value is (P.x, P.y), overwritten by n.
void hrenormtest(Orbit& o, const Plot& p);
// Convergence test of p6 with newflag in hypercomplex mode (against ozx, ozy).
void hnewtontest(Orbit& o, const Plot& p);

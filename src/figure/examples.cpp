// The example figure of each built-in formula, run by the formula dialog's "Use Example".
#include "figure/figure.h"
#include "resources/strings.h"

namespace {

// Fills the live figure with a ready-made picture for a chosen formula. Each example function sets
// only what differs from the defaults, so runExample resets the figure first, calls the function
// through a table, and then sets the size and formula text common to them. The corner values are
// given by position, so their order in the struct must match every region call. setStartupFigure
// stands apart: it writes its fields directly, without a reset or a record.
struct Corners {
    double rmin, imax, rtl, itl, rmax, imin;
};

// Three corners fix the rectangle. It is upright when rtl equals rmax and itl equals imax; other
// values tilt it.
void region(const Corners& c) {
    fig.rmin = c.rmin;
    fig.imax = c.imax;
    fig.rtl = c.rtl;
    fig.itl = c.itl;
    fig.rmax = c.rmax;
    fig.imin = c.imin;
}

void constant(double cr, double ci) {
    fig.cr = cr;
    fig.ci = ci;
}

// Gives the j and k components the same value in both pairs, which overrides the zeros left by the
// reset.
void hyper(double h, double c) {
    fig.hj = fig.hk = h;
    fig.cj = fig.ck = c;
}

void setupflag(int& flag) { flag = 1; }

void example0() {
    constant(-0.758688, -0.107818);
    region({-0.451259, 0.810509, 0.719448, 0.810509, 0.719448, -0.067521});
    hyper(0.35, 0.01);
    fig.iterations = 200;
    fig.zlimit = 4;
    fig.julia = 11;
    fig.limitflag = 3;
    fig.colorflag = 1;
    fig.qfactor = 65;
    fig.gradflag = 1;
    setupflag(fig.phflag);
}

void example1() {
    constant(1.121903, -0.485696);
    region({-0.233077, 0.594059, 0.559003, 0.594059, 0.559003, 0.0});
    fig.cutoff = 1.4;
    hyper(0.05, 0.01);
    fig.iterations = 200;
    fig.zlimit = 10;
    fig.julia = 11;
    fig.bioflag = 1;
    // The highest index of a 236-colour palette, and so the largest value apply's clamp lets
    // through there.
    fig.biomorph = 235;
    setupflag(fig.phflag);
}

void example2() {
    constant(-0.29645, -0.46624);
    region({-4.0, 3.0, 4.0, 3.0, 4.0, -3.0});
    fig.iterations = 80;
    fig.zlimit = 2;
    fig.julia = 11;
    fig.levelflag = 2;
    fig.colorflag = 3;
    fig.preflag = 1;
    // This and qfactor equal the iteration count set above, so the three should be changed
    // together.
    fig.decompangle = 80;
    fig.qfactor = 80;
}

void example3() {
    constant(0.024141, 0.793073);
    region({-1.815951, 1.148848, 1.815951, 1.148848, 1.815951, -1.575078});
    fig.cx = -0.009656;
    fig.cy = -0.317229;
    fig.iterations = 100;
    fig.zlimit = 10;
    fig.julia = 13;
    fig.levelflag = 1;
    fig.colorflag = 1;
    fig.qfactor = 100;
    fig.gradflag = 1;
}

void example4() {
    constant(-1.617021, 0.646919);
    region({-1.600029, 1.230241, 1.651343, 1.230241, 1.651343, -1.208288});
    fig.iterations = 150;
    fig.zlimit = 4;
    fig.julia = 11;
    fig.levelflag = 1;
    fig.multflag = 3;
    fig.bioflag = 1;
    fig.biomorph = 235;
    fig.gradflag = 1;
}

void example5() {
    constant(0.457018, -0.535875);
    // A tilted region: the top edge climbs from (-1.505958, 0.25103) to (0.578461, 1.135813), so
    // the top-right corner cannot be derived from rmax and imax.
    region({-1.505958, 0.25103, 0.578461, 1.135813, 1.258589, -0.425645});
    hyper(0.3, 0.01);
    fig.iterations = 200;
    fig.zlimit = 64;
    fig.julia = 11;
    setupflag(fig.phflag);
}

void example6() {
    constant(0, 0);
    region({0.450285, 1.125034, 0.561342, 1.125034, 0.561342, 1.041741});
    hyper(0.318309, 0.01);
    fig.iterations = 150;
    fig.zlimit = 50;
    fig.julia = 10;
    fig.qflag = 1;
    // Already has the digit and "n" form that apply's repair of older records would make from a
    // bare "2".
    setText(fig.z3, "2n");
}

void example7() {
    constant(0.56667, -0.5);
    region({0.462225, 0.032223, 1.091752, 0.032223, 1.091752, -0.439922});
    fig.cutoff = 0.5;
    hyper(0.25, 0.01);
    fig.iterations = 128;
    fig.zlimit = 20;
    fig.julia = 11;
    fig.limitflag = 4;
    fig.colorflag = 1;
    fig.qfactor = 13;
    setupflag(fig.phflag);
}

void example8() {
    constant(-0.711107, -0.260376);
    region({0.548518, -0.467399, 0.553381, -0.448826, 0.567153, -0.452486});
    fig.cutoff = 0.1;
    fig.arglimit = 0.1;
    hyper(0.05, 0.01);
    // The circle belongs with the invert flag set below: apply reads Ox, Oy and radius from a
    // record only when that flag is 1.
    fig.Ox = -0.460423;
    fig.Oy = 0.561607;
    fig.radius = 0.061314;
    setupflag(fig.invert);
    fig.iterations = 150;
    fig.zlimit = 20;
    fig.julia = 11;
    setupflag(fig.phflag);
}

void example9() {
    constant(0.871043, -0.000602);
    region({-1.555185, 0.034833, 1.885073, 0.034833, 1.885073, -2.54536});
    fig.cutoff = 0.4;
    // Both are indexes into the function table and must stay within 0 to 42, or apply turns them
    // into 0.
    fig.fn1 = 6;
    fig.fn2 = 7;
    fig.iterations = 150;
    fig.zlimit = 4;
    fig.julia = 11;
    fig.limitflag = 4;
    fig.levelflag = 2;
    fig.preflag = 1;
    fig.decompangle = 150;
    fig.gradflag = 1;
    setText(fig.z3, "2");
}

// The index is the formula number plus 1, as parseformula returns it: "p0" gives 1 and so
// example0. Entry 0 is null because 0 means that no formula was named.
void (*const kExamples[11])() = {nullptr,  example0, example1, example2, example3, example4,
                                  example5, example6, example7, example8, example9};

}  // namespace

void runExample(int k) {
    // Keeps the call below away from the null entry and from indexes past the table's end.
    if (k < 1 || k > 10) return;
    // Must run before the example, which relies on the defaults for all it does not set. The
    // working-set record receives those defaults here; the example's own values then go only into
    // the live figure.
    resetfigure(figurenumber);
    kExamples[k]();
    // p3 keeps the reset's Solid Guessing; the others set it themselves.
    fig.solidflag = 1;
    fig.rsteps = picwidth;
    // Set by hand because apply, which normally derives it, does not run again after the example.
    fig.isteps = picheight;
    // The strings are numbered by formula, so k = 1 loads 500 and k = 10 loads 509.
    setText(fig.z, loadString(500 + k - 1));
}

// Fields not listed keep their values. In a fresh process those are the zeros of FigureState, but
// after other work they are whatever the last figure left.
void setStartupFigure() {
    fig.cr = fig.ci = 0;
    fig.iterations = 100;
    fig.rsteps = picwidth;
    fig.isteps = picheight;
    fig.code1 = 0;
    fig.limit = 0;
    fig.z2[0] = fig.z3[0] = 0;
    fig.bailtext[0] = fig.inittext[0] = fig.formulatext[0] = 0;
    // The region is 4 wide and 3 high, the same proportion as the initial 1024 x 768 picture, so
    // its pixels are square there.
    fig.rmin = -2.5;
    fig.imax = 1.5;
    fig.rtl = 1.5;
    fig.itl = 1.5;
    fig.rmax = 1.5;
    fig.imin = -1.5;
    fig.solidflag = 1;
    fig.colorflag = 0;
    fig.convlimit = 0.0001;
    fig.degree = 1;
    fig.limitflag = 2;
    fig.zlimit = 2;
    fig.fn1 = fig.fn2 = fig.fn3 = fig.fn4 = 0;
    fig.filter = 0;
    fig.julia = 10;
    fig.invert = fig.gradflag = fig.phflag = fig.levelflag = fig.newflag = fig.qflag = 0;
    fig.bioflag = fig.epflag = fig.symmetry = fig.setflag = fig.preflag = 0;
    fig.exclude = -1;
    fig.biomorph = -1;
    fig.startcolor = 0;
    fig.endcolor = palcolors - 1;
    setText(fig.z, "P0");
    fig.continueflag = 0;
}

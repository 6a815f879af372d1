// The plot driver: derives the plot-wide values from the live figure, runs the scan chosen
// by solidflag, records completion or the resume point, and writes the figure back.
#include <climits>
#include <memory>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/parallel.h"
#include "engine/run.h"

#include "formulas/formulas.h"

// Value of the optional sign and leading decimal digits of a text (0 when none).
static int leadingInt(const char* s, int n) {
    int i = 0;
    while (i < n && s[i] == ' ') i++;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++)
        if (v < INT_MAX) v = v * 10 + (s[i] - '0');
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(neg ? -v : v);
}

// A stored resume column as a first column: truncated, at least 0.
static int resumeColumn(double c) {
    if (!(c >= 0)) return 0;
    if (c >= INT_MAX) return INT_MAX;
    return static_cast<int>(c);
}

static void placePlot(Plot& p) {
    const Figure& f = p.f;
    if (f.sector == 0) {
        p.colbase = (p.picwidth - f.rsteps) / 2;
        p.rowbase = (p.picheight - f.isteps) / 2;
    } else {
        p.colbase = (p.picwidth / 2 - f.rsteps) / 2;
        if (f.sector == 2 || f.sector == 4) p.colbase += p.picwidth / 2;
        p.rowbase = (p.picheight / 2 - f.isteps) / 2;
        if (f.sector == 3 || f.sector == 4) p.rowbase += p.picheight / 2;
    }
}

// The values a plot changes, from the driver's copy back into the live figure.
static void writeBack(const PlotRun& r, int autoused) {
    const Figure& f = r.p.f;
    fig.rmin = f.rmin;
    fig.rmax = f.rmax;
    fig.imin = f.imin;
    fig.imax = f.imax;
    fig.rtl = f.rtl;
    fig.itl = f.itl;
    fig.rotation = f.rotation;
    fig.degree = f.degree;
    fig.limit = f.limit;
    fig.qflag = f.qflag;
    fig.newflag = f.newflag;
    fig.rsteps = f.rsteps;
    fig.isteps = f.isteps;
    fig.continueflag = f.continueflag;
    fig.contcol = f.contcol;
    fig.contbufcol = f.contbufcol;
    // A completed plot leaves the stored pixel constant alone: the auto-save timer may have
    // recorded the constant of its last save there while the plot ran.
    if (f.continueflag) {
        fig.contcr = f.contcr;
        fig.contci = f.contci;
    }
    fig.tessx0 = f.tessx0;
    fig.tessx1 = f.tessx1;
    fig.tessy0 = f.tessy0;
    fig.tessy1 = f.tessy1;
    if (autoused) {
        fig.Ox = f.Ox;
        fig.Oy = f.Oy;
        fig.radius = f.radius;
        autocentre = 0;
    }
}

int runPlot(const PlotTarget& target, const PlotHooks& hooks) {
    if (!target.bits || target.picwidth <= 0 || target.picheight <= 0) {
        if (hooks.beep) hooks.beep(hooks.ctx, kBeepPlain);
        return 0;
    }
    auto run = std::make_unique<PlotRun>();
    PlotRun& r = *run;
    std::atomic<int> ownStop{0};
    r.h = hooks;
    r.stop = hooks.stopflag ? hooks.stopflag : &ownStop;
    Plot& p = r.p;
    Orbit& o = r.o;
    Figure& f = p.f;
    f = fig;
    p.pic = target.bits;
    p.picwidth = target.picwidth;
    p.picheight = target.picheight;
    if (hooks.plotting) *hooks.plotting = 1;
    o.abortflag = 0;
    o.slopedone = o.splitdone = 0;

    p.symactive = f.symmetry != 0 && f.solidflag != 2;
    if (f.symmetry == 1 || f.symmetry == 3) p.halfrow = f.isteps / 2 - (f.isteps % 2 == 0 ? 1 : 0);
    if (f.symmetry == 2 || f.symmetry == 3) p.halfcol = f.rsteps / 2 - (f.rsteps % 2 == 0 ? 1 : 0);

    p.argn = leadingInt(f.z3, sizeof f.z3);
    o.pcj = f.cj;
    o.pck = f.ck;
    p.repeatmode = f.code1 == 7 || f.code1 == 8;
    p.fasttest = f.fastflag == 1 ? 1 : f.fastflag == 4 ? 4 : 0;
    p.hyperflag = (f.cj != 0 || f.ck != 0 || f.hj != 0 || f.hk != 0) ? 1 : 0;
    colourSetup(p);
    r.stop->store(0);

    placePlot(p);
    if (f.continueflag) {
        o.pcr = f.contcr;
        o.pci = f.contci;
        r.firstcol = resumeColumn(f.contcol);
        r.bufcol = f.contbufcol > 0 ? f.contbufcol : 0;
        r.firstrow = r.bufcol;
        r.tessactive = 0;
    } else {
        o.pcr = f.cr;
        o.pci = f.ci;
        r.bufcol = p.colbase;
        r.firstcol = 0;
        r.firstrow = 0;
        f.contcol = 0;
        r.tessactive = 1;
    }

    p.bailout = f.limitflag == 2 ? static_cast<double>(f.zlimit) * f.zlimit : f.zlimit;
    p.formula = formulaSlot(f.z);
    if (p.formula < 1 || p.formula > 10) p.formula = 1;
    r.step = formulatable[p.formula];
    p.inlinepath = f.fastflag == 1 && p.formula == 1 && p.hyperflag == 0;
    computeSteps(p);
    p.autocentre = autocentre;
    if (hooks.progress) hooks.progress->orbit = &o;

    // On the worker pool when the figure allows it (parallel.cpp), else on this thread.
    if (!parallelScan(r)) {
        if (f.solidflag == 2)
            tesseral(r);
        else if (f.solidflag == 1)
            solidGuess(r);
        else
            lineScan(r);
        serialScanDone();
    }

    if (hooks.paint) hooks.paint(hooks.ctx);

    if (r.repcol == f.rsteps && r.reprow == f.isteps) {
        if (hooks.alertflag && hooks.beep) hooks.beep(hooks.ctx, kBeepWarning);
        f.continueflag = 0;
        f.contcol = f.rsteps;
    } else {
        f.continueflag = 1;
        f.contcr = o.pcr;
        f.contci = o.pci;
        if (f.solidflag == 1 && f.code1 != 4 && f.code1 != 5) {
            f.contcol = r.repcol;
            f.contbufcol = r.reprow;
        } else {
            f.contcol = r.repcol - 1;
            f.contbufcol = r.bufcol - 1;
        }
        if (hooks.alertflag && hooks.beep) hooks.beep(hooks.ctx, kBeepInfo);
    }
    if (f.defaultflag) f.newflag = f.qflag = 0;
    writeBack(r, autocentre && !p.autocentre);
    if (hooks.progress) hooks.progress->orbit = nullptr;

    if (hooks.autosave && hooks.save) hooks.save(hooks.ctx);
    if (hooks.changed) hooks.changed(hooks.ctx);
    if (hooks.plotting) *hooks.plotting = 0;
    return 1;
}

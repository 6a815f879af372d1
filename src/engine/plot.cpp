// The plot driver: derives the plot-wide values from the figure, runs the scan chosen by
// solidflag, records completion or the resume point, and returns what the plot changed.
#include <climits>
#include <memory>

#include "engine/colour.h"
#include "engine/deep_plot.h"
#include "engine/engine.h"
#include "engine/parallel.h"
#include "engine/run.h"
#include "engine/threadpool.h"
#include "figure/fpsig.h"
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

// Where the scan starts: the resume point of a continued plot, or the beginning.
static void startAt(PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    Orbit& o = r.o;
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
        r.tessactive = 1;
    }
    r.tessx0 = f.tessx0, r.tessx1 = f.tessx1;
    r.tessy0 = f.tessy0, r.tessy1 = f.tessy1;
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

// Pixels are independent of each other and of the order they are computed in, and no pixel
// writes a row other than its own or its mirror row, nor a block or rectangle outside itself
// and its mirror: a band's line scan may skip the rows that neither show in it nor are
// copied into it, solid guessing such blocks and tesseral such rectangles.
static int bandSkips(const Plot& p) {
    const Figure& f = p.f;
    if (p.bandtop == 0 && p.bandrows == p.picheight) return 0;
    return f.julia >= 10 && f.julia <= 13 && f.penmode == 0 && f.filter != 18 && !p.repeatmode &&
           !f.quarterflag && !(f.defaultflag && !p.inlinepath);
}

// The driver's values once the scan has ended, as the figure records them.
static void fillResult(PlotResult& res, const Figure& f, const Figure& before, const PlotRun& r) {
    // A one-thread scan that evaluated no pixel never made the first mapping.
    const Figure& mapped = r.mapped || !r.firstPending ? f : before;
    res.rmin = mapped.rmin, res.rmax = mapped.rmax;
    res.imin = mapped.imin, res.imax = mapped.imax;
    res.rtl = mapped.rtl, res.itl = mapped.itl;
    res.rotation = mapped.rotation;
    res.Ox = mapped.Ox, res.Oy = mapped.Oy, res.radius = mapped.radius;
    res.degree = r.o.run.degree;
    res.limit = r.o.run.limit;
    res.qflag = r.o.run.qflag;
    res.newflag = r.o.run.newflag;
    res.rsteps = f.rsteps;
    res.isteps = f.isteps;
    res.tessx0 = r.tessx0, res.tessx1 = r.tessx1;
    res.tessy0 = r.tessy0, res.tessy1 = r.tessy1;
}

bool nothingToPlot(const Figure& f) { return !f.z[0] && !f.z2[0] && f.code1 != 9; }

PreparedPlot::PreparedPlot(const Figure& figure, const PlotTarget& target, const PlotSettings& settings)
    : run(plot) {
    Plot& p = plot;
    Figure& f = p.f;
    PlotRun& r = run;
    Orbit& o = r.o;
    f = figure;
    r.set = settings;
    r.hooks = settings.hooks;
    r.stop = settings.stopflag ? settings.stopflag : &ownStop;
    p.pic = target.bits;
    p.picwidth = target.picwidth;
    p.picheight = target.picheight;
    p.stride = target.stride > 0 ? target.stride : target.picwidth;
    p.bandtop = target.bandrows > 0 ? target.bandtop : 0;
    p.bandrows = target.bandrows > 0 ? target.bandrows : target.picheight;
    p.palcolors = settings.palcolors;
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
    startAt(r);
    if (!f.continueflag) f.contcol = 0;
    o.run = RunChanges{f.qflag, f.newflag, f.limit, f.degree, 0, 0, 0, 0, 0};

    p.bailout = f.limitflag == 2 ? static_cast<double>(f.zlimit) * f.zlimit : f.zlimit;
    p.formula = formulaSlot(f.z);
    if (p.formula < 1 || p.formula > 10) p.formula = 1;
    r.step = formulatable[p.formula];
    p.inlinepath = f.fastflag == 1 && p.formula == 1 && p.hyperflag == 0;
    o.run.repeatmode = p.repeatmode;
    computeSteps(p);
    // Past the reach of doubles: reference orbits and tables before the first pixel.
    deep = deepSetup(p, r, res);
    if (f.solidflag == 1) res.sizeFallback = solidSetup(p, settings.aspect);
    p.bandskip = bandSkips(p);
    const int kernel = settings.kernel;
    r.kind = kernel >= 0 && kernel < kKernelKinds && kernelSupported(kernel) ? kernel : kernelBest();
    r.fp.armed = settings.fparmed;

    // The first mapping turns the corners and picks the inversion circle, once for the plot.
    before = f;
    autocentre = settings.autocentre;
    const unsigned held = fpFlagsHold();
    firstMapping(p, autocentre);
    r.firstFlags = fpFlagsRelease(held);
    r.firstPending = f.rotation != before.rotation || autocentre != settings.autocentre;
    evaluator = makeEvaluator(r);
    r.eval = evaluator.get();
}

// The completion or the resume point, and the figure values the scan left.
void PreparedPlot::finish() {
    const Figure& f = plot.f;
    PlotRun& r = run;
    if (r.repcol == f.rsteps && r.reprow == f.isteps) {
        res.continueflag = 0;
        res.contcol = f.rsteps;
        res.contbufcol = f.contbufcol;
    } else {
        res.continueflag = 1;
        res.contcr = r.o.pcr;
        res.contci = r.o.pci;
        if (f.solidflag == 1 && f.code1 != 4 && f.code1 != 5) {
            res.contcol = r.repcol;
            res.contbufcol = r.reprow;
        } else {
            res.contcol = r.repcol - 1;
            res.contbufcol = r.bufcol - 1;
        }
    }
    fillResult(res, f, before, r);
    if (f.defaultflag) res.newflag = res.qflag = 0;
    res.autocentreUsed = r.set.autocentre && !autocentre && (r.mapped || !r.firstPending);
    res.fparmed = r.fp.armed;
    res.faults = r.fp.faults;
    res.ran = 1;
}

PlotResult runPlot(const Figure& figure, const PlotTarget& target, const PlotSettings& settings) {
    if (!target.bits || target.picwidth <= 0 || target.picheight <= 0) return PlotResult{};
    auto prepared = std::make_unique<PreparedPlot>(figure, target, settings);
    PlotRun& r = prepared->run;
    if (settings.progress) settings.progress->orbit = &r.o;
    prepared->res.serialReason = scanPlot(r);
    if (prepared->res.serialReason == kParallelOk) r.firstPending = false;
    if (r.hooks) r.hooks->paint();
    prepared->finish();
    if (settings.progress) settings.progress->orbit = nullptr;
    return prepared->res;
}

void storePlotResult(Figure& figure, const PlotResult& res) {
    if (!res.ran) return;
    figure.rmin = res.rmin;
    figure.rmax = res.rmax;
    figure.imin = res.imin;
    figure.imax = res.imax;
    figure.rtl = res.rtl;
    figure.itl = res.itl;
    figure.rotation = res.rotation;
    figure.degree = res.degree;
    figure.limit = res.limit;
    figure.qflag = res.qflag;
    figure.newflag = res.newflag;
    figure.rsteps = res.rsteps;
    figure.isteps = res.isteps;
    figure.continueflag = res.continueflag;
    figure.contcol = res.contcol;
    figure.contbufcol = res.contbufcol;
    if (res.continueflag) {
        figure.contcr = res.contcr;
        figure.contci = res.contci;
    }
    figure.tessx0 = res.tessx0;
    figure.tessx1 = res.tessx1;
    figure.tessy0 = res.tessy0;
    figure.tessy1 = res.tessy1;
    if (res.deep) figure.deep = res.deep;
    if (res.autocentreUsed) {
        figure.Ox = res.Ox;
        figure.Oy = res.Oy;
        figure.radius = res.radius;
    }
}

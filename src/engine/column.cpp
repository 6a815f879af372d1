// A line-scan column. Pixels whose results come from the kernel are coloured and written in
// runs, with one look at the floating-point status for the whole run: when it shows an
// exception, the run's pixels are evaluated again one by one, each with its own look, so
// that the picture and the lost pixels are those of the one-pixel evaluation.
#include "engine/colour.h"
#include "engine/run.h"
#include "figure/fpsig.h"

namespace {

unsigned char* pictureByte(const Plot& p, int x, int y) {
    if (!p.pic || x < 0 || x >= p.picwidth || !inBand(p, y)) return nullptr;
    return p.pic + static_cast<long>(p.bandtop + p.bandrows - 1 - y) * p.stride + x;
}

// Runs are possible: nothing between two pixels raises a flag (no callbacks, no per-row
// constant), a pixel's bytes do not depend on the bytes before it, every exception is armed
// and each pixel is evaluated once.
bool runsApply(const PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    return p.inlinepath && r.cache.mode != kCacheOff && !r.h.pump && !r.h.push && !r.h.show &&
           !r.h.paint && f.julia >= 10 && f.julia <= 12 && !p.repeatmode && !f.quarterflag &&
           f.penmode == 0 && f.filter == 0 && r.fp.armed == kFpAll && !r.firstPending;
}

// The escape count alone decides the byte: the colour stages reduce to count modulo the
// colour range for an escaped pixel and the range itself for one that never escaped.
bool plainColours(const PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    return !r.o.run.qflag && f.bioflag != 1 && !f.setflag && !f.preflag && !f.levelflag &&
           f.colorflag == 0 && !f.gradflag && !(f.cutoff > 0.00099999) && !f.splitflag &&
           !(f.evenonly && f.epflag) && !p.symactive && !p.potflag;
}

struct RunPixel {
    int row, bufrow;
    long idx;   // in the kernel cache
};

// The colour stages and the write of a pixel whose kernel result is k (its exception flags
// not raised: the caller looks at them).
void colourPixel(PlotRun& r, int column, int row, const KernelResult& k, bool& lost) {
    const Plot& p = r.p;
    Orbit& o = r.o;
    o.zx = k.zx;
    o.zy = k.zy;
    o.xsq = k.xsq;
    o.ysq = k.ysq;
    o.mapval = k.mapval;
    lost = k.fpflags != 0;
    if (lost) {   // as the fault test before the colour stages finds it
        r.fp.faults++;
        r.fp.armed = kFpAll;
        writeFaultPixel(r, column, row);
        return;
    }
    o.icount = k.count;
    if (p.potflag) colourPotential(o, p, k.count);
    colourValue(o, p);
    colourFinal(o, p, column, row, r.bufcol, r.bufrow);
}

void startPixel(PlotRun& r, long i) {
    Orbit& o = r.o;
    resetPixel(o);
    colourReset(o, r.p);
    const KernelPixel& in = r.cache.input(i);
    o.zx = in.zx;
    o.zy = in.zy;
    o.pcr = in.pcr;
    o.pci = in.pci;
}

// The run's pixels again, each with its own look at the flags.
void redo(PlotRun& r, int column, const RunPixel* run, int n) {
    for (int j = 0; j < n; j++) {
        fpPixelBegin();
        startPixel(r, run[j].idx);
        r.bufrow = run[j].bufrow;
        bool lost;
        colourPixel(r, column, run[j].row, r.cache.result(run[j].idx), lost);
        if (!lost && fpPixelFaulted(r.fp)) {
            writeFaultPixel(r, column, run[j].row);
        }
    }
    fpPixelForget();
}

}  // namespace

int scanColumn(PlotRun& r, int column, int row0, int rowEnd) {
    const Plot& p = r.p;
    const bool mirror = mirrorsRows(p);
    r.bufrow = p.rowbase + row0;
    if (!runsApply(r)) {
        for (int row = row0; row < rowEnd; row++) {
            if (p.bandskip && !inBand(p, r.bufrow)) {
                r.bufrow++;
                continue;
            }
            if (!evaluatePixel(r, column, row)) return row;
            if (mirror && row > p.halfrow) return p.f.isteps;
        }
        return rowEnd;
    }

    KernelCache& c = r.cache;
    constexpr int kRun = 256;
    RunPixel run[kRun];
    int n = 0;
    long faults0 = r.fp.faults;
    auto flush = [&] {
        if (n == 0) return;
        if (fpPixelEnd(&r, r.fp)) {
            r.fp.faults = faults0;
            const int bufrow = r.bufrow;
            redo(r, column, run, n);
            r.bufrow = bufrow;
        }
        n = 0;
        c.keep = false;
        faults0 = r.fp.faults;
    };
    const bool plain = plainColours(r);
    fpPixelResume(&r);
    for (int row = row0; row < rowEnd; row++) {
        if (p.bandskip && !inBand(p, r.bufrow)) {
            r.bufrow++;
            continue;
        }
        if (r.stopped()) {
            flush();
            return row;
        }
        const long i = c.find(column, row);
        if (i < 0 || !c.clean(i)) {
            // A pixel the kernel does not hold, or whose mapping raised a flag: on its own.
            if (i >= 0) c.back(i);
            flush();
            if (!evaluatePixel(r, column, row)) return row;
            faults0 = r.fp.faults;
        } else {
            c.keep = true;
            if (c.feed && c.ahead() < KernelCache::kAhead) c.feed(r, c.feedCtx);
            if (plain) {
                const KernelPixel& in = c.input(i);
                r.o.pcr = in.pcr;
                r.o.pci = in.pci;
                const KernelResult& k = c.result(i);
                if (k.fpflags) {
                    r.fp.faults++;
                    writeFaultPixel(r, column, row);
                } else if (unsigned char* b = pictureByte(p, r.bufcol, r.bufrow)) {
                    int pc = k.count < p.f.iterations ? safeMod(k.count, p.crange) : p.crange;
                    if (pc >= p.ncolors) pc = safeMod(pc, p.ncolors);
                    *b = static_cast<unsigned char>(p.palbase + pc);
                }
            } else {
                startPixel(r, i);
                bool lost;
                colourPixel(r, column, row, c.result(i), lost);
            }
            run[n++] = {row, r.bufrow, i};
            r.bufrow++;
            if (n == kRun) flush();
        }
        if (mirror && row > p.halfrow) {
            flush();
            return p.f.isteps;
        }
    }
    flush();
    return rowEnd;
}

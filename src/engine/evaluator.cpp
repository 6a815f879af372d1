// The plot's evaluators: one pixel at a time, and the vector lanes (the z^2+c kernel of the
// inline path, or the formula lanes of the General and Fast loops) fed with the batches a
// scan hands over and announces.
#include "engine/evaluator.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/colour.h"
#include "engine/formula_lanes.h"
#include "engine/kernel.h"
#include "engine/run.h"
#include "figure/fpsig.h"

namespace {

// Each pixel on its own through pixel evaluation, with its own look at the flags.
class PixelEvaluator : public Evaluator {
public:
    int run(PlotRun& r, const BatchPixel* px, int n, int* colours) override {
        for (int k = 0; k < n; k++) {
            r.bufcol = px[k].bufcol;
            r.bufrow = px[k].bufrow;
            if (!evaluatePixel(r, px[k].x, px[k].y)) return k;
            if (colours) colours[k] = r.o.pixcolor;
        }
        return n;
    }
};

constexpr long kDropAfter = 1024;   // pixels run before the stream forgets them

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

unsigned char* pictureByte(const Plot& p, int x, int y) {
    if (!p.pic || x < 0 || x >= p.picwidth || !inBand(p, y)) return nullptr;
    return p.pic + static_cast<long>(p.bandtop + p.bandrows - 1 - y) * p.stride + x;
}

}  // namespace

// The lanes' pixels: those of the batches announced and the batch being run, in order, each
// with its start and whether mapping it raised a flag.
class LaneEvaluator : public Evaluator {
public:
    LaneEvaluator(const PlotRun& r, const LaneSetup* setup) : formula_(setup != nullptr) {
        if (formula_)
            lanes_.reset(r.kind, *setup);
        else
            kernel_.reset(r.kind, r.p.f.iterations, r.p.bailout);
        renorm_ = setup && setup->renorm;
    }
    int run(PlotRun& r, const BatchPixel* px, int n, int* colours) override;
    void ahead(PlotRun& r, const BatchPixel* px, int n) override { add(r, px, n); }
    void forget() override;
    bool runsAhead() const override { return true; }

    // What pixel evaluation reads of the pixel r.held (inlineCount, generalCount).
    bool formula() const { return formula_; }
    bool renorm() const { return renorm_; }
    bool clean(long i) const { return clean_[i] != 0; }
    const KernelPixel& input(long i) const { return kernel_.input(static_cast<int>(i)); }
    const KernelResult& result(long i) { return kernel_.result(static_cast<int>(i)); }
    const LanePixel& laneInput(long i) const { return lanes_.input(static_cast<int>(i)); }
    const LaneResult& laneResult(long i) { return lanes_.result(static_cast<int>(i)); }

private:
    void add(PlotRun& r, const BatchPixel* px, int n);
    bool waiting(const BatchPixel* px, int n) const;
    void drop();
    int quietRun(PlotRun& r, const BatchPixel* px, int n, int* colours, long i0);
    void redo(PlotRun& r, const BatchPixel* px, int n, long i0, int* colours);
    void colourHeld(PlotRun& r, const BatchPixel& q, long i, bool plain);

    bool formula_, renorm_ = false;
    KernelStream kernel_;
    FormulaStream lanes_;
    std::vector<BatchPixel> pos_;        // the pixel at each place of the stream
    std::vector<unsigned char> clean_;   // its mapping raised no flag
    long cursor_ = 0;                    // the first place not yet run
    Orbit scratch_{};                    // where the pixels are mapped
};

void LaneEvaluator::add(PlotRun& r, const BatchPixel* px, int n) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    const unsigned held = fpFlagsHold();   // the mappings' flags belong to no pixel
    if (!formula_ && !f.phflag && !f.invert && f.julia >= 10 && f.julia <= 12) {
        // The plain planes, mapped here as mapPixel maps them (the same operations in the
        // same order), without a call a pixel.
        KernelPixel q[kMaxBatch];
        for (int k0 = 0; k0 < n; k0 += kMaxBatch) {
            const int m = n - k0 < kMaxBatch ? n - k0 : kMaxBatch;
            for (int k = 0; k < m; k++) {
                const int x = px[k0 + k].x, y = px[k0 + k].y;
                const double re = f.rmin + x * p.delxr + y * p.delyr;
                const double im = f.imax - (x * p.delxi + y * p.delyi);
                if (f.julia == 10)
                    q[k] = {f.cr, f.ci, re, im};
                else if (f.julia == 12)
                    q[k] = {re + f.cr, im + f.ci, re, im};
                else
                    q[k] = {re, im, f.cr, f.ci};
            }
            kernel_.push(q, m);
        }
    } else {
        Orbit& s = scratch_;
        for (int k = 0; k < n; k++) {
            const int x = px[k].x, y = px[k].y;
            const double q = f.quarterflag ? 4 : 1;
            double pcj = f.cj, pck = f.ck;
            if (f.julia == 13) {
                s.pcr = f.cr + f.cx / f.isteps / q * y;
                s.pci = f.ci + f.cy / f.isteps / q * y;
                pcj = f.cj + f.cz / f.isteps / q * y;
                pck = f.ck + f.cw / f.isteps / q * y;
            } else if (f.julia == 11) {
                s.pcr = f.cr;
                s.pci = f.ci;
            }
            mapPixel(s, p, x, y);
            if (formula_) {
                const LanePixel l{s.zx, s.zy, s.pcr, s.pci, pcj, pck};
                lanes_.push(&l, 1);
            } else {
                kernel_.push(KernelPixel{s.zx, s.zy, s.pcr, s.pci});
            }
        }
    }
    const unsigned char clean = fpFlagsRelease(held) == 0 ? 1 : 0;
    pos_.insert(pos_.end(), px, px + n);
    clean_.resize(clean_.size() + n, clean);
}

bool LaneEvaluator::waiting(const BatchPixel* px, int n) const {
    if (static_cast<long>(pos_.size()) - cursor_ < n) return false;
    for (int k = 0; k < n; k++)
        if (pos_[cursor_ + k].x != px[k].x || pos_[cursor_ + k].y != px[k].y) return false;
    return true;
}

// Forgets the pixels run, finishing the ones pixel evaluation passed over, which may still be
// in the lanes.
void LaneEvaluator::drop() {
    const int n = static_cast<int>(cursor_);
    for (int i = 0; i < n; i++) {
        if (formula_ && !lanes_.done(i)) lanes_.result(i);
        if (!formula_ && !kernel_.done(i)) kernel_.result(i);
    }
    if (formula_)
        lanes_.drop(n);
    else
        kernel_.drop(n);
    pos_.erase(pos_.begin(), pos_.begin() + n);
    clean_.erase(clean_.begin(), clean_.begin() + n);
    cursor_ = 0;
}

void LaneEvaluator::forget() {
    cursor_ = static_cast<long>(pos_.size());
    drop();
}

namespace {

// A batch may be coloured with one look at the flags for all of it: nothing between two
// pixels raises a flag (no callbacks, no per-row constant), a pixel's bytes do not depend on
// the bytes before it, every exception is armed and each pixel is evaluated once.
bool quietApplies(const PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    return p.inlinepath && !r.hooks && f.julia >= 10 &&
           f.julia <= 12 && !p.repeatmode && !f.quarterflag && f.penmode == 0 && f.filter == 0 &&
           r.fp.armed == kFpAll && !r.firstPending;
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

}  // namespace

// The colour stages and the write of held pixel i from its kernel result (its flags not
// raised: the caller looks at them once for the batch); `plain` when the count alone decides.
void LaneEvaluator::colourHeld(PlotRun& r, const BatchPixel& q, long i, bool plain) {
    const Plot& p = r.p;
    Orbit& o = r.o;
    const KernelPixel& in = input(i);
    const KernelResult& k = result(i);
    r.bufcol = q.bufcol;
    r.bufrow = q.bufrow;
    o.pcr = in.pcr;
    o.pci = in.pci;
    if (k.fpflags) {   // as the fault test before the colour stages finds it
        r.fp.faults++;
        writeFaultPixel(r, q.x, q.y);
    } else if (plain) {
        int pc = k.count < p.f.iterations ? safeMod(k.count, p.crange) : p.crange;
        if (pc >= p.ncolors) pc = safeMod(pc, p.ncolors);
        if (unsigned char* b = pictureByte(p, q.bufcol, q.bufrow)) *b = static_cast<unsigned char>(p.palbase + pc);
        o.pixcolor = pc;
    } else {
        resetPixel(o);
        colourReset(o, p);
        o.zx = k.zx;
        o.zy = k.zy;
        o.xsq = k.xsq;
        o.ysq = k.ysq;
        o.mapval = k.mapval;
        o.icount = k.count;
        if (p.potflag) colourPotential(o, p, k.count);
        colourValue(o, p);
        colourFinal(o, p, q.x, q.y, r.bufcol, r.bufrow);
    }
}

// The batch's pixels again, each with its own look at the flags.
void LaneEvaluator::redo(PlotRun& r, const BatchPixel* px, int n, long i0, int* colours) {
    for (int k = 0; k < n; k++) {
        fpPixelBegin();
        const long faults = r.fp.faults;
        colourHeld(r, px[k], i0 + k, false);
        if (r.fp.faults == faults && fpPixelFaulted(r.fp)) writeFaultPixel(r, px[k].x, px[k].y);
        if (colours) colours[k] = r.o.pixcolor;
    }
    fpPixelForget();
}

// Kernel results coloured with one look at the flags for the whole batch; a pixel whose
// mapping raised a flag is evaluated on its own.
int LaneEvaluator::quietRun(PlotRun& r, const BatchPixel* px, int n, int* colours, long i0) {
    const bool plain = plainColours(r);
    int start = 0;   // the first pixel of the stretch since the last look
    long faults0 = r.fp.faults;
    auto look = [&](int end) {
        if (end > start && fpPixelEnd(&r, r.fp)) {
            r.fp.faults = faults0;
            redo(r, px + start, end - start, i0 + start, colours ? colours + start : nullptr);
        }
        faults0 = r.fp.faults;
    };
    fpPixelResume(&r);
    for (int k = 0; k < n; k++) {
        if (r.stopped()) {
            look(k);
            return k;
        }
        if (!clean(i0 + k)) {
            look(k);
            r.held = i0 + k;
            r.bufcol = px[k].bufcol;
            r.bufrow = px[k].bufrow;
            const int done = evaluatePixel(r, px[k].x, px[k].y);
            r.held = -1;
            if (!done) return k;
            faults0 = r.fp.faults;
            start = k + 1;
        } else {
            colourHeld(r, px[k], i0 + k, plain);
        }
        if (colours) colours[k] = r.o.pixcolor;
    }
    look(n);
    return n;
}

int LaneEvaluator::run(PlotRun& r, const BatchPixel* px, int n, int* colours) {
    if (!waiting(px, n)) {   // not announced: the lanes take it now
        forget();
        add(r, px, n);
    }
    const long i0 = cursor_;
    cursor_ += n;
    int done = n;
    if (!formula_ && quietApplies(r)) {
        done = quietRun(r, px, n, colours, i0);
    } else {
        for (int k = 0; k < n; k++) {
            r.held = i0 + k;
            r.bufcol = px[k].bufcol;
            r.bufrow = px[k].bufrow;
            const int ok = evaluatePixel(r, px[k].x, px[k].y);
            r.held = -1;
            if (!ok) {
                done = k;
                break;
            }
            if (colours) colours[k] = r.o.pixcolor;
        }
    }
    if (done < n) {   // stopped: what was announced is not run
        forget();
        return done;
    }
    // The pixels run go once they are many and at least as many as those still announced:
    // the stream stays short (its results are large) and few pixels move.
    if (cursor_ >= kDropAfter && cursor_ >= static_cast<long>(pos_.size()) - cursor_) drop();
    return n;
}

namespace {

// The pixel's start from the lanes' input: a clean mapping there is the pixel's own;
// otherwise the pixel maps itself, for its own flags, and the lanes' result stands only
// when the start is the same. False when it is not (the pixel then runs on its own).
template <class In> bool startFrom(Orbit& o, const Plot& p, int column, int row, const In& in, bool clean) {
    if (!clean) {
        mapPixel(o, p, column, row);
        return sameBits(in.zx, o.zx) && sameBits(in.zy, o.zy) && sameBits(in.pcr, o.pcr) && sameBits(in.pci, o.pci);
    }
    o.zx = in.zx;
    o.zy = in.zy;
    o.pcr = in.pcr;
    o.pci = in.pci;
    return true;
}

LaneEvaluator* heldBy(PlotRun& r) { return r.held >= 0 ? static_cast<LaneEvaluator*>(r.eval) : nullptr; }

}  // namespace

int inlineCount(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    const Plot& p = r.p;
    LaneEvaluator* lanes = heldBy(r);
    flagFree = false;
    if (!lanes || lanes->formula() || o.abortflag || p.f.filter) {
        mapPixel(o, p, column, row);
        return inlineLoop(o, p);
    }
    const long i = r.held;
    const bool cleanMap = lanes->clean(i);
    if (!startFrom(o, p, column, row, lanes->input(i), cleanMap)) return inlineLoop(o, p);
    const KernelResult& k = lanes->result(i);
    o.zx = k.zx;
    o.zy = k.zy;
    o.xsq = k.xsq;
    o.ysq = k.ysq;
    o.mapval = k.mapval;
    flagFree = cleanMap && !k.fpflags;
    if (k.fpflags)
        feraiseexcept(((k.fpflags & kFpDivide) ? FE_DIVBYZERO : 0) |
                      ((k.fpflags & kFpOverflow) ? FE_OVERFLOW : 0) |
                      ((k.fpflags & kFpUnderflow) ? FE_UNDERFLOW : 0));
    return k.count;
}

int generalCount(PlotRun& r, int column, int row, bool& flagFree) {
    Orbit& o = r.o;
    const Plot& p = r.p;
    const Figure& f = p.f;
    LaneEvaluator* lanes = heldBy(r);
    flagFree = false;
    // The one-pixel loop of the plot: Fast or General.
    auto onePixel = [&] { return f.fastflag ? fastLoop(o, p, r.step) : generalLoop(r, column, row); };
    if (!lanes || !lanes->formula() || (o.run.qflag != 0) != lanes->renorm() || o.run.newflag) {
        mapPixel(o, p, column, row);
        return onePixel();
    }
    const long i = r.held;
    const bool cleanMap = lanes->clean(i);
    if (!startFrom(o, p, column, row, lanes->laneInput(i), cleanMap)) return onePixel();
    const LaneResult& k = lanes->laneResult(i);
    if (k.state != 0) return onePixel();   // it raised a flag: on its own
    o.zx = o.nzx = k.zx;
    o.zy = o.nzy = k.zy;
    o.ozx = k.ozx;
    o.ozy = k.ozy;
    o.mapval = k.mapval;
    if (f.fastflag || f.limitflag < 0 || f.limitflag == 2 || f.limitflag > 8) {   // Abs(Z): its squares
        o.xsq = k.xsq;
        o.ysq = k.ysq;
        o.sqflag = 1;
    }
    o.convstate = k.convstate;
    o.convbonus = k.convbonus;
    o.convtested = k.convtested;
    if (k.degree != kNoDegree) o.run.degree = k.degree;
    if (!f.fastflag) {   // what the General loop tracks besides
        o.minmap = k.minmap;
        o.minmap2 = k.minmap2;
        o.miniter = k.miniter;
        o.curiter = k.last;
        if (f.evenonly && f.epflag) o.evenflag = static_cast<int>(o.curiter) % 2 == 0 ? 1 : 0;
    }
    if (p.hyperflag) {
        o.H = {k.h[0], k.h[1], k.h[2], k.h[3]};
        o.P = {k.p[0], k.p[1], k.p[2], k.p[3]};
        o.hyperinit = 1;
    }
    if (p.formula == 8) o.run.limit = std::floor(o.run.limit);   // p7's step floors it
    flagFree = cleanMap;
    return k.count;
}

std::unique_ptr<Evaluator> makeEvaluator(const PlotRun& r) {
    const Plot& p = r.p;
    if (p.deep) return std::make_unique<PixelEvaluator>();
    if (p.inlinepath) {
        if (p.f.filter == 0 && r.kind != kKernelScalar) return std::make_unique<LaneEvaluator>(r, nullptr);
        return std::make_unique<PixelEvaluator>();
    }
    // The General loop's pixels on the formula lanes; the figure values the loop changes
    // (qflag, newflag) are as the plot started them.
    const LaneSetup setup = laneSetup(p);
    if (setup.formula != kLaneNone && formulaLanesSupported(r.kind) && (r.o.run.qflag != 0) == setup.renorm &&
        !r.o.run.newflag)
        return std::make_unique<LaneEvaluator>(r, &setup);
    return std::make_unique<PixelEvaluator>();
}

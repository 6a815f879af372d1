// The three scan strategies: line by line, solid guessing over 16x12 blocks, and tesseral
// subdivision, with the rectangle tracing the last two share.
#include <utility>

#include "engine/workers.h"

void pushPicture(PlotRun& r) {
    if (r.hooks) r.hooks->push();
}

void showArea(PlotRun& r, int x, int y, int w, int h) {
    if (!r.hooks) return;
    if (x + w > r.p.picwidth) w = r.p.picwidth - x;   // a block column cut at the edge
    if (w <= 0) return;
    if (r.hooks->show(x, y, w, h)) {
        if (r.paintpending) {
            r.hooks->paint();
            r.paintpending = 0;
        }
    } else {
        r.paintpending = 1;
    }
}

void showAll(PlotRun& r) { showArea(r, 0, 0, r.p.picwidth, r.p.picheight); }

bool mirrorsColumns(const Plot& p) { return p.symactive && (p.f.symmetry == 2 || p.f.symmetry == 3); }
bool mirrorsRows(const Plot& p) { return p.symactive && (p.f.symmetry == 1 || p.f.symmetry == 3); }

void lineScan(PlotRun& r) {
    const Plot& p = r.p;
    const int rsteps = p.f.rsteps, isteps = p.f.isteps;
    int i, row = isteps;
    r.repcol = -1;
    // Each column is announced while the one before it runs, so the lanes run on.
    auto computed = [&](int c) { return c < rsteps && !(mirrorsColumns(p) && c > p.halfcol); };
    if (computed(r.firstcol)) announceColumn(r, r.firstcol, r.bufcol, 0, isteps);
    for (i = r.firstcol; i < rsteps && !r.stopped(); i++) {
        if (mirrorsColumns(p) && i > p.halfcol) {
            r.repcol = rsteps;
            r.reprow = isteps;
            break;
        }
        if (computed(i + 1)) announceColumn(r, i + 1, r.bufcol + 1, 0, isteps);
        if (r.set.progress) r.set.progress->column = i + 0.001;
        row = scanColumn(r, i, 0, isteps);
        pushPicture(r);
        if (p.f.code1 != 4) showArea(r, r.bufcol, 0, 1, p.picheight);
        r.bufcol++;
    }
    r.eval->forget();
    if (r.repcol < 0) {
        r.repcol = i;
        r.reprow = row;
    }
    if (p.symactive) {
        pushPicture(r);
        showAll(r);
    }
}

int borderBatch(const Plot& p, int x0, int y0, int x1, int y1, int from, int to, BatchPixel* out) {
    int n = 0;
    for (int k = from; k < to; k++, n++) {
        int x, y;
        borderPoint(x0, y0, x1, y1, k, x, y);
        out[n] = {x, y, x + p.colbase, y + p.rowbase};
    }
    return n;
}

// Rows y0 + 1 .. y1 - 1 of an interior column, in batches; quarter mode writes them all
// onto the first row.
template <class F> static void interiorBatches(const Plot& p, int x, int y0, int y1, F&& batch) {
    BatchPixel px[kMaxBatch];
    const int step = p.f.quarterflag ? 0 : 1;
    int n = 0;
    for (int y = y0 + 1; y < y1; y++) {
        px[n++] = {x, y, x + p.colbase, y0 + 1 + p.rowbase + step * (y - y0 - 1)};
        if ((n == kMaxBatch || y + 1 == y1) && !batch(px, std::exchange(n, 0))) return;
    }
}

void announceInterior(PlotRun& r, int x0, int y0, int x1, int y1) {
    if (!r.eval->runsAhead()) return;
    for (int x = x0 + 1; x < x1; x++)
        interiorBatches(r.p, x, y0, y1, [&](const BatchPixel* px, int n) {
            r.eval->ahead(r, px, n);
            return true;
        });
}

void announceBorder(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to) {
    if (!r.eval->runsAhead()) return;
    BatchPixel px[kMaxBatch];
    for (int k = from; k < to; k += kMaxBatch) {
        const int n = borderBatch(r.p, x0, y0, x1, y1, k, to - k < kMaxBatch ? to : k + kMaxBatch, px);
        r.eval->ahead(r, px, n);
    }
}

// Evaluates the interior of (x0, y0, x1, y1) column by column, each column ending early at
// a stop.
void evaluateInterior(PlotRun& r, int x0, int y0, int x1, int y1) {
    for (int x = x0 + 1; x < x1; x++)
        interiorBatches(r.p, x, y0, y1, [&](const BatchPixel* px, int n) { return r.eval->run(r, px, n, nullptr) == n; });
}

// The same, announced first: its columns go to the lanes as one piece.
static void scanInterior(PlotRun& r, int x0, int y0, int x1, int y1) {
    announceInterior(r, x0, y0, x1, y1);
    evaluateInterior(r, x0, y0, x1, y1);
}

void scanEdgeBlock(PlotRun& r, const Block& b) {
    if (b.thin())
        scanInterior(r, b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1);
    else if (!traceRect(r, b.x0, b.y0, b.x1, b.y1))
        scanInterior(r, b.x0, b.y0, b.x1, b.y1);
}

// Evaluates pixels [from, to) of the border of (x0, y0, x1, y1) in tracing order, noting in
// t whether they were all evaluated and share one colour.
void traceBorderPart(PlotRun& r, int x0, int y0, int x1, int y1, int from, int to, BorderPart& t) {
    BatchPixel px[kMaxBatch];
    int colours[kMaxBatch];
    for (int k = from; k < to; k += kMaxBatch) {
        if (r.stopped()) {
            t.complete = t.uniform = false;
            return;
        }
        const int n = borderBatch(r.p, x0, y0, x1, y1, k, to - k < kMaxBatch ? to : k + kMaxBatch, px);
        const int done = r.eval->run(r, px, n, colours);
        for (int j = 0; j < done; j++) {
            if (!t.any) {
                t.colour = colours[j];
                t.any = true;
            } else if (colours[j] != t.colour) {
                t.uniform = false;
            }
        }
        if (done < n) {
            t.complete = t.uniform = false;
            return;
        }
    }
}

// Traces the border of (x0, y0, x1, y1) clockwise; returns 1 when the rectangle counts as
// filled (its interior then holds the border's colour).
int traceRect(PlotRun& r, int x0, int y0, int x1, int y1) {
    BorderPart t;
    traceBorderPart(r, x0, y0, x1, y1, 0, borderLength(x0, y0, x1, y1), t);
    return fillTraced(r, x0, y0, x1, y1, t.uniform, t.colour);
}

int fillTraced(PlotRun& r, int x0, int y0, int x1, int y1, bool uniform, int colour) {
    const Plot& p = r.p;
    if (!uniform) return 0;
    // A count of 0 refuses the first uniform border, so a tesseral plot whose outer edge has one
    // colour is still subdivided. With a later count, a stop returns 1 without writing, which
    // keeps the caller from starting on the interior.
    if (r.stopped() || r.tesscount == 0) {
        int first = r.tesscount == 0;
        if (first) r.tesscount = 1;
        return first ? 0 : 1;
    }
    const int rsteps = p.f.rsteps, isteps = p.f.isteps;
    const bool mc = mirrorsColumns(p), mr = mirrorsRows(p);
    for (int x = x0 + 1; x < x1; x++) {
        for (int y = y0 + 1; y < y1; y++) {
            putPlotByte(p, x, y, colour);
            // Only pixels in the computed half are copied: with rsteps 640 and halfcol 319, column
            // 10 also goes to 629.
            bool cx = mc && x <= p.halfcol, cy = mr && y <= p.halfrow;
            if (cx) putPlotByte(p, rsteps - x - 1, y, colour);
            if (cy) putPlotByte(p, x, isteps - y - 1, colour);
            if (cx && cy && p.f.symmetry == 3) putPlotByte(p, rsteps - x - 1, isteps - y - 1, colour);
        }
    }
    // The outline runs from (x0 + 1, y0 + 1) to (x1, y1); each side stops one short of the corner
    // where the next begins.
    if (p.f.solidflag == 2 && p.f.outlinecolor >= 0) {
        const int c = p.f.outlinecolor;
        for (int x = x0 + 1; x < x1; x++) putPlotByte(p, x, y0 + 1, c);
        for (int y = y0 + 1; y < y1; y++) putPlotByte(p, x1, y, c);
        for (int x = x1; x >= x0 + 2; x--) putPlotByte(p, x, y1, c);
        for (int y = y1; y >= y0 + 2; y--) putPlotByte(p, x0 + 1, y, c);
    }
    return 1;
}

// Plot sizes for solid guessing: whole 16- (or 32-) column blocks, then 4:3 or square.
static int solidSizes(Plot& p, int hookAspect) {
    Figure& f = p.f;
    int m = p.symactive ? 32 : 16;
    if (f.rsteps < 0) f.rsteps = 0;
    // Whole blocks, but never narrower than a picture the plot spans: a picture that is not
    // whole blocks wide gets cut blocks at its edges instead of an unplotted frame.
    const int spans = f.rsteps >= p.picwidth;
    f.rsteps -= f.rsteps % m;
    if (spans && f.rsteps < p.picwidth) f.rsteps = p.picwidth;
    const int aspect = hookAspect >= 0 ? hookAspect : f.aspect;
    if (aspect == 2) {
        if (f.rsteps > p.picheight) f.rsteps = p.picheight;
        f.isteps = f.rsteps;
        while (f.rsteps % 32 != 0 || f.isteps % 24 != 0) {
            f.rsteps--;
            f.isteps--;
            if (f.rsteps <= 1) {
                // Too small for a square of whole blocks: fall back to one 96 x 96 square
                // (a 96 x 1 plot would leave its blocks outside the plot area).
                f.rsteps = f.isteps = 96;
                return 1;
            }
        }
    } else {
        // The picture's aspect: 3/4 for every picture size of the program.
        f.isteps = int(int64_t(f.rsteps) * p.picheight / p.picwidth);
    }
    return 0;
}

int solidSetup(Plot& p, int aspect) {
    Figure& f = p.f;
    const int fallback = solidSizes(p, aspect);
    computeSteps(p);
    p.colbase = f.sector == 0 ? (p.picwidth - f.rsteps) / 2 : (p.picwidth / 2 - f.rsteps) / 2;
    if (f.sector == 2 || f.sector == 4) p.colbase += p.picwidth / 2;
    p.rowbase = f.sector == 0 ? (p.picheight - f.isteps) / 2 : (p.picheight / 2 - f.isteps) / 2;
    if (f.sector == 3 || f.sector == 4) p.rowbase += p.picheight / 2;
    if (p.symactive) {   // an odd size keeps its middle line
        p.halfrow = f.isteps / 2 - (f.isteps % 2 == 0 ? 1 : 0);
        p.halfcol = f.rsteps / 2 - (f.rsteps % 2 == 0 ? 1 : 0);
    }
    return fallback;
}

void solidGuess(PlotRun& r) {
    const Plot& p = r.p;
    const Figure& f = p.f;
    r.tesscount = 1;
    const int rsteps = f.rsteps, isteps = f.isteps;
    int off, t = r.firstrow;
    bool complete = false;
    for (off = r.firstcol; off < rsteps && !r.stopped(); off += 16) {
        if (mirrorsColumns(p) && off > p.halfcol) {
            complete = true;
            break;
        }
        for (t = r.firstrow; t < isteps && !r.stopped(); t += 12) {
            if (mirrorsRows(p) && t > p.halfrow) {
                t = isteps;   // the rest of the block column is mirrored
                break;
            }
            if (p.bandskip && !rowsMeetBand(p, t, t + 11)) continue;
            const Block b = solidBlock(p, off, t);
            if (!b.whole()) {
                scanEdgeBlock(r, b);
                continue;
            }
            if (traceRect(r, off, t, off + 15, t + 11)) continue;
            const int sub[4][4] = {{off + 1, t + 1, off + 7, t + 5},
                                   {off + 8, t + 1, off + 14, t + 5},
                                   {off + 8, t + 6, off + 14, t + 10},
                                   {off + 1, t + 6, off + 7, t + 10}};
            for (const auto& b : sub)
                if (!traceRect(r, b[0], b[1], b[2], b[3])) scanInterior(r, b[0], b[1], b[2], b[3]);
        }
        pushPicture(r);
        showArea(r, off + p.colbase, 0, 16, p.picheight);
    }
    if (complete) {
        r.repcol = rsteps;
        r.reprow = isteps;
    } else if (r.stopped()) {
        r.repcol = off == 0 ? 0 : off - 16;
        r.reprow = 0;
    } else {   // past the last block, which may have been cut at the edge
        r.repcol = off < rsteps ? off : rsteps;
        r.reprow = t < isteps ? t : isteps;
    }
    if (p.symactive) {
        pushPicture(r);
        showAll(r);
    }
}

void subdivide(PlotRun& r, int x0, int y0, int x1, int y1) {
    if (r.tessactive && r.p.bandskip && !rowsMeetBand(r.p, y0, y1)) return;
    bool small = x1 - x0 < 6 || y1 - y0 < 4;
    if (!r.tessactive) {
        if (x0 == r.tessx0 && x1 == r.tessx1 && y0 == r.tessy0 && y1 == r.tessy1)
            r.tessactive = 1;
        else if (small)
            return;
    }
    if (r.tessactive) {
        r.tessx0 = x0;
        r.tessx1 = x1;
        r.tessy0 = y0;
        r.tessy1 = y1;
        if (traceRect(r, x0, y0, x1, y1)) return;
        if (small) {
            scanInterior(r, x0, y0, x1, y1);
            return;
        }
    }
    if (r.stopped()) return;
    r.tesscount++;
    if (r.tesscount >= 100 && r.tessactive) {
        r.tesscount = 1;
        pushPicture(r);
        showAll(r);
    }
    int mx = x0 + (x1 - x0) / 2, my = y0 + (y1 - y0) / 2;
    subdivide(r, x0 + 1, y0 + 1, mx, my);
    if (r.stopped()) return;
    subdivide(r, mx + 1, y0 + 1, x1 - 1, my);
    if (r.stopped()) return;
    subdivide(r, mx + 1, my + 1, x1 - 1, y1 - 1);
    if (r.stopped()) return;
    subdivide(r, x0 + 1, my + 1, mx, y1 - 1);
}

void tesseral(PlotRun& r) {
    r.tesscount = 0;
    subdivide(r, 0, 0, r.p.f.rsteps - 1, r.p.f.isteps - 1);
    pushPicture(r);
    showAll(r);
    if (r.stopped()) {
        r.repcol = r.reprow = 1;
    } else {
        r.repcol = r.p.f.rsteps;
        r.reprow = r.p.f.isteps;
    }
}

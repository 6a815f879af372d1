// A line-scan column: its rows in batches for the evaluator, without the rows a band leaves
// out, ending after the mirror row.
#include <utility>

#include "engine/run.h"

namespace {

// Calls batch(px, n) for the rows of the column from row0 up to rowEnd (written at picture
// column bufcol), in batches, until it returns false. Returns true when the column ends at the mirror row.
template <class F> bool columnBatches(const PlotRun& r, int column, int bufcol, int row0, int rowEnd, F&& batch) {
    const Plot& p = r.p;
    const bool mirror = mirrorsRows(p);
    const int step = p.f.quarterflag ? 0 : 1;   // quarter mode writes one row
    BatchPixel px[kMaxBatch];
    int n = 0, bufrow = p.rowbase + row0;
    for (int row = row0; row < rowEnd; row++) {
        const bool last = mirror && row > p.halfrow;
        if (p.bandskip && !rowsMeetBand(p, row, row)) {
            bufrow++;
            if (!last) continue;
            return n == 0 || batch(px, std::exchange(n, 0));
        }
        px[n++] = {column, row, bufcol, bufrow};
        bufrow += step;
        if ((n == kMaxBatch || last) && !batch(px, std::exchange(n, 0))) return false;
        if (last) return true;
    }
    if (n) batch(px, n);
    return false;
}

}  // namespace

void announceColumn(PlotRun& r, int column, int bufcol, int row0, int rowEnd) {
    if (!r.eval->runsAhead()) return;
    columnBatches(r, column, bufcol, row0, rowEnd, [&](const BatchPixel* px, int n) {
        r.eval->ahead(r, px, n);
        return true;
    });
}

int scanColumn(PlotRun& r, int column, int row0, int rowEnd) {
    int stoppedAt = -1;
    const bool mirrored = columnBatches(r, column, r.bufcol, row0, rowEnd, [&](const BatchPixel* px, int n) {
        const int done = r.eval->run(r, px, n, nullptr);
        if (done < n) stoppedAt = px[done].y;
        return done == n;
    });
    if (stoppedAt >= 0) return stoppedAt;
    return mirrored ? r.p.f.isteps : rowEnd;
}

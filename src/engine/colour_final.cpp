// Final colour stage: filter result, slope/cutoff, split palette, modulus, even-only, and
// the write of the pixel with the pen mode and its symmetric copies.
#include "engine/colour.h"

namespace {

// Rows are stored bottom up: in a band of 100 rows starting at 0, y = 99 is the first row in
// memory and y = 0 the last. Positions outside the picture or band give null, which callers must
// test.
unsigned char* pictureByte(const Plot& p, int x, int y) {
    if (!p.pic || x < 0 || x >= p.picwidth || !inBand(p, y)) return nullptr;
    return p.pic + static_cast<long>(p.bandtop + p.bandrows - 1 - y) * p.stride + x;
}

void putByte(const Plot& p, int x, int y, int value) {
    if (unsigned char* b = pictureByte(p, x, y)) *b = static_cast<unsigned char>(value);
}

}  // namespace

void colourFinal(Orbit& o, const Plot& p, int column, int row, int bufcol, int bufrow) {
    const Figure& f = p.f;
    int& pc = o.pixcolor;

    if (f.filter != 0) {
        filterResult(o, p, f.filter);
        if (pc > p.crange) pc = f.gradflag ? 0 : pc % p.crange;
    }
    // Index crange marks points that never escaped and is left alone here and in the split, so
    // their colour stays put.
    if (f.cutoff > 0.00099999 && !o.slopedone && pc != p.crange) pc = truncInt(pc / f.cutoff);
    if (f.splitflag != 0 && !o.splitdone && pc != p.crange) {
        if (f.splitflag >= 2)
            pc = wrapAdd(safeMod(o.icount, p.splitdiv) * p.splitsize, pc / p.splitdiv);
        else if (f.splitflag == 1)
            pc = o.icount % 2 != 0 ? truncInt(pc / 2.0) : truncInt(pc / 2.0 + p.splitsize);
    }
    o.slopedone = o.splitdone = 0;
    if (pc >= p.ncolors) pc = safeMod(pc, p.ncolors);
    if (f.evenonly && f.epflag) pc = pc * o.evenflag;

    // Quarter mode in copy pen mode writes nothing, not even the symmetric copies.
    const bool quarter = f.quarterflag != 0;
    if (quarter && f.penmode == 0) return;

    // Outside the picture or band pc keeps its value, and the symmetric copies below are still
    // attempted.
    if (unsigned char* b = pictureByte(p, bufcol, bufrow)) {
        const int e = *b;
        switch (f.penmode) {
        case 1:
            pc = wrapAdd(pc, e - 10);
            if (pc >= p.ncolors) pc = safeMod(pc, p.ncolors);
            *b = static_cast<unsigned char>(p.palbase + pc);
            break;
        case 2:
            // When the old byte wins, pc is taken back from it, so the symmetric copies repeat
            // what the picture shows.
            if (pc < e - 10) *b = static_cast<unsigned char>(p.palbase + pc);
            else pc = e - p.palbase;
            break;
        case 3:
            if (pc > e - 10) *b = static_cast<unsigned char>(p.palbase + pc);
            else pc = e - p.palbase;
            break;
        default:
            *b = static_cast<unsigned char>(p.palbase + pc);
            break;
        }
    }

    if (!p.symactive) return;
    if (quarter) {
        column /= 4;
        row /= 4;
    }
    const int sym = f.symmetry;
    // Mirrors within the plot: with colbase 0 and 800 columns, column 0 maps to 799. In quarter
    // mode the plot coordinates must be divided by 4 first to match picture positions.
    const int mcol = p.colbase + f.rsteps - 1 - column;
    const int mrow = p.rowbase + f.isteps - 1 - row;
    const int value = p.palbase + pc;
    // The copies overwrite their target directly; the pen mode was applied only to the original
    // position.
    if (sym == 2 || sym == 3) putByte(p, mcol, bufrow, value);
    if (sym == 1 || sym == 3) putByte(p, bufcol, mrow, value);
    if (sym == 3) putByte(p, mcol, mrow, value);
}

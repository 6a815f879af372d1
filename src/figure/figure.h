// The live figure: every parameter of the current picture, one field per record field,
// plus the figure-model operations (store, apply, resets, examples).
#pragma once

#include <atomic>
#include <cstdint>

#include "figure/deepregion.h"

constexpr int kRecordSize = 1881;   // bytes of one FigureRecord
constexpr int kRecordVersion = 331; // version written by store

// A figure as held in memory and files: the raw little-endian bytes, and what the bytes
// have no room for (written to files in the trailer).
struct FigureRecord {
    uint8_t bytes[kRecordSize];
    const DeepRegion* deep = nullptr;   // full-precision region, when the figure has one
    int longiterations = 0;             // iterations beyond the 16-bit field, else 0
};

// Iterations the record's own field holds.
constexpr int kRecordIterationsMax = 32767;

struct Figure {
    double cr, ci;                 // constant c
    double rmax, rmin, imax, imin; // corners: top-left (rmin, imax), bottom-right (rmax, imin)
    double contcr, contci, contcol;
    double convlimit;
    double spare1[6], spare2[6];
    double limit, cutoff, extraval;
    int code1;
    double cy, cz, cw;
    double auxx, auxy;
    int evenonly, exclude, angleflag, solidflag;
    double rtl, itl;                // top-right corner
    int quarterflag, auxflag, fastflag, filter, penmode;
    double epsilon2;
    int startcolor, endcolor, biomorph, angleonly, aspect;
    char bailtext[52], inittext[52], formulatext[512];
    int gradflag, fn3, fn4, symmetry, qfactor, decompangle, sliceflag, outlinecolor;
    double si;
    int tessx0, tessx1, tessy0, tessy1;
    double epsilon;
    int spinflag, splitflag, rotation, version, spare3, defaultflag, fn1, fn2, switchflag,
        convcolor, addflag, multflag;
    double arglimit, cx, hj, hk, cj, ck, Ox, Oy, radius;
    int boundflag, zlimit, iterations, sector, rsteps, contbufcol, invert, degree, julia,
        continueflag, extracolor, limitflag, epflag, levelflag, setflag, bioflag, newflag, qflag,
        preflag, phflag, regionmode, potmap, colorflag;
    char z[81], z2[81], z3[61];

    int isteps;   // plot height in pixels; not stored, recomputed by apply
    const DeepRegion* deep;   // full-precision region, or null (see deepRegionOf)
};

// The working set of the current drawing window: four records, their values and the spare.
struct WorkingSet {
    FigureRecord records[4];
    double figvalue[4];
    FigureRecord spare;
};

// Everything the figure model keeps between calls. A fresh process starts with these values;
// resetFigureState brings them back (tests start from it).
struct FigureState {
    // The current figure, read and written by engine, dialogs and menus.
    Figure fig{};
    // Index (0..3) of the record of the working set that the live figure describes.
    int figurenumber = 0;
    // Set while a Load Template applies a record: formula, region, constants and sizes are kept.
    int templateload = 0;
    // The "Auto Coords" request: the next plot of an inverted figure chooses the inversion
    // circle from the region (and the request ends).
    int autocentre = 0;
    // Usable palette colours (236 on a palette display, 16 otherwise).
    int palcolors = 236;
    // Picture size of the current drawing window (used by the size fit of apply and the examples).
    int picwidth = 1024, picheight = 768;
    // Stored picture size of the last parameter file read; storedwidth 0 until one is read.
    int storedwidth = 0, storedheight = 0;
    WorkingSet workset{};
    // The "ExHandle" option, the exceptions armed (FpBits) and the pixels lost to one: fpsig.h.
    int exhandle = 1;
    std::atomic<int> fparmed{0};
    std::atomic<long> fptraps{0};
    // Hook the shell sets to refresh its menus after a reset; null in tests and tools.
    void (*menuRefresh)() = nullptr;
};
extern FigureState figurestate;
void resetFigureState();

// The names the rest of the program reads and writes.
extern Figure& fig;
extern int& figurenumber;
extern int& templateload;
extern int& autocentre;
extern int& palcolors;
extern int& picwidth;
extern int& picheight;
extern int& storedwidth;
extern int& storedheight;
extern WorkingSet& workset;
extern void (*&figureMenuRefresh)();

// What decoding a record reads besides the record: a Load Template keeps the figure's
// formula, region and constants; the palette size bounds colours; the stored picture size
// of the file read (0: none, the current picture size instead) bounds the plot size.
struct RecordContext {
    bool templateload = false;
    int palcolors = 236;
    int storedwidth = 0, storedheight = 0;
    int picwidth = 1024, picheight = 768;
};

// Encoding: every field of f into rec as version 331; reserved bytes are kept.
void encodeRecord(const Figure& f, FigureRecord& rec);
// Decoding: the figure rec describes, converting old versions and clamping. Fields a
// template load keeps, and the few an old version's conversion reads, come from `previous`.
Figure decodeRecord(const FigureRecord& rec, const Figure& previous, const RecordContext& ctx);
// Writes back into an old version's record the fields its decoding converted (`decoded` is
// decodeRecord's result), so that the record reads as its figure does.
void upgradeRecord(FigureRecord& rec, const Figure& decoded, bool templateload);

// The context of the current figure state.
RecordContext recordContext();
// store: the live figure into rec (its version becomes 331). apply: the live figure from
// rec (decoded and upgraded in place), then the floating-point guard armed as "ExHandle" says.
void store(FigureRecord& rec);
void apply(FigureRecord& rec);
// Defaults into the live figure, then store into record n, apply it and refresh the menus.
void resetfigure(int n);
// Only the six corners back to the default region, then as resetfigure.
void resetRanges(int n);
void copyRecord(FigureRecord& dst, const FigureRecord& src);
// Rounds cj, ck, hj, hk to ten decimals ("%1.10lf" and back), as after a file load.
void roundHyperConstants();

// Formula number + 1 (1..10) named by a formula text, 0 for empty/"p"-only names.
int parseformula(const char* name);
// Runs the example of formula k-1 (k as parseformula gives it); k outside 1..10 does nothing.
void runExample(int k);
// The figure a fresh start plots: p0 over -2.5..1.5 x -1.5..1.5, 100 iterations, solid guessing.
void setStartupFigure();

// Copies text into a fixed slot of size n, cutting it to n-1 characters.
void setText(char* slot, int n, const char* text);
template <int N> void setText(char (&slot)[N], const char* text) { setText(slot, N, text); }

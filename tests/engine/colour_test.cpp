// Colour stages on hand-set orbit and plot values: colour range, potential, escape and level
// colouring, the colour-value branches, final stage and pen modes, decomposition,
// convergence colouring and the tail-end filters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/colour.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct ColourTest : ::testing::Test {
    Plot p{};
    Orbit o{};
    std::vector<unsigned char> pic;

    void SetUp() override {
        p.palcolors = 236;
        Figure& f = p.f;
        f.iterations = 150;
        f.zlimit = 4;
        f.limitflag = 2;
        f.startcolor = 0;
        f.endcolor = 235;
        f.qfactor = 150;
        f.decompangle = 4;
        f.rmin = -2.5, f.rmax = 1.5, f.imin = -1.5, f.imax = 1.5;
        f.rsteps = 96, f.isteps = 72;
        pic.assign(640 * 480, 0);
        p.pic = pic.data();
        p.picwidth = 640, p.picheight = 480;
        p.stride = 640, p.bandrows = 480;
        p.colbase = (640 - 96) / 2, p.rowbase = (480 - 72) / 2;
    }
    unsigned char& at(int x, int y) { return pic[(480 - y - 1) * 640 + x]; }
    // Colour value and final stage of one pixel at plot (5, 7).
    int plotByte(int icount) {
        colourSetup(p);
        o.icount = icount;
        colourValue(o, p);
        colourFinal(o, p, 5, 7, p.colbase + 5, p.rowbase + 7);
        return at(p.colbase + 5, p.rowbase + 7);
    }
};

TEST_F(ColourTest, ColourRangeAndRegion) {
    struct Case { int start, end, colours, crange, ncolors, palbase; };
    const Case cases[] = {
        {0, 235, 236, 235, 236, 10}, {5, 100, 236, 95, 96, 15},
        {20, 20, 236, 235, 236, 30}, {0, 0, 16, 15, 16, 10}, {50, 10, 236, 235, 236, 60},
    };
    for (const Case& c : cases) {
        p.palcolors = c.colours;
        p.f.startcolor = c.start, p.f.endcolor = c.end;
        colourSetup(p);
        EXPECT_EQ(p.crange, c.crange) << c.start << ".." << c.end;
        EXPECT_EQ(p.ncolors, c.ncolors);
        EXPECT_EQ(p.palbase, c.palbase);
    }
    p.palcolors = 236;
    p.f.startcolor = 0, p.f.endcolor = 235;
    p.f.splitflag = 2;
    colourSetup(p);
    EXPECT_EQ(p.splitdiv, 3);
    EXPECT_EQ(p.splitsize, 78);
    EXPECT_DOUBLE_EQ(p.ocx, -0.5);
    EXPECT_DOUBLE_EQ(p.ocy, 0.0);
    EXPECT_DOUBLE_EQ(p.ospan, 2.0);
    // The span is the larger of rmax and imax once either exceeds 2.
    const double spans[][3] = {{3, 5, 5}, {3, 1, 3}, {1, 2.5, 2.5}, {1.5, 2, 2}};
    for (auto [rmax, imax, span] : spans) {
        p.f.rmax = rmax, p.f.imax = imax;
        colourSetup(p);
        EXPECT_DOUBLE_EQ(p.ospan, span) << rmax << " " << imax;
    }
    // A negative split count must not divide by zero.
    p.f.splitflag = -1;
    colourSetup(p);
    EXPECT_EQ(p.splitsize, 0);
}

TEST_F(ColourTest, EscapeCountAndInsideGiveTheirPaletteEntries) {
    p.f.iterations = 1000;
    EXPECT_EQ(plotByte(300), 75);
    EXPECT_EQ(o.pixcolor, 65);
    EXPECT_EQ(plotByte(1000), 245);
    p.f.iterations = 150;
    p.f.startcolor = 10, p.f.endcolor = 5;  // whole palette from entry 20
    EXPECT_EQ(plotByte(150), 20 + 235);
}

TEST_F(ColourTest, PotentialStage) {
    struct Case { int colorflag, graded, qfactor, sqflag, n; double m2, want; };
    const Case cases[] = {
        {1, 0, 10, 1, 3, 20, 122.27411277760218},  // iterations - q ln((n+1)^2)
        {1, 0, 150, 1, 3, 20, 0},                   // negative gives 0
        {1, 0, 150, 1, 150, 20, 0},                 // never escaped
        {3, 0, 150, 1, 150, 20, 0},
        {1, 1, 150, 1, 4, 20, 53.34510650575268},   // q ln(m2+1.1) / 2^(sqrt n + 1.1)
        {3, 0, 150, 1, 0, 20, 213.38042602301073},  // s = 0 for n = 0
        {3, 0, 150, 0, 4, 20, 53.34510650575268},   // m2 from z when sqflag is clear
        {3, 1, 150, 1, 10, 100, 3.52072551188096},  // q sqrt(ln m2 / 2^(n+2)) 0.7
        {3, 1, 150, 1, 10, 1.0, 0},                 // |z|^2 at most 1
    };
    for (const Case& c : cases) {
        p.f.colorflag = c.colorflag, p.f.gradflag = c.graded, p.f.qfactor = c.qfactor;
        o.sqflag = c.sqflag;
        o.mapval = c.sqflag ? c.m2 : -1;
        o.zx = std::sqrt(c.m2), o.zy = 0;
        colourSetup(p);
        colourPotential(o, p, c.n);
        EXPECT_NEAR(o.potential, c.want, 1e-9) << c.colorflag << " " << c.graded << " n " << c.n;
    }
    // Counts above 998 give 0 even below the iteration limit.
    p.f.colorflag = 3, p.f.gradflag = 1, p.f.iterations = 2000, o.sqflag = 1, o.mapval = 100;
    colourPotential(o, p, 998);
    EXPECT_GT(o.potential, 0);
    colourPotential(o, p, 999);
    EXPECT_EQ(o.potential, 0);
}

TEST_F(ColourTest, EscapeColouringRows) {
    struct Case { int colorflag, graded, icount; double potential, cutoff; int split, want, slope, splitdone; };
    const Case cases[] = {
        {0, 0, 300, 0, 0, 0, 65, 0, 0},
        {0, 1, 75, 0, 0, 0, 117, 0, 0},        // 75 * 235 / 150
        {1, 1, 0, 10, 0, 0, 20, 0, 0},         // |trunc(235 / 11.01 - 1)|
        {1, 1, 0, -10, 0, 0, 20, 0, 0},
        {1, 0, 0, 300.7, 0, 0, 65, 0, 0},
        {1, 0, 0, -300.7, 0, 0, 65, 0, 0},
        {3, 0, 0, 300.5, 0, 0, 65, 0, 0},      // fmod(|p|, crange)
        {3, 1, 0, 300, 0, 0, 0, 0, 0},         // crange - p clamped at 0
        {3, 1, 0, 100.2, 0, 0, 134, 0, 0},
        {3, 0, 0, 10.5, -0.5, 0, 21, 1, 0},    // slope: -(a / cutoff)
        {3, 0, 0, 0.5, -0.5, 0, 0, 0, 0},      // trunc(a) 0: no slope
        {3, 0, 7, 10.5, 0, 1, 5, 0, 1},        // odd count: lower half
        {3, 0, 8, 10.5, 0, 1, 123, 0, 1},      // even count: + splitsize
        {3, 0, 7, 1.5, 0, 1, 1, 0, 1},         // split result 0 becomes 1
        {3, 0, 7, 10.5, 0, 2, 81, 0, 1},       // a/3 + (7 mod 3) * 78
        {5, 0, 10, 0, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        p.f.colorflag = c.colorflag, p.f.gradflag = c.graded, p.f.cutoff = c.cutoff;
        p.f.splitflag = c.split;
        colourSetup(p);
        o.icount = c.icount, o.potential = c.potential, o.slopedone = o.splitdone = 0;
        EXPECT_EQ(escapeColour(o, p), c.want) << "colorflag " << c.colorflag << " p " << c.potential;
        EXPECT_EQ(o.slopedone, c.slope);
        EXPECT_EQ(o.splitdone, c.splitdone);
    }
}

TEST_F(ColourTest, LevelColouring) {
    struct Case { int levelflag, qflag; double mapval, minmap, minmap2; int miniter; double cutoff; int interior, want; };
    const Case cases[] = {
        {1, 0, 3, 0, 0, 0, 0, 0, 91},          // 236 ln 4 = 327.2 -> mod 236
        {1, 0, -3, 0, 0, 0, 0, 0, 91},
        {1, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 0.5, 9, 0, 0, 0, 95},        // minmap without newflag/qflag
        {2, 1, 0, 9, 0.5, 0, 0, 0, 95},        // minmap2 with qflag
        {3, 0, 0, 0, 0, 4, 0, 0, 143},         // 236 ln 5 = 379.8
        {1, 0, 3, 0, 0, 0, -2, 0, 163},        // slope
        {3, 0, 0, 0, 0, 1, -1000, 0, 1},       // slope to below 1 gives 1
        {3, 0, 0, 0, 0, 4, 0, 1, 153},         // interior adds the escape colour 10
    };
    for (const Case& c : cases) {
        p.f.levelflag = c.levelflag, p.f.qflag = o.run.qflag = c.qflag, p.f.cutoff = c.cutoff;
        colourSetup(p);
        o.mapval = c.mapval, o.minmap = c.minmap, o.minmap2 = c.minmap2, o.miniter = c.miniter;
        o.interior = c.interior, o.icount = 10, o.slopedone = 0;
        levelColour(o, p);
        EXPECT_EQ(o.pixcolor, c.want) << "levelflag " << c.levelflag;
        EXPECT_EQ(o.slopedone, c.cutoff < 0 ? 1 : 0);
    }
    // Split palette with a level value of 0 and a slope only marks the split as done.
    p.f.levelflag = 1, p.f.cutoff = -2, p.f.splitflag = 1;
    colourSetup(p);
    o.mapval = 0, o.interior = 0, o.splitdone = 0;
    levelColour(o, p);
    EXPECT_EQ(o.pixcolor, 0);
    EXPECT_EQ(o.splitdone, 1);
}

TEST_F(ColourTest, ColourValueBranches) {
    struct Case {
        const char* name;
        int qflag, bioflag, setflag, preflag, levelflag, convstate, interior, convcolor;
        int icount; double zx, zy; int want;
    };
    const Case cases[] = {
        {"escaped", 0, 0, 0, 0, 0, 0, 0, 0, 40, 9, 9, 40},
        {"inside", 0, 0, 0, 0, 0, 0, 0, 0, 150, 0.1, 0.1, 235},
        {"set only escaped", 0, 0, 1, 0, 0, 0, 0, 0, 40, 9, 9, 0},
        {"set only interior", 0, 0, 1, 0, 0, 0, 1, 0, 40, 9, 9, 40},
        {"inside level", 0, 0, 0, 0, 1, 0, 0, 0, 150, 0, 0, 91},  // mapval 3
        {"interior level", 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 91},
        {"escaped binary decomp", 0, 0, 0, 1, 0, 0, 0, 0, 40, -1, -1, 118 + 40},
        {"interior external decomp", 0, 0, 0, 1, 0, 0, 1, 0, 40, -1, -1, 40},
        {"inside internal decomp", 0, 0, 0, 3, 0, 0, 0, 0, 150, -1, -1, 118 + 32},
        {"bio hit", 0, 1, 0, 0, 0, 0, 0, 0, 40, 1, 90, 77},
        {"bio hit set only", 0, 1, 1, 0, 0, 0, 0, 0, 40, 1, 90, 40},
        {"bio hit angle", 0, 1, 0, 1, 0, 0, 0, 0, 40, 1, 90, 117},
        {"bio hit angle 0", 0, 1, 0, 1, 0, 0, 0, 0, 40, 1, 0, 117},
        {"bio hit angle below the axis", 0, 1, 0, 1, 0, 0, 0, 0, 40, 1, -1e-9, 58},
        {"bio no hit", 0, 1, 0, 0, 0, 0, 0, 0, 40, 9, -9, 40},
        {"bio no hit set only", 0, 1, 1, 0, 0, 0, 0, 0, 40, 9, -9, 0},
        {"bio inside", 0, 1, 0, 0, 0, 0, 0, 0, 150, 0, 0, 235},
        {"bio interior", 0, 1, 0, 0, 0, 0, 1, 0, 5, 9, 9, 5},
        {"bio interior periodic", 0, 1, 0, 0, 0, 0, 1, 2, 5, 9, 9, 235},
        {"renorm converged", 1, 0, 0, 0, 0, 2, 0, 0, 40, 9, 9, 117 + 40},
        {"renorm escaped set only", 1, 0, 1, 0, 0, 0, 0, 0, 40, 9, 9, 0},
        {"renorm inside", 1, 0, 0, 0, 0, 0, 0, 0, 150, 9, 9, 150 % 235},
        {"renorm bio hit", 1, 1, 0, 0, 0, 0, 0, 0, 150, 1, 90, 235},
        {"renorm bio escaped", 1, 1, 0, 0, 1, 0, 0, 0, 40, 9, 9, 40},
    };
    for (const Case& c : cases) {
        Figure& f = p.f;
        f.qflag = c.qflag, f.bioflag = c.bioflag, f.setflag = c.setflag, f.preflag = c.preflag;
        f.levelflag = c.levelflag, f.convcolor = c.convcolor, f.biomorph = 77;
        colourSetup(p);
        o = Orbit{};
        o.run.qflag = c.qflag;
        o.convstate = c.convstate, o.interior = c.interior, o.icount = c.icount;
        o.zx = c.zx, o.zy = c.zy, o.mapval = 3;
        colourValue(o, p);
        EXPECT_EQ(o.pixcolor, c.want) << c.name;
    }
    // Set Only with colorflag 5 keeps escaping points at colour 0 under a split palette.
    for (int bio = 0; bio <= 1; bio++) {
        p.f = Figure{};
        SetUp();
        p.f.setflag = 1, p.f.colorflag = 5, p.f.splitflag = 1, p.f.bioflag = bio;
        o = Orbit{};
        o.zx = o.zy = 9;
        EXPECT_EQ(plotByte(40), 10) << "bioflag " << bio;
    }
}

TEST_F(ColourTest, FinalStageScaling) {
    struct Case { int pixcolor; double cutoff; int split, icount, even, want; };
    const Case cases[] = {
        {100, 0.5, 0, 1, 1, 200},
        {100, 0.0009, 0, 1, 1, 100},
        {100, 0.00099999, 0, 1, 1, 100},   // the limit itself does not divide
        {235, 0.5, 0, 1, 1, 235},          // the last colour is never scaled
        {118, 0.5, 0, 1, 1, 0},            // 236, the palette size itself, wraps to 0
        {100, 0.3, 0, 1, 1, 97},           // 333 mod 236
        {100, 0, 1, 3, 1, 50},             // odd counts in the lower half
        {101, 0, 1, 4, 1, 168},            // even counts: trunc(50.5 + 118)
        {235, 0, 1, 4, 1, 235},
        {100, 0, 2, 4, 1, 111},            // (4 mod 3) * 78 + 100 / 3
        {300, 0, 0, 1, 1, 64},             // modulus ncolors
        {100, 0, 0, 1, 0, 100},            // evenonly off: evenflag ignored
    };
    for (const Case& c : cases) {
        p.f.cutoff = c.cutoff, p.f.splitflag = c.split;
        colourSetup(p);
        o.pixcolor = c.pixcolor, o.icount = c.icount, o.evenflag = c.even;
        colourFinal(o, p, 0, 0, 300, 200);
        EXPECT_EQ(o.pixcolor, c.want) << c.pixcolor << " cutoff " << c.cutoff << " split " << c.split;
        EXPECT_EQ(at(300, 200), 10 + c.want);
    }
    // Flags from the colour-value stage suppress a second slope or split, then are cleared.
    p.f.cutoff = 0.5, p.f.splitflag = 1;
    colourSetup(p);
    o.pixcolor = 100, o.slopedone = 1, o.splitdone = 1;
    colourFinal(o, p, 0, 0, 300, 200);
    EXPECT_EQ(o.pixcolor, 100);
    EXPECT_EQ(o.slopedone + o.splitdone, 0);
    // Even-only: odd final iterations give colour value 0.
    p.f.cutoff = 0, p.f.splitflag = 0, p.f.evenonly = 1, p.f.epflag = 1;
    colourSetup(p);
    o.pixcolor = 100, o.evenflag = 0;
    colourFinal(o, p, 0, 0, 300, 200);
    EXPECT_EQ(o.pixcolor, 0);
}

TEST_F(ColourTest, PenModes) {
    struct Case { int startcolor, penmode, existing, pixcolor, byte, after; };
    const Case cases[] = {
        {0, 0, 50, 20, 30, 20},
        {0, 1, 50, 20, 70, 60},    // 20 + 50 - 10
        {0, 1, 240, 20, 24, 14},   // 250 mod 236
        {0, 2, 50, 20, 30, 20},
        {0, 2, 50, 45, 50, 40},    // kept; pixcolor from the kept byte
        {20, 2, 50, 45, 50, 20},   // compared with e - 10, kept as e - palbase
        {20, 2, 50, 40, 50, 20},   // equal to e - 10: kept
        {0, 3, 50, 45, 55, 45},
        {0, 3, 50, 20, 50, 40},
    };
    for (const Case& c : cases) {
        p.f.startcolor = c.startcolor, p.f.endcolor = c.startcolor + 235, p.f.penmode = c.penmode;
        colourSetup(p);
        at(300, 200) = static_cast<unsigned char>(c.existing);
        o.pixcolor = c.pixcolor;
        colourFinal(o, p, 0, 0, 300, 200);
        EXPECT_EQ(at(300, 200), c.byte) << "pen " << c.penmode << " e " << c.existing;
        EXPECT_EQ(o.pixcolor, c.after);
    }
}

TEST_F(ColourTest, SymmetricCopies) {
    const int x = p.colbase + 5, y = p.rowbase + 7;
    const int mx = p.colbase + 96 - 1 - 5, my = p.rowbase + 72 - 1 - 7;
    for (int sym = 1; sym <= 3; sym++) {
        pic.assign(pic.size(), 0);
        p.f.symmetry = sym, p.symactive = 1;
        colourSetup(p);
        o.pixcolor = 33;
        colourFinal(o, p, 5, 7, x, y);
        EXPECT_EQ(at(x, y), 43);
        EXPECT_EQ(at(mx, y), sym >= 2 ? 43 : 0) << sym;
        EXPECT_EQ(at(x, my), sym != 2 ? 43 : 0) << sym;
        EXPECT_EQ(at(mx, my), sym == 3 ? 43 : 0) << sym;
        int written = 0;
        for (unsigned char b : pic) written += b != 0;
        EXPECT_EQ(written, sym == 3 ? 4 : 2);
    }
    // Pen mode 2 keeps the existing byte; the copies repeat the kept value.
    pic.assign(pic.size(), 0);
    p.f.penmode = 2;
    at(x, y) = 60;
    o.pixcolor = 100;
    colourFinal(o, p, 5, 7, x, y);
    EXPECT_EQ(at(x, y), 60);
    EXPECT_EQ(at(mx, my), 60);
    // Quarter mode: copy pen writes nothing; other pens mirror column/4, row/4.
    pic.assign(pic.size(), 0);
    p.f.quarterflag = 1, p.f.penmode = 0;
    o.pixcolor = 33;
    colourFinal(o, p, 21, 30, x, y);
    for (unsigned char b : pic) ASSERT_EQ(b, 0);
    p.f.penmode = 1;
    colourFinal(o, p, 21, 30, x, y);
    EXPECT_EQ(at(x, y), 33);  // 33 + 0 - 10 added to the empty byte
    EXPECT_EQ(at(mx, my), 33);
}

TEST_F(ColourTest, WritesOutsideThePictureAreSkipped) {
    p.f.symmetry = 3, p.symactive = 1;
    p.f.rsteps = 2000, p.f.isteps = 2000;  // mirrors land far outside
    colourSetup(p);
    const int positions[][2] = {{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {100000, -100000}};
    for (auto& pos : positions) {
        o.pixcolor = 5;
        colourFinal(o, p, 0, 0, pos[0], pos[1]);
    }
    for (int pen = 1; pen <= 3; pen++) {
        p.f.penmode = pen;
        colourFinal(o, p, 0, 0, -5, 600);
    }
    for (unsigned char b : pic) ASSERT_EQ(b, 0);
    p.pic = nullptr;
    colourFinal(o, p, 0, 0, 1, 1);
}

TEST_F(ColourTest, AngleOfZ) {
    struct Case { double x, y, want; };
    const Case cases[] = {
        {1, 1, kPi / 4}, {-1, 0, kPi}, {-1, -1, -3 * kPi / 4}, {-1, 1, 3 * kPi / 4},
        {0, 2, kPi / 2}, {0, -2, -kPi / 2}, {0, 0, 0}, {1e-310, 1, kPi / 2},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(zangle(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(ColourTest, Decomposition) {
    struct Case { int preflag, angles, angleonly; double zx, zy; int icount, want; };
    const double t = 2 * kPi * 200.5 / 256;  // in sector 200 of 256
    const Case cases[] = {
        {1, 4, 1, -1, 0, 40, 0},               // angle exactly pi: lower half
        {1, 4, 1, -1, -1e-9, 40, 118},         // just below the axis: upper half
        {1, 4, 0, 1, 1, 130, 12},              // escape colour mod 118
        {3, 4, 0, -1, -1, 130, 118 + 12},
        {2, 4, 1, -1, 1e-3, 40, 1},
        {2, 4, 1, 0.5, -1, 40, 3},
        {2, 4, 0, 0.5, -1, 240, 8},            // (3 + 240 mod 235) mod 235
        {4, 256, 1, std::cos(t), std::sin(t), 40, 183},  // 200 * 235 / 256
    };
    for (const Case& c : cases) {
        p.f.preflag = c.preflag, p.f.decompangle = c.angles, p.f.angleonly = c.angleonly;
        colourSetup(p);
        o.zx = c.zx, o.zy = c.zy, o.icount = c.icount;
        decomposition(o, p);
        EXPECT_EQ(o.pixcolor, c.want) << "preflag " << c.preflag << " z " << c.zx << "," << c.zy;
    }
}

TEST_F(ColourTest, ConvergenceColouring) {
    struct Case { int julia, argn, preflag, angles, angleonly, convstate; double zx, zy; int icount, want, state; };
    const double t = 2 * kPi * 200.5 / 256;
    const Case cases[] = {
        // Continuous: sector + crange (convstate - 1) / v.
        {10, 0, 2, 4, 1, 2, -1, 1e-3, 40, 1 + 117, 2},
        {10, 0, 2, 256, 1, 1, std::cos(t), std::sin(t), 40, 183 / 2, 1},
        {11, 1, 2, 256, 1, 1, std::cos(t), std::sin(t), 40, 183 / 3, 1},  // variant 3
        {10, 0, 2, 4, 0, 1, -1, 1e-3, 40, 41, 1},
        // Binary: c = 236 / 4 - 1 = 58; the half adds to convstate.
        {10, 0, 1, 4, 1, 1, 1, 1, 40, 58, 2},
        {10, 0, 1, 4, 1, 1, 1, -1, 40, 116, 3},
        {10, 0, 1, 4, 0, 1, 1, 1, 70, 58 + 12, 2},
        // None: c = 236 / 2 - 1 = 117.
        {10, 0, 0, 4, 0, 2, 9, 9, 130, 117 + 13, 2},
    };
    for (const Case& c : cases) {
        p.f.qflag = o.run.qflag = 1, p.f.julia = c.julia, p.argn = c.argn;
        p.f.preflag = c.preflag, p.f.decompangle = c.angles, p.f.angleonly = c.angleonly;
        colourSetup(p);
        o.convstate = c.convstate, o.zx = c.zx, o.zy = c.zy, o.icount = c.icount;
        convergenceColour(o, p);
        EXPECT_EQ(o.pixcolor, c.want) << "preflag " << c.preflag << " convstate " << c.convstate;
        EXPECT_EQ(o.convstate, c.state);
    }
    // Without a variant (v taken as 1) the top colour would be crange: it becomes crange - 1.
    p.f.qflag = o.run.qflag = 0, p.f.preflag = 0, p.f.angleonly = 1;
    colourSetup(p);
    o.convstate = 2;
    convergenceColour(o, p);
    EXPECT_EQ(o.pixcolor, 234);
    // Binary decomposition without a variant has one sector, the upper half-plane.
    p.f.preflag = 1;
    for (double zy : {1.0, -1.0}) {
        colourSetup(p);
        o.convstate = 1, o.zx = -1, o.zy = zy;
        convergenceColour(o, p);
        EXPECT_EQ(o.convstate, zy > 0 ? 2 : 1) << zy;
    }
    // Tiny ranges make c zero: no division by it.
    p.f.qflag = o.run.qflag = 1, p.f.endcolor = 3, p.f.preflag = 1, p.f.angleonly = 0;
    colourSetup(p);
    o.convstate = 1, o.zx = 1, o.zy = 1;
    convergenceColour(o, p);
    EXPECT_EQ(o.pixcolor, 0);
}

// Runs the accumulation over an orbit, one call per point, curiter counting from 0.
void accumulate(Orbit& o, Plot& p, int filter, std::initializer_list<std::pair<double, double>> orbit) {
    o.curiter = 0;
    for (auto [x, y] : orbit) {
        filterAccumulate(o, p, filter, x, y);
        o.curiter += 1;
    }
}

TEST_F(ColourTest, FilterAccumulators) {
    colourSetup(p);
    colourReset(o, p);
    accumulate(o, p, 13, {{98.5, 120}});  // minima start at 99
    EXPECT_EQ(o.fsum, 1);
    EXPECT_EQ(o.facc, 98.5);
    EXPECT_EQ(o.fbcc, 99.0);

    colourReset(o, p);
    accumulate(o, p, 16, {{0.001, -0.005}, {0, 2}});  // within 0.01 of zero counts as 0.01
    EXPECT_DOUBLE_EQ(o.facc, 2 * std::log(0.01));
    EXPECT_DOUBLE_EQ(o.fbcc, std::log(0.01) + std::log(2.0));

    colourReset(o, p);
    accumulate(o, p, 17, {{1, 0}, {2, 0}, {2.5, 0}, {1.5, 0}, {1.7, 0}, {0.1, 0}});
    EXPECT_EQ(o.fsum, 3);  // rising from the start; falls at 1.5, rises at 1.7, falls at 0.1

    colourReset(o, p);
    accumulate(o, p, 12, {{1, -1}, {0.5, 2}, {3, 2}});
    EXPECT_EQ(o.fsum, 4);

    colourReset(o, p);
    accumulate(o, p, 14, {{1, 1}, {2, 0.5}, {1, 0.7}, {1, 0.7}});
    EXPECT_EQ(o.fsum, 6);  // x: at least, at least, below, equal; y: at least, below, at least, equal

    struct Case { int filter; double x, y; int fsum; };
    const Case cases[] = {
        {1, 2, 0, 4},          // L = 1: +1 for t = 0 .. 1.6, -1 for t = 2
        {1, 0, 0, 0},          // r2 = 0: L = 0
        {2, 0.5, 0, 4},        // m = 2: -2 for t = 0, 0.4; +2 for 0.8 .. 2.0
        {2, 0, 0, 0},          // r2 = 0 guarded
        {4, 1.1, 0.3, 5},      // both above only for t = 0, 0.25
        {6, -1, -1, 2},        // region centre (-0.5, 0)
        {6, 1, 1, -2},
        {3, 1.1, 0, 1},        // +1 for t = 0 .. 1.0, -1 for 1.2 .. 2.0
        {5, 1.1, 0.3, 4},
        {7, 0, 1, -2},
        {8, 1, 1, -4},
        {9, 0.1, 3, 6},        // x within -0.5 + 0.75 .. 2, y under none of 0 .. 2
        {10, 0.1, 3, 5},       // x thresholds -0.5 + 4/k; y thresholds 3/k
        {11, 1.1, 0.3, 14},
    };
    for (const Case& c : cases) {
        colourReset(o, p);
        accumulate(o, p, c.filter, {{c.x, c.y}});
        EXPECT_EQ(o.fsum, c.fsum) << "filter " << c.filter << " z " << c.x << "," << c.y;
    }
    // Logarithmic sums keep the last point for the slope; r2 = 0 adds nothing.
    const int logFilters[][2] = {{19, 10}, {20, 10}, {21, 2}, {22, 1}, {23, 8}, {25, 2}};
    for (auto [filter, k] : logFilters) {
        colourReset(o, p);
        accumulate(o, p, filter, {{1, 1}, {0, 0}, {2, -1}});
        EXPECT_DOUBLE_EQ(o.fcc, k * std::log(2.0) + k * std::log(5.0)) << "filter " << filter;
        if (filter != 19) {
            EXPECT_EQ(o.facc, 2) << "filter " << filter;
            EXPECT_EQ(o.fbcc, -1) << "filter " << filter;
        }
    }
}

TEST_F(ColourTest, Filter18CarriesThePreviousPixel) {
    colourSetup(p);
    o.zx = 2, o.zy = 0.5;  // final z of the previous pixel
    colourReset(o, p);
    o.pixcolor = 10;
    filterResult(o, p, 18);
    EXPECT_EQ(o.pixcolor, 10 + 60);  // 40 atan(4 / 0.25)
    colourReset(o, p);
    accumulate(o, p, 18, {{1, 1}, {5, 5}, {3, -2}});  // curiter 0 and 1 restart
    o.pixcolor = 10;
    filterResult(o, p, 18);
    EXPECT_EQ(o.pixcolor, 10 + 39);  // x 3..5, y -2..5: 40 atan(15 / 10)
}

TEST_F(ColourTest, FilterResults) {
    struct Case { int filter, pixcolor, fsum; double facc, fbcc, fcc, zx, zy; int want; };
    const Case cases[] = {
        {1, 100, -120, 0, 0, 0, 0, 0, 20},     // |100 - 120|
        {1, 200, -120, 0, 0, 0, 0, 0, 120},    // at or above iterations: fsum alone
        {17, 149, 7, 0, 0, 0, 0, 0, 7},        // iterations - 1 already takes fsum
        {17, 148, 7, 0, 0, 0, 0, 0, 155},
        {12, 10, -30, 0, 0, 0, 0, 0, 20},
        {15, 0, 0, 5, 5, 0, 0, 0, 0},          // pixcolor 0 skips the division
        {15, 10, 0, 5, 5, 0, 0, 0, 15},        // 10 + trunc(10 / 20 * 10)
        {16, 10, 0, 1.5, -2.7, 0, 0, 0, 14},
        {19, 10, 0, 0, 0, 160.7, 0.6, 0.7, 10 + 75 + 10},  // 160 mod 75; both parts odd
        {19, 10, 0, 0, 0, 160.7, 0.6, 0.2, 20},
        {20, 10, 0, 1, 1, 0, 0, 0, 72},        // 80 atan(1)
        {20, 10, 0, 1, 0, 0, 0, 0, 10},        // fbcc 0: nothing
        {21, 10, 0, -1, 1, 5.5, 0, 0, 39},     // 30 atan|-1| + 5.5
        {22, 10, 0, 1, 0, 5.5, 0, 0, 15},      // q 0 when fbcc is 0
        {23, 10, 0, 1, 1, 9, 0, 0, 10 + 26 + 75},
        {24, 10, 0, 0, 0, 2, 1, -1, 40},       // 13 atan 1 + 20
        {24, 10, 0, 0, 0, 2, 0, 1, 30},        // zx 0: q 0
        {25, 10, 0, 1, 1, 1.5, 0, 0, 20},
        {26, 10, 0, 0, 0, 4.9, 0, 0, 14},
    };
    colourSetup(p);
    for (const Case& c : cases) {
        o.pixcolor = c.pixcolor, o.fsum = c.fsum;
        o.facc = c.facc, o.fbcc = c.fbcc, o.fcc = c.fcc, o.zx = c.zx, o.zy = c.zy;
        filterResult(o, p, c.filter);
        EXPECT_EQ(o.pixcolor, c.want) << "filter " << c.filter;
    }
    // One iteration: iterations / 2 is 0, and the remainder must not fault.
    p.f.iterations = 1;
    o.pixcolor = 3, o.fcc = 17;
    filterResult(o, p, 19);
    EXPECT_EQ(o.pixcolor, 3);
}

TEST_F(ColourTest, FilterThroughTheFinalStage) {
    p.f.filter = 1;
    colourSetup(p);
    o.pixcolor = 100, o.fsum = 200;
    colourFinal(o, p, 0, 0, 300, 200);
    EXPECT_EQ(o.pixcolor, 65);  // 300 above crange: mod 235
    p.f.gradflag = 1;
    o.pixcolor = 100, o.fsum = 200;
    colourFinal(o, p, 0, 0, 300, 200);
    EXPECT_EQ(o.pixcolor, 0);  // graded: above the range gives 0
}

TEST_F(ColourTest, TrapFilters) {
    p.f.epsilon = 0.1;
    colourSetup(p);
    colourReset(o, p);
    o.pcr = 1.0;
    accumulate(o, p, 24, {{0.05, 3}, {2, 2}, {3, -0.01}});
    EXPECT_EQ(o.fcc, 2);
    EXPECT_EQ(o.facc, 3);
    EXPECT_EQ(o.fbcc, -0.01);
    colourReset(o, p);
    accumulate(o, p, 26, {{0.05, 3}, {1.05, 2}, {0.95, 0.02}});
    // 3.05 near the axis; 3.05 beside pcr; 0.97 for both tests.
    EXPECT_DOUBLE_EQ(o.fcc, 3.05 + 3.05 + 0.97 + 0.97);
    trapClear(o);
    EXPECT_EQ(o.fcc, 0);
}

}  // namespace

// store/apply: round trips, version conversions, template apply, range rules, damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "figure/record.h"

namespace {

// Fills a live figure or a raw record, moves it through store and apply, and compares the result
// field by field or byte by byte. The code under test keeps its state in globals (fig,
// templateload, storedwidth, storedheight, picwidth, picheight), so the tests set these before
// calling apply and the fixture resets the figure state before a test starts. Records of old
// versions are made by storing the current figure, stamping another version over it and then
// patching single fields. apply takes its record by reference and may rewrite it, so several tests
// inspect the record as well as fig afterwards.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The picture size is set between the two resets because resetfigure derives the step
        // counts from it: at 640 x 480, ResetsAndCopy expects rsteps 640 and isteps 480.
        resetFigureState();
        picwidth = 640;
        picheight = 480;
        resetfigure(0);
    }
    // A record of the current live figure with the given version.
    FigureRecord recordOf(int version) {
        FigureRecord r{};
        store(r);
        // The version has to go in after store, which writes 331 itself; in the other order the
        // conversions for old versions would never run.
        put16(r, off::version, version);
        return r;
    }
};

// Gives every field a distinct value so a swapped or dropped field shows up.
void fillDistinct(Figure& f) {
    int n = 1;
    // Multiples of 1/8 (0.125, 0.25, 0.375 and so on) are exact in binary, so the values can be
    // compared without rounding error after the trip through the record.
    auto d = [&] { return 0.125 * n++; };
    auto i = [&] { return n++ % 2 == 0 ? 1 : 0; };
    f.cr = d(); f.ci = d(); f.rmax = d(); f.rmin = d(); f.imax = d(); f.imin = d();
    f.contcr = d(); f.contci = d(); f.contcol = d(); f.convlimit = d();
    for (double& s : f.spare1) s = d();
    for (double& s : f.spare2) s = d();
    f.limit = d(); f.cutoff = d(); f.extraval = d(); f.code1 = 9;
    f.cy = d(); f.cz = d(); f.cw = d(); f.auxx = d(); f.auxy = d();
    f.evenonly = 1; f.exclude = 42; f.angleflag = 2; f.solidflag = 2; f.rtl = d(); f.itl = d();
    // Values have to stay inside the ranges apply accepts, or the round trip would change them.
    // Filter 26 and penmode 3 are the largest that pass: RangeRules shows 27 and 4 turning into 0.
    f.quarterflag = 2; f.auxflag = 1; f.fastflag = 4; f.filter = 26; f.penmode = 3; f.epsilon2 = d();
    f.startcolor = 7; f.endcolor = 200; f.biomorph = 100; f.angleonly = 1; f.aspect = 2;
    strcpy(f.bailtext, "bail text"); strcpy(f.inittext, "init text"); strcpy(f.formulatext, "formula text");
    f.gradflag = 1; f.fn3 = 40; f.fn4 = 41; f.symmetry = 3; f.qfactor = 321; f.decompangle = 77;
    f.sliceflag = 1; f.outlinecolor = 12; f.si = d(); f.tessx0 = 1; f.tessx1 = 2; f.tessy0 = 3; f.tessy1 = 4;
    // 65000 does not fit a signed 16-bit number, so spare3 survives only if its two bytes are read
    // back as unsigned; a signed read would give -536. Epsilon 0.5 is well above the 0.001 that
    // apply raises smaller values to.
    f.epsilon = 0.5; f.spinflag = 1; f.splitflag = 3; f.rotation = -45; f.spare3 = 65000;
    f.defaultflag = 1; f.fn1 = 42; f.fn2 = 17; f.switchflag = 2; f.convcolor = 0; f.addflag = 5; f.multflag = 6;
    f.arglimit = d(); f.cx = d(); f.hj = d(); f.hk = d(); f.cj = d(); f.ck = d();
    f.Ox = d(); f.Oy = d(); f.radius = d();
    f.boundflag = 0; f.zlimit = 999; f.iterations = 30000; f.sector = 3; f.rsteps = 300; f.contbufcol = 11;
    // invert must be non-zero here: store leaves Ox, Oy and radius out of the record when it is 0,
    // and the distinct circle values set above would then go untested.
    f.invert = 1; f.degree = 3; f.julia = 13; f.continueflag = 1; f.extracolor = 9; f.limitflag = 8;
    f.epflag = 5; f.levelflag = 4; f.setflag = 1; f.bioflag = 2; f.newflag = 0; f.qflag = 0; f.preflag = 4;
    f.phflag = 1; f.regionmode = 2; f.potmap = 3; f.colorflag = 6;
    strcpy(f.z, "p9; fn(z)-cfn(z)"); strcpy(f.z2, "second"); strcpy(f.z3, "2n");
    (void)i;
}

TEST_F(RecordTest, StoreApplyRoundTripKeepsEveryField) {
    fillDistinct(fig);
    FigureRecord a{};
    memset(a.bytes, 0xA5, sizeof a.bytes);   // reserved bytes must survive
    store(a);
    Figure before = fig;
    // Overwrites live values, so those the reset changes can come back only through apply.
    resetfigure(1);
    apply(a);
    // b starts as a copy of a rather than zeroed, because store leaves reserved bytes alone. A
    // zeroed b would differ there from the 0xA5 fill and the comparison would fail for the wrong
    // reason.
    FigureRecord b = a;
    store(b);
    EXPECT_EQ(0, memcmp(a.bytes, b.bytes, kRecordSize));
    EXPECT_EQ(a.bytes[268], 0xA5);
    EXPECT_EQ(a.bytes[1000], 0xA5);   // old formula-text slot is reserved now
    EXPECT_EQ(fig.iterations, before.iterations);
    EXPECT_EQ(fig.rotation, -45);
    EXPECT_EQ(fig.spare3, 65000);
    EXPECT_DOUBLE_EQ(fig.spare2[5], before.spare2[5]);
    EXPECT_DOUBLE_EQ(fig.radius, before.radius);
    EXPECT_STREQ(fig.formulatext, "formula text");
    // isteps is not copied from the record but computed from rsteps and the picture's proportions:
    // 300 * 480 / 640 = 225.
    EXPECT_EQ(fig.isteps, 300 * 480 / 640);
    EXPECT_EQ(getI16(a, off::version), 331);
}

TEST_F(RecordTest, LayoutOffsetsAreLittleEndian) {
    fig.iterations = 0x1234;
    fig.cr = 1.0;
    fig.code1 = 0x01020304;
    FigureRecord r{};
    store(r);
    // iterations takes two bytes with the low one first, so 0x1234 is stored as 34 12.
    EXPECT_EQ(r.bytes[1616], 0x34);
    EXPECT_EQ(r.bytes[1617], 0x12);
    // cr fills bytes 0 to 7. The double 1.0 is 0x3FF0000000000000, so its two non-zero bytes come
    // last, at 7 and 6.
    EXPECT_EQ(r.bytes[7], 0x3F);   // high byte of 1.0
    EXPECT_EQ(r.bytes[6], 0xF0);
    // Unlike the 16-bit fields, code1 takes four bytes, 200 to 203, again lowest first.
    EXPECT_EQ(r.bytes[200], 0x04);
    EXPECT_EQ(r.bytes[203], 0x01);
}

TEST_F(RecordTest, InversionCircleStoredOnlyWhileInverting) {
    fig.invert = 1;
    fig.Ox = 1.5; fig.Oy = -2.5; fig.radius = 0.25;
    FigureRecord r{};
    store(r);
    fig.invert = 0;
    fig.Ox = fig.Oy = fig.radius = 9;
    // Stores into the same record on purpose: with invert 0 the circle bytes are skipped, so 1.5
    // and 0.25 from the first store must still be there instead of the 9s.
    store(r);
    EXPECT_EQ(getD(r, off::Ox), 1.5);
    EXPECT_EQ(getD(r, off::radius), 0.25);
    apply(r);   // invert 0: the live circle stays
    EXPECT_EQ(fig.Ox, 9);
    fig.invert = 1;
    store(r);
    fig.Ox = 0;
    apply(r);
    EXPECT_EQ(fig.Ox, 9);
}

// Old records: live values after apply, and the record fields apply rewrites.
TEST_F(RecordTest, VersionConversions) {
    struct Case {
        int version;
        // Plain function pointers suffice because the lambdas in the table capture nothing; the
        // checks reach the live figure through the global fig.
        void (*prepare)(FigureRecord&);
        void (*check)(const FigureRecord&);
    };
    // One set of stored values serves the whole table, so a difference between two rows comes from
    // the version alone. The values mostly differ from what an old version forces, for example
    // qfactor 40 against 500, which shows whether the stored value was used.
    auto setup = [](FigureRecord& r) {
        put16(r, off::zlimit, 8);
        put16(r, off::rotation, 30);
        put16(r, off::iterations, 600);
        put16(r, off::colorflag, 3);
        put16(r, off::evenonly, 1);
        put16(r, off::splitflag, 2);
        put16(r, off::penmode, 2);
        put16(r, off::fastflag, 1);
        put16(r, off::filter, 5);
        put16(r, off::quarterflag, 1);
        put16(r, off::auxflag, 1);
        put16(r, off::startcolor, 20);
        put16(r, off::endcolor, 100);
        put16(r, off::angleonly, 1);
        put16(r, off::aspect, 0);
        put16(r, off::symmetry, 2);
        put16(r, off::gradflag, 1);
        put16(r, off::fn3, 5);
        put16(r, off::qfactor, 40);
        put16(r, off::biomorph, 3);
        put16(r, off::addflag, 1);
        put16(r, off::multflag, 0);
        put16(r, off::limitflag, 4);
        putD(r, off::rtl, 5.0);
        putD(r, off::convlimit, 0.5);
        putD(r, off::si, 2.0);
        putText(r, off::formulatext, "new slot", 512);
        // The two slots hold different texts, so the result tells which one was read: neither up
        // to version 320, the old slot for 321, the new slot from 322.
        putText(r, off::formulatextOld, "old slot", 512);
    };
    const Case cases[] = {
        {311, setup, [](const FigureRecord& r) {
             EXPECT_EQ(fig.exclude, -1);
             EXPECT_DOUBLE_EQ(fig.epsilon, 0.008);
             EXPECT_DOUBLE_EQ(getD(r, off::epsilon), 0.008);
             EXPECT_EQ(fig.splitflag, 0);
             EXPECT_EQ(fig.evenonly, 0);
             EXPECT_EQ(fig.rtl, fig.rmax);
             // Conversions reach the record too: the stored rtl of 5.0 is replaced by rmax both in
             // fig and in the bytes.
             EXPECT_EQ(getD(r, off::rtl), getD(r, off::rmax));
             EXPECT_EQ(fig.rotation, 0);
             EXPECT_EQ(getI16(r, off::rotation), 0);
             EXPECT_EQ(fig.aspect, 1);
             // Before version 323 the stored 3 is not used and the highest palette colour, 235 of
             // 236, takes its place.
             EXPECT_EQ(fig.biomorph, 235);
             EXPECT_EQ(fig.colorflag, 3);   // 3 -> 10 -> 3
             EXPECT_EQ(fig.qfactor, 500);
             EXPECT_EQ(getI16(r, off::qfactor), 500);
             EXPECT_EQ(fig.decompangle, 256);
             EXPECT_EQ(fig.sliceflag, 1);
             EXPECT_EQ(getI16(r, off::outlinecolor), -1);
             EXPECT_DOUBLE_EQ(fig.convlimit, 0.0001);
             EXPECT_EQ(fig.si, 0);
             EXPECT_EQ(getD(r, off::si), 0);
             EXPECT_STREQ(fig.formulatext, "");
             EXPECT_EQ(fig.addflag, 5);   // non-zero before 318 becomes limitflag + 1
             EXPECT_EQ(fig.startcolor, 0);
             EXPECT_EQ(fig.endcolor, 235);
             EXPECT_EQ(fig.fastflag, 0);
             EXPECT_EQ(getI16(r, off::fastflag), 0);
         }},
        {318, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.exclude, 0);
             EXPECT_EQ(fig.evenonly, 1);
             EXPECT_EQ(fig.rtl, 5.0);
             EXPECT_EQ(fig.colorflag, 3);
             EXPECT_EQ(fig.addflag, 1);
             EXPECT_EQ(fig.symmetry, 0);
         }},
        {319, setup, [](const FigureRecord&) {
             EXPECT_DOUBLE_EQ(fig.convlimit, 0.5);
             EXPECT_EQ(fig.qfactor, 40);
             EXPECT_EQ(fig.fn3, 0);
             // The stored gradflag of 1 is ignored at this version and derived from colorflag
             // instead: 3 gives 0 here, while OldColourFlagsAndRegionModes shows 2 and 4 giving 1.
             EXPECT_EQ(fig.gradflag, 0);
         }},
        {320, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.symmetry, 2);
             EXPECT_STREQ(fig.formulatext, "");
         }},
        {321, setup, [](const FigureRecord&) { EXPECT_STREQ(fig.formulatext, "old slot"); }},
        {322, setup, [](const FigureRecord&) {
             EXPECT_STREQ(fig.formulatext, "new slot");
             EXPECT_EQ(fig.rotation, 0);
             EXPECT_EQ(fig.biomorph, 235);
         }},
        {323, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.rotation, 30);
             EXPECT_EQ(fig.aspect, 0);
             EXPECT_EQ(fig.biomorph, 3);
             EXPECT_EQ(fig.angleonly, 0);
         }},
        {325, setup, [](const FigureRecord&) {
             // A stored aspect of 0 becomes 2 for version 325, although versions 323 and 326 both
             // read it as 0. Keep this step tied to its exact versions.
             EXPECT_EQ(fig.aspect, 2);
             EXPECT_EQ(fig.angleonly, 1);
             EXPECT_EQ(fig.startcolor, 20);
             EXPECT_EQ(fig.filter, 0);
         }},
        {326, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.aspect, 0);
             EXPECT_EQ(fig.filter, 5);
             EXPECT_EQ(fig.penmode, 0);
         }},
        {327, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.penmode, 2);
             EXPECT_EQ(fig.fastflag, 1);
             EXPECT_EQ(fig.quarterflag, 0);
         }},
        {329, setup, [](const FigureRecord&) {
             EXPECT_EQ(fig.quarterflag, 1);
             EXPECT_EQ(fig.auxflag, 0);
         }},
        {330, setup, [](const FigureRecord&) { EXPECT_EQ(fig.auxflag, 0); }},
        {331, setup, [](const FigureRecord&) { EXPECT_EQ(fig.auxflag, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        resetfigure(0);
        // Earlier rows leave values behind, such as exclude -1 and addflag 5 after version 311.
        // recordOf stores the live figure, so without this line they would leak into the next
        // record; the 318 row, for one, expects exclude 0.
        fig.addflag = fig.multflag = fig.angleflag = fig.exclude = 0;
        FigureRecord r = recordOf(c.version);
        c.prepare(r);
        // r is rewritten in place here, and the check below receives that upgraded record, not the
        // one prepared.
        apply(r);
        c.check(r);
    }
}

// The meaning of a stored 10 depends on the version: an old record's 10 is renumbered to 3, a
// newer record's 10 is kept.
TEST_F(RecordTest, ColorflagTenByVersion) {
    FigureRecord r = recordOf(318);
    put16(r, off::colorflag, 10);
    apply(r);
    EXPECT_EQ(fig.colorflag, 3);
    r = recordOf(330);
    put16(r, off::colorflag, 10);
    apply(r);
    EXPECT_EQ(fig.colorflag, 10);
}

TEST_F(RecordTest, OldColourFlagsAndRegionModes) {
    // Columns follow the struct's order. The region mode picks the colour range for these old
    // records: 0 gives 0 to 235, 1 gives 59 to 235, and 2 gives 0 to 58, so modes 1 and 2 split
    // the palette without overlap.
    struct { int colorflag, regionmode, startcolor, endcolor, gradflag; } cases[] = {
        {2, 0, 0, 235, 1}, {4, 1, 59, 235, 1}, {1, 2, 0, 58, 0},
    };
    for (auto& c : cases) {
        FigureRecord r = recordOf(319);
        put16(r, off::colorflag, c.colorflag);
        put16(r, off::regionmode, c.regionmode);
        // For colorflag 1 an old record's iteration count also becomes qfactor, so a recognisable
        // 123 is stored to trace it.
        put16(r, off::iterations, 123);
        apply(r);
        EXPECT_EQ(fig.gradflag, c.gradflag);
        EXPECT_EQ(fig.startcolor, c.startcolor);
        EXPECT_EQ(fig.endcolor, c.endcolor);
        if (c.colorflag == 1) {
            EXPECT_EQ(fig.qfactor, 123);
        }
    }
}

TEST_F(RecordTest, RangeRules) {
    struct {
        int offset, stored;
        // A pointer to member lets a row name the live field that belongs to its record offset.
        int Figure::*field;
        // Bad values are handled in different ways. Filter, penmode and the flags fall back to 0;
        // biomorph is clamped, 500 to 235 and -9 to -1; an endcolor of 0 becomes 235; rotation
        // keeps its remainder by 360 with its sign, so 725 gives 5 and -400 gives -40.
        int expected;
    } ints[] = {
        {off::filter, 27, &Figure::filter, 0},     {off::filter, -1, &Figure::filter, 0},
        {off::penmode, 4, &Figure::penmode, 0},    {off::fn2, 50, &Figure::fn2, 0},
        {off::fn1, -3, &Figure::fn1, 0},           {off::rotation, 725, &Figure::rotation, 5},
        {off::rotation, -400, &Figure::rotation, -40}, {off::rotation, -370, &Figure::rotation, -10},
        {off::invert, 2, &Figure::invert, 0},      {off::solidflag, 3, &Figure::solidflag, 0},
        {off::switchflag, 3, &Figure::switchflag, 0}, {off::sector, 5, &Figure::sector, 0},
        {off::biomorph, 500, &Figure::biomorph, 235}, {off::biomorph, -9, &Figure::biomorph, -1},
        {off::startcolor, -4, &Figure::startcolor, 0}, {off::endcolor, 0, &Figure::endcolor, 235},
        {off::defaultflag, 7, &Figure::defaultflag, 0},
    };
    for (auto& c : ints) {
        SCOPED_TRACE(c.offset);
        FigureRecord r = recordOf(331);
        put16(r, c.offset, c.stored);
        apply(r);
        EXPECT_EQ(fig.*c.field, c.expected);
    }
    // Tiny values of either sign are flushed to zero: 5e-8 goes, while -2e-7 is large enough to
    // stay.
    struct { double stored, expected; } args[] = {{5e-8, 0.0}, {-2e-7, -2e-7}, {-5e-8, 0.0}, {0.1, 0.1}};
    for (auto& c : args) {
        FigureRecord r = recordOf(331);
        putD(r, off::arglimit, c.stored);
        apply(r);
        EXPECT_EQ(fig.arglimit, c.expected);
        // -0.0 compares equal to 0.0, so the check above cannot tell them apart. The sign bit is
        // tested separately to make sure -5e-8 ends as positive zero.
        EXPECT_FALSE(std::signbit(fig.arglimit) && c.expected == 0);
    }
    FigureRecord r = recordOf(331);
    putD(r, off::epsilon, 0.0001);
    apply(r);
    EXPECT_EQ(fig.epsilon, 0.001);
}

TEST_F(RecordTest, RenormalizeFlagsClearConvergenceOptions) {
    FigureRecord r = recordOf(331);
    put16(r, off::qflag, 1);
    put16(r, off::convcolor, 2);
    put16(r, off::boundflag, 1);
    apply(r);
    EXPECT_EQ(fig.convcolor, 0);
    EXPECT_EQ(fig.boundflag, 0);
}

TEST_F(RecordTest, ArgTextRepairBeforeVersion319) {
    // The rows show the repair: an empty text gets the digit 0, a missing second character becomes
    // n, and so does an x in that place, while a digit or h there is kept. What follows is
    // untouched, as in 5x1 to 5n1.
    struct { const char* stored; const char* repaired; } cases[] = {
        {"", "0n"}, {"3", "3n"}, {"2x", "2n"}, {"22", "22"}, {"4h", "4h"}, {"12", "12"}, {"5x1", "5n1"}, {"1234", "1234"},
    };
    for (auto& c : cases) {
        FigureRecord r = recordOf(318);
        put16(r, off::qflag, 1);
        putText(r, off::z3, c.stored, 61);
        apply(r);
        EXPECT_STREQ(fig.z3, c.repaired) << c.stored;
    }
}

TEST_F(RecordTest, SizeFitFollowsStoredPicture) {
    FigureRecord r = recordOf(331);
    put16(r, off::rsteps, 900);
    put16(r, off::sector, 2);
    storedwidth = 800;
    storedheight = 600;
    apply(r);
    // 900 steps do not fit the stored width of 800, so the figure takes the full 800 x 600 and the
    // sector is dropped. The stored size counts here, not the 640 x 480 picture.
    EXPECT_EQ(fig.rsteps, 800);
    EXPECT_EQ(fig.isteps, 600);
    EXPECT_EQ(fig.sector, 0);
    put16(r, off::rsteps, 300);
    apply(r);
    // 300 fits, so the height follows the stored proportions: 300 * 600 / 800 = 225.
    EXPECT_EQ(fig.isteps, 225);
    // The sector returns because the record still holds 2; the 0 from the oversized case went into
    // fig and not into the record.
    EXPECT_EQ(fig.sector, 2);
    templateload = 1;   // a template keeps the sizes
    put16(r, off::rsteps, 100);
    apply(r);
    templateload = 0;
    EXPECT_EQ(fig.rsteps, 300);
}

TEST_F(RecordTest, TemplateKeepsFormulaRegionConstantsAndSizes) {
    fillDistinct(fig);
    fig.regionmode = 0;
    FigureRecord source{};
    store(source);
    resetfigure(0);
    // The live values differ from those in source (iterations 30000, rotation -45, fn1 42, rsteps
    // 300), so a field wrongly taken from the template would show.
    fig.iterations = 77;
    fig.cr = -1;
    fig.rmin = -3;
    fig.rotation = 10;
    fig.fn1 = 3;
    strcpy(fig.z, "p2; c(z-1/z)");
    fig.rsteps = 320;
    fig.isteps = 240;
    fig.aspect = 1;
    fig.sector = 1;
    Figure before = fig;
    templateload = 1;
    apply(source);
    templateload = 0;
    EXPECT_EQ(fig.iterations, 77);
    EXPECT_EQ(fig.cr, -1);
    EXPECT_EQ(fig.rmin, -3);
    EXPECT_EQ(fig.rotation, 10);
    EXPECT_EQ(fig.fn1, 3);
    EXPECT_STREQ(fig.z, before.z);
    EXPECT_EQ(fig.rsteps, 320);
    EXPECT_EQ(fig.isteps, 240);
    EXPECT_EQ(fig.sector, 1);
    EXPECT_EQ(fig.aspect, 1);
    EXPECT_EQ(fig.contcol, before.contcol);
    // Rendering options come from the record.
    EXPECT_EQ(fig.colorflag, 6);
    EXPECT_EQ(fig.symmetry, 3);
    EXPECT_EQ(fig.qfactor, 321);
    // hj comes from the record although cr stays live: not every numeric constant belongs to the
    // part a template keeps.
    EXPECT_EQ(fig.hj, getD(source, off::hj));
    EXPECT_STREQ(fig.formulatext, "formula text");
    EXPECT_EQ(fig.julia, 13);
}

// Decoding reads only its arguments: two contexts side by side on one record give their own
// figures, and neither the record, the previous figure nor the live state changes.
TEST_F(RecordTest, DecodingIsAFunctionOfRecordPreviousAndContext) {
    fillDistinct(fig);
    FigureRecord r{};
    store(r);
    put16(r, off::version, 318);   // old enough for conversions that rewrite the record
    put16(r, off::rsteps, 900);
    // 900 steps and colour 400 exceed the limits of both contexts below, so the limits in use show
    // in the results.
    put16(r, off::biomorph, 400);
    const FigureRecord original = r;
    Figure previous{};
    previous.iterations = 77;
    previous.rmin = -3;
    const Figure previousCopy = previous;
    const Figure live = fig;

    // In order: template flag, number of colours, stored width and height, picture width and
    // height. A stored size of 0 x 0 leaves the picture as the limit, so 900 steps become 320 x
    // 240 here.
    const RecordContext small{false, 16, 0, 0, 320, 240};
    const RecordContext templ{true, 236, 800, 600, 1024, 768};
    const Figure a = decodeRecord(r, previous, small);
    const Figure b = decodeRecord(r, previous, templ);
    EXPECT_EQ(0, memcmp(r.bytes, original.bytes, kRecordSize));
    EXPECT_EQ(0, memcmp(&previous, &previousCopy, sizeof previous));
    EXPECT_EQ(0, memcmp(&fig, &live, sizeof fig));
    EXPECT_EQ(a.rsteps, 320);
    EXPECT_EQ(a.isteps, 240);
    EXPECT_EQ(a.biomorph, 15);    // bounded by 16 colours
    EXPECT_EQ(a.rmin, getD(r, off::rmin));
    EXPECT_EQ(b.iterations, 77);  // a template keeps the region, iterations and sizes
    EXPECT_EQ(b.rmin, -3);
    EXPECT_EQ(b.biomorph, 235);

    // apply is decode + upgrade on the live state.
    storedwidth = 800;
    storedheight = 600;
    templateload = 1;
    // apply uses the live figure as the previous one, so fig has to equal the previous that was
    // passed to decodeRecord before the results can match.
    fig = previous;
    FigureRecord applied = r;
    apply(applied);
    templateload = 0;
    EXPECT_EQ(0, memcmp(&fig, &b, sizeof fig));
    FigureRecord upgraded = r;
    upgradeRecord(upgraded, b, true);
    EXPECT_EQ(0, memcmp(applied.bytes, upgraded.bytes, kRecordSize));
    // Guards the comparison above: two records that nobody had changed would also be equal, so the
    // upgrade must be seen to alter some bytes.
    EXPECT_NE(0, memcmp(upgraded.bytes, original.bytes, kRecordSize));
}

TEST_F(RecordTest, ResetsAndCopy) {
    fig.rotation = 33;
    fig.iterations = 999;
    fig.rmax = 7;
    resetRanges(2);
    EXPECT_EQ(fig.iterations, 999);
    EXPECT_EQ(fig.rmax, 2.0);
    // resetRanges writes through to the record at the given index as well as to fig.
    EXPECT_EQ(getD(workset.records[2], off::rmax), 2.0);
    resetfigure(2);
    EXPECT_EQ(fig.iterations, 150);
    EXPECT_EQ(fig.rotation, 33);   // kept by the reset
    EXPECT_EQ(fig.rsteps, 640);
    EXPECT_EQ(fig.isteps, 480);
    FigureRecord copy{};
    copyRecord(copy, workset.records[2]);
    EXPECT_EQ(0, memcmp(copy.bytes, workset.records[2].bytes, kRecordSize));
}

TEST_F(RecordTest, HyperConstantsRoundToTenDecimals) {
    fig.cj = 0.123456789012345;
    fig.ck = -1e-12;
    // The eleventh decimal is a 6, so this rounds up to 2.0000000001; -1e-12 above is far below
    // half a unit of the tenth decimal and becomes 0.
    fig.hj = 2.00000000006;
    fig.hk = 0;
    roundHyperConstants();
    // Compared exactly, so the rounding must land on the very double that the ten-digit literal
    // stands for.
    EXPECT_EQ(fig.cj, 0.1234567890);
    EXPECT_EQ(fig.ck, 0.0);
    EXPECT_EQ(fig.hj, 2.0000000001);
}

TEST_F(RecordTest, LongTextsAreCutToTheirSlots) {
    char longText[700];
    memset(longText, 'x', sizeof longText - 1);
    longText[sizeof longText - 1] = '\0';
    setText(fig.z, longText);
    setText(fig.formulatext, longText);
    // setText cuts the 699 characters to the array size less one for the terminator: 80 in z and
    // 511 in formulatext.
    EXPECT_EQ(strlen(fig.z), 80u);
    EXPECT_EQ(strlen(fig.formulatext), 511u);
    FigureRecord r{};
    store(r);
    EXPECT_EQ(r.bytes[off::z + 80], 0);
    // The byte just before z2 must still be 0, which shows that the long text did not run up to
    // the next slot.
    EXPECT_EQ(r.bytes[off::z2 - 1], 0);
}

// Garbage records: apply must stay inside every slot and every table.
TEST_F(RecordTest, RandomRecordsApplySafely) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; round++) {
        FigureRecord r;
        // The version and the texts are random too, so conversions meet nonsense values and text
        // slots may lack a terminator.
        for (auto& b : r.bytes) b = uint8_t(rng());
        templateload = round % 7 == 0;
        // In two rounds of three the stored width is 0 while the height is still random, so
        // half-set stored sizes are covered as well.
        storedwidth = round % 3 ? 0 : int(rng() % 7000);
        storedheight = int(rng() % 5000);
        apply(r);
        // A length below the array size means that the terminator lies inside the array. The
        // figure carries over between rounds, so template loads also start from earlier random
        // results.
        ASSERT_LT(strlen(fig.z), sizeof fig.z);
        ASSERT_LT(strlen(fig.z3), sizeof fig.z3);
        ASSERT_LT(strlen(fig.bailtext), sizeof fig.bailtext);
        ASSERT_LT(strlen(fig.formulatext), sizeof fig.formulatext);
        ASSERT_GE(fig.fn1, 0);
        ASSERT_LE(fig.fn1, 42);
        ASSERT_GE(fig.fn2, 0);
        ASSERT_LE(fig.fn2, 42);
        ASSERT_GE(fig.filter, 0);
        ASSERT_LE(fig.filter, 26);
        ASSERT_GE(fig.biomorph, -1);
        ASSERT_LT(fig.biomorph, palcolors);
        ASSERT_LE(fig.sector, 4);
    }
    templateload = 0;
}

}  // namespace

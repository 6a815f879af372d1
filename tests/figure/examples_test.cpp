// Example presets and formula-name selection.
#include <gtest/gtest.h>

#include <cstring>

#include "figure/record.h"

namespace {

// Checks how a typed formula name picks a preset slot and what running that slot leaves behind.
// parseformula turns the text into a slot number, and runExample takes that number and fills the
// global fig, leaving the stored records alone until store is called. The fixture resets those
// globals before its tests, so values from one preset cannot leak into the next.
TEST(Examples, ParseformulaRules) {
    // A p or P followed by a digit gives that digit plus one, and just one digit is read, so p12
    // gives 2. Empty text or nothing but p's gives 0; the other names fall back to slot 1.
    struct { const char* name; int slot; } cases[] = {
        {"p0; z^2+c", 1}, {"p9; fn(z)-cfn(z)", 10}, {"P3xyz", 4}, {"p12", 2}, {"z^2", 1},
        {"px", 1}, {"p", 0}, {"", 0}, {"pPpP", 0}, {"pp5", 1}, {" p5", 1},
    };
    for (auto& c : cases) EXPECT_EQ(parseformula(c.name), c.slot) << '"' << c.name << '"';
}

class ExampleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetFigureState();
        picwidth = 800;
        picheight = 600;
        resetfigure(0);
    }
};

TEST_F(ExampleTest, P7ChosenByCapitalPAndDigit) {
    runExample(parseformula("P7 anything"));
    EXPECT_STREQ(fig.z, "p7; z^2+j+kzn");
    EXPECT_EQ(fig.limitflag, 4);
    EXPECT_EQ(fig.qfactor, 13);
    EXPECT_EQ(fig.iterations, 128);
    EXPECT_EQ(fig.phflag, 1);
    EXPECT_EQ(fig.rsteps, 800);
    EXPECT_EQ(fig.isteps, 600);
    EXPECT_EQ(fig.solidflag, 1);
}

TEST_F(ExampleTest, OtherTextRunsP0AndPOnlyRunsNothing) {
    // 999 is a marker: slot 0 must leave it untouched.
    fig.iterations = 999;
    runExample(parseformula("p"));
    EXPECT_EQ(fig.iterations, 999);
    runExample(parseformula("hello"));
    EXPECT_STREQ(fig.z, "p0; z^2+c");
    EXPECT_EQ(fig.julia, 11);
    EXPECT_EQ(fig.cr, -0.758688);
    EXPECT_EQ(fig.colorflag, 1);
    EXPECT_EQ(fig.hk, 0.35);
}

TEST_F(ExampleTest, P8InversionStoredAfterStore) {
    runExample(9);
    EXPECT_EQ(fig.invert, 1);
    EXPECT_EQ(fig.radius, 0.061314);
    EXPECT_EQ(fig.arglimit, 0.1);
    EXPECT_EQ(getD(workset.records[0], off::Ox), 0.0);   // examples do not store
    store(workset.records[0]);
    EXPECT_EQ(getD(workset.records[0], off::Ox), -0.460423);
    EXPECT_EQ(getD(workset.records[0], off::Oy), 0.561607);
}

TEST_F(ExampleTest, P6AndP9ArgumentTexts) {
    runExample(7);
    EXPECT_EQ(fig.cr, 0);
    EXPECT_EQ(fig.julia, 10);
    EXPECT_EQ(fig.qflag, 1);
    EXPECT_STREQ(fig.z3, "2n");
    runExample(10);
    EXPECT_STREQ(fig.z3, "2");
    EXPECT_EQ(fig.fn1, 6);
    EXPECT_EQ(fig.fn2, 7);
    EXPECT_EQ(fig.imin, -2.54536);
    EXPECT_STREQ(fig.z, "p9; fn(z)-cfn(z)");
}

}  // namespace

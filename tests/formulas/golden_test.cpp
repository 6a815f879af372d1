// Golden pictures of every formula, in complex and in hypercomplex mode: the example figure of
// each formula at 96x72, in tests/data/golden/formulas.txt.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../engine/golden_harness.h"

namespace {

const char* const kGoldenFile = KORVO_TEST_DATA "/golden/formulas.txt";

struct Case {
    int slot;   // formula slot 1..10
    int hyper;  // 1: hypercomplex mode
    // The name is the key in the golden file, which is read word by word, so it must not contain a
    // space. Slot 1 becomes digit 0 and slot 10 digit 9.
    std::string name() const { return std::string(hyper ? "hyper_p" : "complex_p") + char('0' + slot - 1); }
};

std::vector<Case> allCases() {
    std::vector<Case> v;
    for (int hyper = 0; hyper <= 1; hyper++)
        for (int slot = 1; slot <= 10; slot++) v.push_back({slot, hyper});
    return v;
}

// The example figure of the formula, reduced to 96x72 and switched to the mode.
void setupFigure(const Case& c) {
    templateload = 0;
    storedwidth = storedheight = 0;
    picwidth = kPicW;
    picheight = kPicH;
    palcolors = 236;
    autocentre = 0;
    memset(&fig, 0, sizeof fig);
    resetfigure(0);
    runExample(c.slot);
    fig.rsteps = 96;
    fig.isteps = 72;
    if (!c.hyper) {
        fig.hj = fig.hk = fig.cj = fig.ck = 0;
    } else if (fig.hj == 0 && fig.hk == 0 && fig.cj == 0 && fig.ck == 0) {
        fig.hj = 0.2;
        fig.hk = 0.1;
        fig.cj = fig.ck = 0.01;
    }
    fpArmFull();
}

class FormulaGolden : public ::testing::TestWithParam<std::tuple<Case, int>> {
protected:
    // Runs even when an ASSERT ends the test early, so the thread count does not leak into later
    // tests.
    void TearDown() override { setThreadCount(0); }
};

TEST_P(FormulaGolden, PictureMatches) {
    const Case& c = std::get<0>(GetParam());
    setThreadCount(std::get<1>(GetParam()));
    setupFigure(c);
    PlotHarness h;
    ASSERT_EQ(h.run(), 1);
    EXPECT_EQ(fig.continueflag, 0);

    // A working formula draws a structured picture: many distinct colours in the area.
    std::set<int> colours;
    int x0 = (kPicW - fig.rsteps) / 2, y0 = (kPicH - fig.isteps) / 2;
    for (int y = y0; y < y0 + fig.isteps; y++)
        for (int x = x0; x < x0 + fig.rsteps; x++) colours.insert(h.at(x, y));
    EXPECT_GE(colours.size(), 4u) << c.name();
    checkGolden(kGoldenFile, c.name(), h);
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaGolden,
                         ::testing::Combine(::testing::ValuesIn(allCases()), ::testing::ValuesIn(kGoldenThreads)),
                         [](const ::testing::TestParamInfo<FormulaGolden::ParamType>& i) {
                             return std::get<0>(i.param).name() + "_threads" + std::to_string(std::get<1>(i.param));
                         });

}  // namespace

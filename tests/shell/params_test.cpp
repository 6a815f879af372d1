// The Parameters dialog's typed fields: iterations beyond the bar's range, and the region's
// centre and width as decimals of any length, driven through the headless backend.
#include <functional>
#include <string>

#include "../deep/views.h"
#include "deep/deep.h"
#include "fixture.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "shell/dialogs.h"
#include "shell/dlg_region.h"
#include "shell/zoom.h"

namespace {

class ParamsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        start();
        command(kCmdSize640);
        fig.rsteps = 64;  // small plots
        fig.isteps = 48;
    }
    void TearDown() override {
        headless().dialogScript = nullptr;
        ShellTest::TearDown();
    }
    // Opens Parameters, types into the fields and presses Okay; returns whether the dialog
    // closed, with the message it showed and the field it focused when it did not.
    bool okay(const std::vector<std::pair<int, std::string>>& typed, std::string* message = nullptr,
              int* focused = nullptr) {
        bool closed = false;
        headless().dialogScript = [&](int dlg) {
            for (const auto& [id, text] : typed) headlessType(dlg, id, text);
            headlessClick(dlg, kIdOkay);
            closed = !headless().dialogs[dlg].open;
            if (closed) return;
            if (message) *message = headlessControl(dlg, kIdMessageLine).text;
            for (auto& [id, c] : headless().dialogs[dlg].controls)
                if (c.focused && focused) *focused = id;
            headlessClick(dlg, kIdCancelButton);
        };
        command(kCmdParameters);
        headless().dialogScript = nullptr;
        return closed;
    }
    static void deepView(const char* re, const char* im, const char* width) {
        DeepRegion r;
        ASSERT_TRUE(deepCentredRegion(re, im, width, fig.rsteps, fig.isteps, r));
        deepSetFigureRegion(fig, r);
    }
};

// Iterations are typed up to the most a figure file keeps; the bar shows them within its
// range. Anything else is refused with the dialog's message on the field.
TEST_F(ParamsTest, IterationsAreTypedUpToTheFileLimit) {
    // A region outside the set, where every count ends at once.
    fig.rmin = fig.rtl = 3, fig.rmax = 4;
    fig.imax = fig.itl = 1, fig.imin = 0.25;
    struct Case {
        const char* typed;
        int want;  // 0: refused
    } cases[] = {
        {"200000", 200000}, {" 300 ", 300}, {"2147483647", 2147483647}, {"2147483648", 0}, {"0", 0},
        {"-5", 0},          {"1.5", 0},     {"200,000", 0},             {"abc", 0},        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fig.iterations = 77;
        std::string message;
        int focused = 0;
        const bool closed = okay({{kIdIterations, c.typed}}, &message, &focused);
        EXPECT_EQ(closed, c.want != 0);
        if (c.want) {
            EXPECT_EQ(fig.iterations, c.want);
        } else {
            EXPECT_EQ(fig.iterations, 77);
            EXPECT_EQ(message, loadString(816));
            EXPECT_EQ(focused, kIdIterations);
        }
    }
    // The bar follows a typed count, at its end beyond its range; it writes its own counts.
    fig.iterations = 250000;
    headless().dialogScript = [](int dlg) {
        EXPECT_EQ(headlessControl(dlg, kIdIterations).text, "250000");
        EXPECT_EQ(headlessControl(dlg, kIdIterationsBar).pos, 9999);
        sendMessage({dlg, kMsgDlgScroll, kIdIterationsBar, kScrollLineUp});
        EXPECT_EQ(headlessControl(dlg, kIdIterations).text, "9998");
        headlessType(dlg, kIdIterations, "120");
        headlessClick(dlg, kIdIterations, kNotifyChanged);
        EXPECT_EQ(headlessControl(dlg, kIdIterationsBar).pos, 120);
        headlessClick(dlg, kIdCancelButton);
    };
    command(kCmdParameters);
}

// A typed 200000 is what the plot iterates and what the figure file keeps: in the seahorse
// valley at -0.75 + 1e-4 i every pixel escapes after about 31000 iterations.
TEST_F(ParamsTest, TypedIterationsArePlottedAndSaved) {
    fig.rmin = fig.rtl = -0.75 - 5e-10;
    fig.rmax = -0.75 + 5e-10;
    fig.imax = fig.itl = 1e-4 + 3.75e-10;
    fig.imin = 1e-4 - 3.75e-10;
    fig.solidflag = 1;
    int x0, x1, y0, y1;
    ASSERT_TRUE(okay({{kIdIterations, "9999"}}));
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);
    const int inside = headlessPixel(x0, y0);
    auto insideShare = [&] {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) n += headlessPixel(x, y) == inside;
        return double(n) / ((x1 - x0 + 1) * (y1 - y0 + 1));
    };
    EXPECT_EQ(insideShare(), 1) << "9999 iterations are too few to leave these pixels";
    ASSERT_TRUE(okay({{kIdIterations, "200000"}}));
    EXPECT_LT(insideShare(), 0.01);

    const std::string kv = dir_ + "/long.kv";
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    fig.iterations = 5;
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1);
    EXPECT_EQ(fig.iterations, 200000);
}

// At a deep view the centre shows every digit and the width its size; Okay without typing
// keeps the region exactly, a typed centre or width gives a region of the same shape there.
TEST_F(ParamsTest, DeepCentreAndWidthAreShownAndTyped) {
    fig.iterations = 40;
    deepView(kSpiral60Re, kSpiral60Im, "4e-60");
    const DeepRegion before = *deepRegionOf(fig);
    headless().dialogScript = [](int dlg) {
        EXPECT_EQ(headlessControl(dlg, kIdCentreRe).text, kSpiral60Re);
        EXPECT_EQ(headlessControl(dlg, kIdCentreIm).text, kSpiral60Im);
        EXPECT_EQ(headlessControl(dlg, kIdWidth).text, "4e-60");
        headlessClick(dlg, kIdOkay);
    };
    command(kCmdParameters);
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_EQ(*deepRegionOf(fig), before);

    auto shapeOf = [](const DeepRegion& r) {
        const DeepShape s = deepShapeOf(r);
        return std::pair(s.downx, s.downy);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> typed;
        const char *re, *im;
        double width;  // relative to before
    } cases[] = {
        {"centre", {{kIdCentreRe, kSpiral20Re}, {kIdCentreIm, kSpiral20Im}}, kSpiral20Re, kSpiral20Im, 1},
        {"width", {{kIdWidth, "2e-60"}}, nullptr, nullptr, 0.5},
        {"with a comma and blanks", {{kIdCentreRe, " -1,02004618225938521709 "}, {kIdWidth, "1,6e-19"}},
         "-1.02004618225938521709", nullptr, 4e40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deepSetFigureRegion(fig, before);
        ASSERT_TRUE(okay(c.typed));
        ASSERT_NE(deepRegionOf(fig), nullptr);
        const DeepRegion& now = *deepRegionOf(fig);
        EXPECT_EQ(now.re, c.re ? c.re : before.re);
        EXPECT_EQ(now.im, c.im ? c.im : before.im);
        EXPECT_NEAR(feToDouble(feDiv(deepWidth(now), deepWidth(before))), c.width, 1e-12 * c.width);
        EXPECT_NEAR(shapeOf(now).first, shapeOf(before).first, 1e-12);
        EXPECT_NEAR(shapeOf(now).second, shapeOf(before).second, 1e-12);
    }
}

TEST_F(ParamsTest, BadCentresAndWidthsAreRefused) {
    deepView(kSpiral60Re, kSpiral60Im, "4e-60");
    const DeepRegion before = *deepRegionOf(fig);
    struct Case {
        int id;
        const char* typed;
        int message, focus;
    } cases[] = {
        {kIdCentreRe, "abc", 817, kIdCentreRe},      {kIdCentreIm, "0.36 0.1", 817, kIdCentreIm},
        {kIdCentreRe, "", 817, kIdCentreRe},         {kIdCentreRe, "1e-5x", 817, kIdCentreRe},
        {kIdWidth, "0", 818, kIdWidth},              {kIdWidth, "-4e-60", 818, kIdWidth},
        {kIdWidth, "1e-20000", 818, kIdWidth},       {kIdWidth, "20000", 818, kIdWidth},
        {kIdCentreRe, "10000.5", 819, kIdCentreRe},  {kIdCentreRe, "1e999999999", 819, kIdCentreRe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        deepSetFigureRegion(fig, before);
        std::string message;
        int focused = 0;
        EXPECT_FALSE(okay({{c.id, c.typed}}, &message, &focused));
        EXPECT_EQ(message, loadString(c.message));
        EXPECT_EQ(focused, c.focus);
        ASSERT_NE(deepRegionOf(fig), nullptr);
        EXPECT_EQ(*deepRegionOf(fig), before);
    }
}

// At the start-up view the fields show its centre and width; typing a deep centre and width
// there goes straight to that depth, and the status line says how deep.
TEST_F(ParamsTest, ADeepViewIsTypedFromTheStartUpView) {
    fig.iterations = 40;
    headless().dialogScript = [](int dlg) {
        EXPECT_EQ(headlessControl(dlg, kIdCentreRe).text, "-0.5");
        EXPECT_EQ(headlessControl(dlg, kIdCentreIm).text, "0");
        EXPECT_EQ(headlessControl(dlg, kIdWidth).text, "4");
        headlessType(dlg, kIdCentreRe, kSpiral60Re);
        headlessType(dlg, kIdCentreIm, kSpiral60Im);
        headlessType(dlg, kIdWidth, "4e-60");
        headlessClick(dlg, kIdOkay);
    };
    command(kCmdParameters);
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_EQ(deepRegionOf(fig)->re, kSpiral60Re);
    EXPECT_NEAR(feToDouble(deepWidth(*deepRegionOf(fig))) / 4e-60, 1, 1e-12);
    EXPECT_EQ(headless().status.rfind("x 1.0e60", 0), 0u) << headless().status;
}

TEST(PlainDecimal, WritesShortExponentsOut) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"-5e-01", "-0.5"},   {"4.00000e+00", "4"},        {"1.5e+02", "150"},     {"7.5e-3", "0.0075"},
        {"0e+00", "0"},       {"-0.0e+00", "0"},           {"1.25e-60", "1.25e-60"}, {"-0.7436", "-0.7436"},
        {"3.2e+9", "3.2e+9"}, {"9.87654e+08", "987654000"}, {"4.00000e-60", "4e-60"}, {"-1.50e+12", "-1.5e+12"},
    };
    for (const Case& c : cases) EXPECT_EQ(plainDecimal(c.in), c.out) << c.in;
}

}  // namespace

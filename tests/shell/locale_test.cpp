// Numbers in the dialogs under comma locales: a comma is a decimal point, a number that can
// be read only in part is refused with the dialog's message, Okay without typing keeps the
// figure's values to the last digit, and the fields show numbers with a dot.
#include <cstring>
#include <functional>
#include <string>

#include "../comma_locale.h"
#include "fixture.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "shell/dialogs.h"

namespace {

// Types numbers into the Parameters, invert and level dialogs under the locale given as the test
// parameter, then checks what reached the shared figure `fig`. Each test sets its locale first,
// then hands withDialog a dialog to run and a script that types, reads controls and ends on a
// button. Outcomes come back through the dialog's result, `fig`, and the headless record of beeps
// and message boxes.
class LocaleDialogs : public ShellTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        start();
    }
    // The C locale is process-wide, so it goes back to "C" here; otherwise later tests would
    // inherit the decimal comma.
    void TearDown() override {
        headless().dialogScript = nullptr;
        std::setlocale(LC_ALL, "C");
        ShellTest::TearDown();
    }
    // Runs the dialog with the script operating it.
    template <class Run>
    static int withDialog(Run run, std::function<void(int dlg)> script) {
        // The script must be in place before run() opens the dialog. It is cleared afterwards
        // because it may hold references to the caller's locals, which a later dialog must not
        // use.
        headless().dialogScript = std::move(script);
        const int result = run();
        headless().dialogScript = nullptr;
        return result;
    }
    static std::string text(int dlg, int id) { return headlessControl(dlg, id).text; }
};

TEST_P(LocaleDialogs, ACommaIsADecimalPoint) {
    USE_COMMA_LOCALE(GetParam());
    withDialog(parametersDialog, [](int dlg) {
        headlessType(dlg, kIdTopLeftRe, "-2,5");
        headlessType(dlg, kIdBottomRightRe, "0,75");
        headlessType(dlg, kIdCr, "-0,5");
        headlessType(dlg, kIdCutoff, "1,25e-1");
        headlessClick(dlg, kIdOkay);
    });
    // Exact equality is fair here: -2.5, 0.75, -0.5 and 0.125 (typed as 1,25e-1) all have exact
    // binary values.
    EXPECT_EQ(fig.rmin, -2.5);
    EXPECT_EQ(fig.rmax, 0.75);
    EXPECT_EQ(fig.cr, -0.5);
    EXPECT_EQ(fig.cutoff, 0.125);

    fig.invert = 0;
    EXPECT_EQ(withDialog(invertDialog, [](int dlg) {
        headlessType(dlg, kIdRadius, "0,5");
        headlessType(dlg, kIdCx, "-0,25");
        // No digit stands before the comma, yet this must read as 0.125.
        headlessType(dlg, kIdCy, ",125");
        headlessClick(dlg, kIdOk);
    }), 1);
    EXPECT_EQ(fig.radius, 0.5);
    EXPECT_EQ(fig.Ox, -0.25);
    EXPECT_EQ(fig.Oy, 0.125);

    // The fields show the numbers with a dot, as they are read back in every locale.
    fig.invert = 1;
    withDialog(invertDialog, [](int dlg) {
        EXPECT_EQ(text(dlg, kIdRadius), "0.5000");
        EXPECT_EQ(text(dlg, kIdCx), "-0.2500");
        headlessClick(dlg, kIdCancel);
    });
    // The corner is shown with 15 decimals and kIdCr with 12, while the invert fields above have
    // four.
    withDialog(parametersDialog, [](int dlg) {
        EXPECT_EQ(text(dlg, kIdTopLeftRe), "-2.500000000000000");
        EXPECT_EQ(text(dlg, kIdCr), "-0.500000000000");
        headlessClick(dlg, kIdCancelButton);
    });
}

// Stopping at the first unreadable character would turn "-2,5,1" into -2.5 and "0 5" into 0, so
// leftover text must refuse the entry. 1e999 is refused for exceeding the range of a double.
TEST_P(LocaleDialogs, NumbersReadOnlyInPartAreRefused) {
    USE_COMMA_LOCALE(GetParam());
    fig.invert = 1;
    fig.colorflag = 1;  // Level keeps its QFactor
    const struct {
        int (*run)();
        int field;
        const char* typed;
        int message;
        bool inLine;  // the Parameters dialog's message line, else a message box
    } cases[] = {
        {parametersDialog, kIdCx, "1.234,5", 815, true},
        {parametersDialog, kIdTopLeftRe, "-2,5,1", 815, true},
        {parametersDialog, kIdCutoff, "0 5", 815, true},
        {parametersDialog, kIdCy, "1e999", 801, true},
        {parametersDialog, kIdCutoff, "-1e999", 815, true},  // no infinite slope
        {invertDialog, kIdRadius, "0,5.1", 815, false},
        {invertDialog, kIdCy, "1e999", 815, false},  // no infinite centre
        {[] { return levelDialog(LevelBox); }, kIdQFactor, "12,5", 814, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Figure before = fig;
        // Boxes and beeps add up over the cases, so each case compares with the counts taken just
        // before it.
        const size_t boxes = headless().boxes.size();
        const int beeps = headless().beeps;
        const int okay = c.run == parametersDialog ? kIdOkay : kIdOk;
        const int cancel = c.run == parametersDialog ? kIdCancelButton : kIdCancel;
        const int result = withDialog(c.run, [&](int dlg) {
            headlessType(dlg, c.field, c.typed);
            headlessClick(dlg, okay);
            // A refusal leaves the dialog open with the focus on the offending field; the Cancel
            // click below then ends it with result 0.
            EXPECT_TRUE(headless().dialogs[dlg].open);
            EXPECT_TRUE(headlessControl(dlg, c.field).focused);
            if (c.inLine) {
                EXPECT_EQ(text(dlg, kIdMessageLine), loadString(c.message));
            } else {
                // ASSERT leaves the script here, so back() never reads an empty list.
                ASSERT_EQ(headless().boxes.size(), boxes + 1);
                EXPECT_EQ(headless().boxes.back().text, loadString(c.message));
            }
            headlessClick(dlg, cancel);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(headless().beeps, beeps + 1);
        // Comparing the whole struct also catches a change to a field that was not typed into.
        EXPECT_EQ(std::memcmp(&fig, &before, sizeof fig), 0) << "nothing applied";
    }
}

// The values have more digits than the fields show. Read back from its 12 decimals, cr would
// become -0.743643887037 and lose its tail.
TEST_P(LocaleDialogs, OkayWithoutTypingKeepsEveryDigit) {
    USE_COMMA_LOCALE(GetParam());
    fig.cx = 0.1234567890123456789;
    fig.cr = -0.7436438870371587;
    fig.ci = 0.1318259042053202;
    fig.rmin = -0.7436438870371587 - 1.2345678901234567e-9;
    fig.rmax = -0.7436438870371587 + 1.2345678901234567e-9;
    fig.rtl = fig.rmax;
    fig.imax = 0.1318259042053202 + 0.9876543210987654e-9;
    fig.itl = fig.imax;
    fig.imin = 0.1318259042053202 - 0.9876543210987654e-9;
    fig.hj = 1.0 / 3;
    fig.cutoff = 0.123456789;
    const Figure before = fig;
    withDialog(parametersDialog, [](int dlg) { headlessClick(dlg, kIdOkay); });
    // Compared without a tolerance, since a change in the last digit is the very loss looked for.
    for (double Figure::*f : {&Figure::cx, &Figure::cr, &Figure::ci, &Figure::rmin, &Figure::rmax, &Figure::rtl,
                              &Figure::imax, &Figure::itl, &Figure::imin, &Figure::hj, &Figure::cutoff})
        EXPECT_EQ(fig.*f, before.*f);

    fig.invert = 1;
    // Four decimals show this as 0.9877, so taking the radius from the field's text would change
    // it.
    fig.radius = 0.987654321;
    fig.Ox = -1.0 / 3;
    fig.Oy = 2e-7;
    withDialog(invertDialog, [](int dlg) { headlessClick(dlg, kIdOk); });
    EXPECT_EQ(fig.radius, 0.987654321);
    EXPECT_EQ(fig.Ox, -1.0 / 3);
    EXPECT_EQ(fig.Oy, 2e-7);
}

INSTANTIATE_TEST_SUITE_P(CommaLocales, LocaleDialogs, COMMA_LOCALES, commaLocaleName);

}  // namespace

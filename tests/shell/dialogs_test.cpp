// The dialogs driven through the headless backend: Parameters, Formula/Type, the option
// dialogs, About and the palette editor, each run by its menu command.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "deep/deep.h"
#include "engine/engine.h"
#include "files/codecs.h"
#include "fixture.h"
#include "palette/editor.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "resources/thumbnails.h"
#include "shell/dialogs.h"

namespace {

// Counts the undo writes of one test. countUndo stands in for the writeUndoFile hook, so a command
// run by a test raises this number instead of calling the original function. It is shared global
// state, which is why SetUp has to zero it.
int undoWrites = 0;
int countUndo() { return ++undoWrites; }

// Fixture in which a modal dialog is operated by a script: the script is installed first, the menu
// command opens the dialog, and the lambda types, scrolls and clicks through the headless
// controls. Tests then look at the globals, mainly fig. The static helpers take the dialog's
// window number, which the backend hands to the script.
class DialogTest : public ShellTest {
protected:
    // The hook is replaced before start(), so undo writes made during start-up would reach the
    // counter too. autocentre is cleared after start() because it is a global that the inversion
    // test leaves at 1; without this the outcome of a test could depend on the order they run in.
    void SetUp() override {
        ShellTest::SetUp();
        oldUndo_ = writeUndoFile;
        writeUndoFile = countUndo;
        undoWrites = 0;
        start();
        autocentre = 0;
    }
    // Scripts capture locals of the test by reference, so none may remain installed once the test
    // body has ended. The saved hook goes back before the base class tears down.
    void TearDown() override {
        headless().dialogScript = nullptr;
        writeUndoFile = oldUndo_;
        ShellTest::TearDown();
    }
    // Runs a menu command whose modal dialog the script then operates.
    void withDialog(int id, std::function<void(int dlg)> script) {
        // The script must be in place before the command, since the dialog is operated while
        // command() is still running. It is removed afterwards so that a later dialog cannot run a
        // lambda whose captured variables are gone. A script therefore has to close its dialog
        // itself, usually with a button click as its last step.
        headless().dialogScript = std::move(script);
        command(id);
        headless().dialogScript = nullptr;
    }
    static std::string text(int dlg, int id) { return headlessControl(dlg, id).text; }
    static bool open(int dlg) { return headless().dialogs[dlg].open; }
    static void scroll(int dlg, int id, int code, int pos = 0) {
        // Packs the scroll code into the low 8 bits and the thumb position above them: position
        // 5000 becomes 5000 * 256 + code. The shift binds tighter than the |, and the code must
        // stay below 256 or it would run into the position. Line and page steps leave the position
        // at 0.
        sendMessage({dlg, kMsgDlgScroll, id, code | static_cast<long>(pos) << 8});
    }
    int (*oldUndo_)() = nullptr;
};

// ---- Parameters -------------------------------------------------------------------------------

TEST_F(DialogTest, ParametersShowTheFigureWithTheirFormats) {
    // The values are chosen so the expected texts are exact: the c parts print with 12 decimals,
    // the corners with 15, the cutoff with 5, while rotation and iterations print as whole
    // numbers.
    fig.cx = 0.25;
    fig.rmin = -2.5;
    fig.cutoff = 1.4;
    fig.iterations = 321;
    fig.rotation = 30;
    withDialog(kCmdParameters, [&](int dlg) {
        EXPECT_EQ(headless().dialogs[dlg].name, "NewFunctionBox");
        EXPECT_EQ(text(dlg, kIdCx), "0.250000000000");
        EXPECT_EQ(text(dlg, kIdTopLeftRe), "-2.500000000000000");
        EXPECT_EQ(text(dlg, kIdCutoff), "1.40000");
        EXPECT_EQ(text(dlg, kIdRotation), "30");
        EXPECT_EQ(text(dlg, kIdIterations), "321");
        EXPECT_EQ(headlessControl(dlg, kIdIterationsBar).pos, 321);
        // The size runs from 60 up to twice the picture width, so a figure larger than the picture
        // can be asked for; ParametersApplySizeRules shows when such a size survives.
        EXPECT_EQ(headlessControl(dlg, kIdSizeBar).min, 60);
        EXPECT_EQ(headlessControl(dlg, kIdSizeBar).max, 2 * picwidth);
        EXPECT_EQ(headlessControl(dlg, kIdSectorBar).max, 4);
        EXPECT_EQ(headlessControl(dlg, kIdZLimitBar).max, 9999);
        EXPECT_EQ(headlessControl(dlg, kIdCx).limit, 18);
        EXPECT_EQ(headlessControl(dlg, kIdTopRightIm).limit, 20);
        EXPECT_EQ(headlessControl(dlg, kIdCutoff).limit, 10);
        headlessClick(dlg, kIdCancelButton);
    });
    // One undo write is counted although the dialog was cancelled, so the write belongs to the
    // menu command and not to Okay.
    EXPECT_EQ(undoWrites, 1);
    EXPECT_EQ(fig.iterations, 321);
}

TEST_F(DialogTest, ParametersRefuseTheFirstFieldOutOfRange) {
    const struct {
        // Typed in this order, but the order of checking is the dialog's own: with both ck and hj
        // out of range, ck is reported. For the imaginary ends the top's upper limit is tested
        // before the bottom's lower limit, so 20000 over -20000 focuses the top field, while
        // -20000 in both focuses the bottom one. Message 805 compares numbers and not texts, so
        // "1.5" equals "1.50".
        std::vector<std::pair<int, const char*>> typed;
        int message, focus;
    } cases[] = {
        {{{kIdCx, "10000.5"}}, 801, kIdCx},
        {{{kIdCy, "1e999"}}, 801, kIdCy},  // too large for a double: still refused
        {{{kIdCw, "-0.001e400"}}, 801, kIdCw},
        {{{kIdCk, "-2e4"}, {kIdHj, "99999"}}, 801, kIdCk},
        {{{kIdCi, "12345"}}, 801, kIdCi},
        {{{kIdHj, "20000"}, {kIdTopLeftRe, "20000"}}, 802, kIdHj},
        {{{kIdTopLeftRe, "-10001"}}, 803, kIdTopLeftRe},
        {{{kIdTopRightIm, "10001"}, {kIdTopRightRe, "10001"}}, 804, kIdTopRightIm},
        {{{kIdTopRightRe, "10001"}}, 804, kIdTopRightRe},
        {{{kIdBottomRightRe, "1e5"}}, 803, kIdBottomRightRe},
        {{{kIdBottomRightIm, "-20000"}, {kIdTopLeftIm, "20000"}}, 804, kIdTopLeftIm},
        {{{kIdBottomRightIm, "-20000"}, {kIdTopLeftIm, "-20000"}}, 804, kIdBottomRightIm},
        {{{kIdBottomRightIm, "20000"}}, 804, kIdBottomRightIm},
        {{{kIdTopLeftRe, "0"}, {kIdBottomRightRe, "0"}}, 805, kIdTopLeftRe},
        {{{kIdTopLeftRe, "1.5"}, {kIdBottomRightRe, "1.50"}}, 805, kIdTopLeftRe},
        {{{kIdTopLeftIm, "2"}, {kIdBottomRightIm, "+2.0"}}, 805, kIdBottomRightIm},
    };
    for (const auto& c : cases) {
        // A whole copy of the figure, compared bytewise after the dialog, catches a field that was
        // applied before a later one was refused.
        const Figure before = fig;
        const int beeps = headless().beeps;
        withDialog(kCmdParameters, [&](int dlg) {
            for (auto& [id, t] : c.typed) headlessType(dlg, id, t);
            headlessClick(dlg, kIdOkay);
            EXPECT_TRUE(open(dlg));
            EXPECT_EQ(text(dlg, kIdMessageLine), loadString(c.message)) << c.typed[0].first;
            EXPECT_TRUE(headlessControl(dlg, c.focus).focused) << c.typed[0].first;
            // Continue validates the same way.
            headlessClick(dlg, kIdContinue);
            EXPECT_TRUE(open(dlg));
            // A repaint or a scroll removes the message.
            sendMessage({dlg, kMsgDlgPaint, 0, 0});
            EXPECT_EQ(text(dlg, kIdMessageLine), "");
            // Okay is refused a second time only to bring the message back; otherwise the scroll
            // below would have nothing to remove.
            headlessClick(dlg, kIdOkay);
            scroll(dlg, kIdIterationsBar, kScrollLineDown);
            EXPECT_EQ(text(dlg, kIdMessageLine), "");
            headlessClick(dlg, kIdCancelButton);
        });
        // Three refusals, three beeps: Okay, Continue, then Okay again. The repaint, the scroll
        // and Cancel add none.
        EXPECT_EQ(headless().beeps, beeps + 3);
        EXPECT_EQ(std::memcmp(&fig, &before, sizeof fig), 0) << "nothing applied";
    }
}

TEST_F(DialogTest, ParametersConvertFieldsLeniently) {
    // The conversion takes the longest number at the start of the text and drops the rest, so Okay
    // closes the dialog without a message here. In "-3e" the exponent has no digits and is left
    // out, giving -3.
    withDialog(kCmdParameters, [&](int dlg) {
        headlessType(dlg, kIdCx, "");           // empty: 0
        headlessType(dlg, kIdCy, "  -1.5e1x");  // -15
        headlessType(dlg, kIdCz, "abc");        // 0
        headlessType(dlg, kIdCw, ",5");         // 0.5
        headlessType(dlg, kIdTopLeftRe, "-3e");        // -3
        headlessClick(dlg, kIdOkay);
        EXPECT_FALSE(open(dlg));
    });
    EXPECT_EQ(fig.cx, 0.0);
    EXPECT_EQ(fig.cy, -15.0);
    EXPECT_EQ(fig.cz, 0.0);
    EXPECT_EQ(fig.cw, 0.5);
    EXPECT_EQ(fig.rmin, -3.0);
}

// Uses plain TEST because the readers work on text alone and need no shell. Each row is read
// twice, as a real and as an integer, since the two accept different texts: "1.5abc" is 1.5 as a
// real but refused as an integer.
TEST(LenientNumbers, LeadingValues) {
    const double inf = HUGE_VAL;
    // Marks a refusal in the table. It must stay a value that no row yields as a number, or a
    // refusal and a successful read would look alike.
    const int refused = -12345;
    // Out-of-range reals are accepted, not refused: 0.0001e313 is 1e309, above the largest double,
    // and gives infinity; 123456e-330 is about 1.2e-325, below half the smallest denormal, and
    // gives 0. The integer reader stops at an e, so 1e999 reads as 1, and it saturates at INT_MAX.
    // It refuses once a fraction or a further group of digits follows, as in 200.000 or 1 234.
    const struct {
        const char* text;
        double real;  // `refused` when readReal refuses the text
        int integer;  // the same for readInt
    } cases[] = {
        {"", 0, 0},             {"  -1.5e1x", -15, refused}, {"+.5", 0.5, 0},      {"\t7;", 7, 7},
        {"e5", 0, 0},           {"-", 0, 0},            {"1e999", inf, 1},         {"-1e999", -inf, -1},
        {"0.0001e313", inf, refused}, {"1e-999", 0, 1},       {"123456e-330", 0, 123456},
        {"99999999999", 99999999999.0, INT_MAX},
        // A comma is the decimal point as well as a dot.
        {"-2,5", -2.5, refused}, {",75", 0.75, 0},     {"1,5e3", 1500, refused},  {"7,", 7, 7},
        {"0.5, 0.25", 0.5, refused}, {"12; w^3", 12, 12}, {"1.5abc", 1.5, refused},
        // A number read only in part would be another number than the one typed.
        {"1.234,5", refused, refused}, {"1,234.5", refused, refused}, {"1,2,3", refused, refused},
        {".5.5", refused, 0},  {"1e5.3", refused, 1}, {"1 234", refused, refused},
        {"-1\xE2\x80\xAF""234,5", refused, refused}, {"2\xC2\xA0""000", refused, refused},
        {"200.000", 200, refused}, {"1 x", 1, 1},
    };
    for (const auto& c : cases) {
        double real = 0;
        int integer = 0;
        // Both results are kept next to their outputs, because the value of a refused read must
        // not be mistaken for a number; the comparisons below swap in the marker instead.
        const int realRead = readReal(c.text, real), intRead = readInt(c.text, integer);
        EXPECT_EQ(realRead ? real : refused, c.real) << c.text;
        EXPECT_EQ(intRead ? integer : refused, c.integer) << c.text;
        // A refused real leaves 0 in the output, so a caller that ignores the return value still
        // holds a defined number.
        if (!realRead) {
            EXPECT_EQ(real, 0) << c.text;
        }
    }
    // Decimal text keeps every digit, with a dot.
    std::string number;
    // The text has more digits than a double can hold, so it can only come through if it is copied
    // as characters. The leading blank goes, the comma becomes a dot, and the semicolon ends the
    // number; the exponent stays as typed.
    EXPECT_EQ(readDecimal(" -0,7436438870371587050000000000001e-3; x", number), 1);
    EXPECT_EQ(number, "-0.7436438870371587050000000000001e-3");
    // The string still holds the previous number at this point, so the empty result proves that a
    // refusal clears it.
    EXPECT_EQ(readDecimal("1.234,5", number), 0);
    EXPECT_EQ(number, "");
}

TEST_F(DialogTest, ParametersScrollBarsStepAndClamp) {
    fig.iterations = 150;
    fig.sector = 0;
    withDialog(kCmdParameters, [&](int dlg) {
        // The steps run in one dialog and each starts from the position the previous one left: 150
        // goes to 151 by a line, then to 147 by a page of 4. Releasing the thumb at 5000 changes
        // nothing here, only tracking does. Values beyond an end are clamped, so 20000 becomes
        // 9999 and a size of 10 becomes 60.
        const struct {
            int bar, code, pos, want;
        } steps[] = {
            {kIdIterationsBar, kScrollLineDown, 0, 151},     {kIdIterationsBar, kScrollPageUp, 0, 147},
            {kIdIterationsBar, kScrollThumbPosition, 5000, 147}, {kIdIterationsBar, kScrollThumbTrack, 5000, 5000},
            {kIdIterationsBar, kScrollPageDown, 0, 5004},    {kIdIterationsBar, kScrollThumbTrack, 20000, 9999},
            {kIdIterationsBar, kScrollLineDown, 0, 9999},    {kIdSectorBar, kScrollLineUp, 0, 0},
            {kIdSectorBar, kScrollPageDown, 0, 4},       {kIdSizeBar, kScrollThumbTrack, 10, 60},
        };
        for (const auto& s : steps) {
            scroll(dlg, s.bar, s.code, s.pos);
            EXPECT_EQ(headlessControl(dlg, s.bar).pos, s.want) << s.bar << " " << s.code;
        }
        // The number beside each bar has to follow it, because Okay takes its values from the
        // dialog and the user sees only this text.
        EXPECT_EQ(text(dlg, kIdIterations), "9999");
        EXPECT_EQ(text(dlg, kIdReadSector), "4");
        EXPECT_EQ(text(dlg, kIdReadSize), "60");
        // Reset goes back to the figure, edits included.
        headlessType(dlg, kIdCx, "7");
        // Reset is checked on a scrolled value and on a typed one. Both the iteration text and its
        // bar must return to 150, since they show the same number.
        headlessClick(dlg, kIdReset);
        EXPECT_EQ(text(dlg, kIdIterations), "150");
        EXPECT_EQ(headlessControl(dlg, kIdIterationsBar).pos, 150);
        EXPECT_EQ(text(dlg, kIdCx), "0.000000000000");
        headlessClick(dlg, kIdCancelButton);
    });
    EXPECT_EQ(fig.iterations, 150);
}

TEST_F(DialogTest, ParametersThumbnailTogglesQuarterAndEighth) {
    // The expected sizes below are written out for this width: 1024 / 4 = 256 and 1024 / 8 = 128.
    // With another width the rest of the test would be meaningless, so it stops here.
    ASSERT_EQ(picwidth, 1024);
    withDialog(kCmdParameters, [&](int dlg) {
        // The first click selects the quarter size, the next one the eighth, and the third returns
        // to the quarter.
        for (int want : {256, 128, 256}) {
            headlessClick(dlg, kIdThumbnail);
            EXPECT_EQ(headlessControl(dlg, kIdSizeBar).pos, want);
            EXPECT_EQ(text(dlg, kIdReadSize), std::to_string(want));
        }
        headlessClick(dlg, kIdOkay);
    });
    // The height follows from the picture's proportions: 256 * 768 / 1024 = 192.
    EXPECT_EQ(fig.rsteps, 256);
    EXPECT_EQ(fig.isteps, 192);
}

// Size, Sector and the button: what Okay and Continue leave in the figure.
TEST_F(DialogTest, ParametersApplySizeRules) {
    // Each row sets the state the dialog starts from, then the scrolled size and sector and the
    // button, then what must be left behind. The figure is not reset between rows, so a field that
    // matters for a row needs a column of its own.
    const struct {
        int aspect, code1, regionmode, continueflag;
        // A sector holds half the picture's width. Size 300 in sector 2 fits and becomes 300 x
        // 225; size 600 exceeds 512, so the sector falls back to 0. With free aspect the figure is
        // square and bounded by the height: 900 becomes 768, and 500 in sector 3 becomes 384, half
        // of 768.
        int size, sector, button;
        // The result tells the caller how to go on: 1 for Okay, 2 for Continue when there is a
        // plot to resume, 0 for Continue without one. With code1 at 4, sector 0 or a resumed
        // region mode, 2048 is kept as 2048 x 1536 instead of being cut to the picture.
        int rsteps, isteps, sectorAfter, result, regionAfter;
    } cases[] = {
        {1, 0, 0, 0, 300, 2, kIdOkay, 300, 225, 2, 1, 0},
        {1, 0, 0, 0, 600, 2, kIdOkay, 600, 450, 0, 1, 0},    // above half the width: whole picture
        {1, 0, 0, 0, 2048, 0, kIdOkay, 1024, 768, 0, 1, 0},  // at most the picture
        {0, 0, 0, 0, 900, 0, kIdOkay, 768, 768, 0, 1, 0},    // free aspect: square, at most its height
        {0, 0, 0, 0, 200, 1, kIdOkay, 200, 200, 1, 1, 0},
        {0, 0, 0, 0, 500, 3, kIdOkay, 384, 384, 3, 1, 0},    // a square fits its quarter
        {1, 4, 0, 0, 2048, 3, kIdOkay, 1024, 768, 3, 1, 0},  // zoom pending: the sector is kept
        {1, 4, 0, 0, 2048, 0, kIdOkay, 2048, 1536, 0, 1, 0},
        {1, 0, 1, 0, 400, 0, kIdOkay, 400, 300, 0, 1, 0},    // Okay ends the region mode
        {1, 0, 0, 0, 2048, 0, kIdContinue, 1024, 768, 0, 0, 0},  // Continue without a plot to continue
        {1, 5, 0, 0, 300, 2, kIdContinue, 300, 225, 2, 2, 0},
        {1, 0, 1, 1, 2048, 0, kIdContinue, 2048, 1536, 0, 2, 1},
        {0, 0, 0, 1, 900, 0, kIdContinue, 768, 768, 0, 2, 0},
    };
    for (const auto& c : cases) {
        aspect = c.aspect;
        fig.code1 = c.code1;
        fig.regionmode = c.regionmode;
        fig.continueflag = c.continueflag;
        int result = -1;
        // The dialog is called directly here and not through the menu command, so its return value
        // can be checked and no plot alters the figure before the comparisons.
        headless().dialogScript = [&](int dlg) {
            scroll(dlg, kIdSizeBar, kScrollThumbTrack, c.size);
            scroll(dlg, kIdSectorBar, kScrollThumbTrack, c.sector);
            // The same new iteration count in every row shows that the values are stored for each
            // button, even when the result is 0 and nothing is to be plotted.
            scroll(dlg, kIdIterationsBar, kScrollThumbTrack, 77);
            headlessClick(dlg, c.button);
        };
        result = parametersDialog();
        headless().dialogScript = nullptr;
        // The row's index, taken as the distance of the reference from the start of the table.
        // This works only while the loop variable is a reference; a copy would have an unrelated
        // address.
        const std::string where = std::to_string(&c - cases);
        EXPECT_EQ(result, c.result) << where;
        EXPECT_EQ(fig.rsteps, c.rsteps) << where;
        EXPECT_EQ(fig.isteps, c.isteps) << where;
        EXPECT_EQ(fig.sector, c.sectorAfter) << where;
        EXPECT_EQ(fig.regionmode, c.regionAfter) << where;
        EXPECT_EQ(fig.iterations, 77) << where;
        // Okay drops any plot in progress. Continue with code1 at 5 does the reverse and sets
        // continueflag, although the row starts with 0.
        if (c.button == kIdOkay) {
            EXPECT_EQ(fig.continueflag, 0) << where;
        } else if (c.code1 == 5) {
            EXPECT_EQ(fig.continueflag, 1) << where;
        }
    }
}

TEST_F(DialogTest, ParametersCutoffRules) {
    // A nonzero cutoff below 0.001 in size is raised to 0.001 with its sign, while an exact 0
    // stays 0. The sign survives only with levelflag set or colorflag 3 or 4, and not in region
    // mode: -0.0004 gives -0.001 with levelflag and 0.001 without, and -2 in region mode gives 2
    // even with both set.
    const struct {
        const char* typed;
        int regionmode, levelflag, colorflag;
        double cutoff;
    } cases[] = {
        {"0.0004", 0, 0, 0, 0.001},   {"-0.0004", 0, 1, 0, -0.001}, {"-0.0004", 0, 0, 0, 0.001},
        {"-2", 0, 0, 3, -2.0},        {"-2", 0, 0, 4, -2.0},        {"-2", 1, 1, 3, 2.0},
        {"-2", 0, 0, 1, 2.0},         {"0", 0, 0, 0, 0.0},          {"0.5", 0, 0, 0, 0.5},
    };
    for (const auto& c : cases) {
        fig.regionmode = c.regionmode;
        fig.levelflag = c.levelflag;
        fig.colorflag = c.colorflag;
        // The other colouring flags are held at 0, so the sign can depend only on the columns of
        // the table.
        fig.addflag = fig.multflag = fig.angleflag = 0;
        fig.code1 = 0;
        fig.continueflag = 0;
        headless().dialogScript = [&](int dlg) {
            headlessType(dlg, kIdCutoff, c.typed);
            headlessClick(dlg, kIdContinue);  // Continue applies without plotting
        };
        parametersDialog();
        headless().dialogScript = nullptr;
        EXPECT_DOUBLE_EQ(fig.cutoff, c.cutoff) << c.typed << " " << c.colorflag;
    }
}

TEST_F(DialogTest, ParametersKeepTheRotationInWholeDegrees) {
    // Whole turns are removed and the sign stays: 400 - 360 = 40, and -725 + 720 = -5. Fractions
    // are cut off and not rounded, so 12.7 gives 12. An empty field counts as 0.
    const struct {
        const char* typed;
        int rotation;
    } cases[] = {{"30", 30}, {"-359", -359}, {"400", 40}, {"-725", -5}, {"12.7", 12}, {"", 0}};
    for (const auto& c : cases) {
        fig.continueflag = 0;
        fig.code1 = 0;
        headless().dialogScript = [&](int dlg) {
            headlessType(dlg, kIdRotation, c.typed);
            headlessClick(dlg, kIdContinue);
        };
        parametersDialog();
        headless().dialogScript = nullptr;
        EXPECT_EQ(fig.rotation, c.rotation) << c.typed;
    }
    // An unchanged Okay keeps it.
    fig.rotation = 45;
    headless().dialogScript = [](int dlg) { headlessClick(dlg, kIdContinue); };
    parametersDialog();
    headless().dialogScript = nullptr;
    EXPECT_EQ(fig.rotation, 45);
}

TEST_F(DialogTest, ParametersOkayPlotsAnewAndContinueWithoutAPlotDoesNothing) {
    fig.rsteps = 96;
    fig.isteps = 72;
    fig.sector = 0;
    // Plotting anew must leave the colour range alone, unlike Use Example, which sets it to the
    // full palette.
    const int startcolor = fig.startcolor, endcolor = fig.endcolor;
    // Okay with a new iteration count: the figure area is plotted again.
    std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{200});
    // Cleared by hand, so that the 1 expected below can only come from this plot. The fill with
    // 200 serves the same purpose for the pixels: what still has that value was not touched.
    changed = 0;
    withDialog(kCmdParameters, [&](int dlg) {
        scroll(dlg, kIdIterationsBar, kScrollThumbTrack, 20);
        headlessClick(dlg, kIdOkay);
    });
    EXPECT_EQ(fig.iterations, 20);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(undoWrites, 1);
    // The 96 x 72 figure is plotted in the middle of the cleared picture.
    const int x0 = (picwidth - 96) / 2, y0 = (picheight - 72) / 2;
    // Counts the pixels of the figure area that hold neither the filler 200 nor the background 10.
    // Only a quarter of the 6912 is required, because the exact picture depends on the formula and
    // is not what this test is about.
    int plotted = 0;
    for (int y = y0; y < y0 + 72; y++)
        for (int x = x0; x < x0 + 96; x++) plotted += headlessPixel(x, y) != 200 && headlessPixel(x, y) != 10;
    EXPECT_GT(plotted, 96 * 72 / 4);
    // The pixel just left of the figure must be background: the filler would mean the picture was
    // not cleared, and another value that the plot spilled over its edge.
    EXPECT_EQ(headlessPixel(x0 - 1, y0), 10);
    EXPECT_EQ(headlessPixel(10, 10), 10);
    EXPECT_EQ(fig.startcolor, startcolor);
    EXPECT_EQ(fig.endcolor, endcolor);
    EXPECT_TRUE(headless().attached);
    EXPECT_TRUE(headless().statusShown);

    // Continue with nothing to continue applies the values and plots nothing.
    std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{200});
    changed = 0;
    // With continueflag at 0 there is no plot to resume, so Continue must behave like a plain
    // store of the values.
    fig.continueflag = 0;
    withDialog(kCmdParameters, [&](int dlg) {
        scroll(dlg, kIdIterationsBar, kScrollThumbTrack, 33);
        headlessClick(dlg, kIdContinue);
    });
    EXPECT_EQ(fig.iterations, 33);
    EXPECT_EQ(changed, 0);
    // Both a corner region and the centre of the former figure keep the filler, which rules out a
    // clear as well as a plot.
    EXPECT_EQ(headlessPixel(10, 10), 200);
    EXPECT_EQ(headlessPixel(x0 + 48, y0 + 36), 200);
}

// ---- Formula/Type -----------------------------------------------------------------------------

TEST_F(DialogTest, FormulaNumberFromText) {
    // The result is the formula's digit plus one, in either case of the p, so p3 gives 4 and 0 is
    // left free for no formula. A text without any formula, empty or only p's, returns `from`
    // unchanged. Other text such as xyz falls back to 1, the first formula, whatever `from` was.
    const struct {
        const char* text;
        int from, n;
    } cases[] = {
        {"p3; cz^2-1", 0, 4}, {"P7", 0, 8},  {"p9", 0, 10}, {"xyz", 0, 1}, {"7p", 0, 1}, {"", 5, 5},
        {"pp", 0, 0},         {"pp", 3, 3},  {"Pa", 0, 1},  {"p", 0, 0},   {"pP2", 0, 1}, {"pq", 0, 1},
        {"P7", 1, 8},         {"xyz", 5, 1}, {"pp1", 2, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(formulaNumber(c.text, c.from), c.n) << c.text;
}

TEST_F(DialogTest, FormulaListsAndFirstFill) {
    setText(fig.z, "p3; cz^2-1");
    // One function number lies inside the list of 30 and one beyond it. 35 has no list entry, yet
    // the field must show its name.
    fig.fn1 = 12;
    fig.fn2 = 35;
    withDialog(kCmdFormula, [&](int dlg) {
        EXPECT_EQ(headless().dialogs[dlg].name, "NewFormulaBox");
        const HeadlessControl& formulas = headlessControl(dlg, kIdFormulaName);
        // An ASSERT inside a script leaves only the lambda and not the test. It is needed because
        // the items are indexed right after it.
        ASSERT_EQ(formulas.items.size(), 10u);
        EXPECT_EQ(formulas.items[0], "p0; z^2+c");
        EXPECT_EQ(formulas.items[9], "p9; fn(z)-cfn(z)");
        EXPECT_EQ(formulas.limit, 81);
        ASSERT_EQ(headlessControl(dlg, kIdFn1).items.size(), 30u);
        EXPECT_EQ(headlessControl(dlg, kIdFn2).items[29], "29; arctan(w)");
        EXPECT_EQ(headlessControl(dlg, kIdFn1).limit, 2);
        EXPECT_EQ(text(dlg, kIdFormulaName), "p3; cz^2-1");
        // The names are string resources numbered from 900: function 12 is string 912, and 35 is
        // 935.
        EXPECT_EQ(text(dlg, kIdFn1), loadString(912));
        EXPECT_EQ(text(dlg, kIdFn2), loadString(935));
        EXPECT_EQ(text(dlg, kIdExampleName), "dragmelt.kv");
        EXPECT_GT(headlessControl(dlg, kIdPreview).paints, 0);
        // Choosing from the list shows that formula's example.
        dlgComboSetSel(dlg, kIdFormulaName, 8);
        headlessClick(dlg, kIdFormulaName, kNotifySelChange);
        EXPECT_EQ(text(dlg, kIdExampleName), "batsbrth.kv");
        // Emptied just before Cancel, so that an update request left from opening the dialog
        // cannot satisfy the check.
        headless().updates.clear();
        headlessClick(dlg, kIdCancelButton);
        EXPECT_FALSE(headless().updates.empty()) << "Cancel repaints the main window";
    });
    EXPECT_EQ(undoWrites, 1);
    EXPECT_STREQ(fig.z, "p3; cz^2-1");
}

TEST_F(DialogTest, FormulaOkayValidatesThenAssigns) {
    setText(fig.z2, "kept");
    // code1 and convlimit start at values Okay must replace, with 0 and 0.0001, whereas z2 starts
    // with a text Okay must leave alone.
    fig.code1 = 4;
    fig.convlimit = 0.5;
    // The fields are checked in the order formula, first function, second function. Function
    // numbers run from 0 to 29, so 30 and -1 are refused; in the last row 29 passes and the focus
    // moves on to the second field. All rows share one dialog, as a refusal keeps it open.
    const struct {
        const char *formula, *f1, *f2;
        int message, focus;
    } refused[] = {
        {"", "1", "1", 800, kIdFormulaName},
        {"p1", "30; arctanh(w)", "1", 813, kIdFn1},
        {"p1", "-1", "1", 813, kIdFn1},
        {"p1", "29", "30", 813, kIdFn2},
    };
    withDialog(kCmdFormula, [&](int dlg) {
        for (const auto& r : refused) {
            headlessType(dlg, kIdFormulaName, r.formula);
            headlessType(dlg, kIdFn1, r.f1);
            headlessType(dlg, kIdFn2, r.f2);
            headlessClick(dlg, kIdOkay);
            EXPECT_TRUE(open(dlg)) << r.f1;
            EXPECT_EQ(text(dlg, kIdMessageLine), loadString(r.message)) << r.f1;
            EXPECT_TRUE(headlessControl(dlg, r.focus).focused) << r.f1;
        }
        // 101 characters are typed. The field takes 81 and the figure keeps 80, so the stored text
        // is the first 80 of them.
        headlessType(dlg, kIdFormulaName, std::string("my formula ") + std::string(90, 'x'));
        headlessType(dlg, kIdFn1, "12; w^3");
        headlessType(dlg, kIdFn2, "0");
        headlessClick(dlg, kIdOkay);
        EXPECT_FALSE(open(dlg));
    });
    EXPECT_EQ(std::string(fig.z), ("my formula " + std::string(90, 'x')).substr(0, 80));
    EXPECT_EQ(fig.fn1, 12);
    EXPECT_EQ(fig.fn2, 0);
    EXPECT_EQ(fig.code1, 0);
    EXPECT_EQ(fig.convlimit, 0.0001);
    EXPECT_STREQ(fig.z2, "kept");
}

TEST_F(DialogTest, FormulaResetRefillsFromTheFigure) {
    setText(fig.z, "p5; z^3+c");
    fig.fn1 = 3;
    fig.fn2 = 4;
    withDialog(kCmdFormula, [&](int dlg) {
        // The typed p2 would belong to another example, so the example name checked below shows
        // that Reset also recomputes what depends on the formula.
        headlessType(dlg, kIdFormulaName, "p2");
        headlessType(dlg, kIdFn1, "9");
        headlessClick(dlg, kIdReset);
        EXPECT_EQ(text(dlg, kIdFormulaName), "p5; z^3+c");
        EXPECT_EQ(text(dlg, kIdFn1), "3; cosh(w)");
        EXPECT_EQ(text(dlg, kIdFn2), "4; tan(w)");
        EXPECT_EQ(text(dlg, kIdExampleName), "howl.kv");
        headlessClick(dlg, kIdCancelButton);
    });
}

// The picture the thumbnail of example n shows, rows top first.
std::vector<uint8_t> thumbnailRows(int n) {
    // The bits are stored bottom row first while headlessPixel counts from the top. The loop
    // therefore copies the last stored row first, so that rows[y * width + x] can be compared with
    // the screen directly.
    uint8_t bits[kThumbWidth * kThumbHeight];
    PalEntry colours[256];
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a vector.
    EXPECT_EQ(loadThumbnail(n, bits, colours), 1);
    std::vector<uint8_t> rows;
    for (int r = 0; r < kThumbHeight; r++)
        rows.insert(rows.end(), bits + (kThumbHeight - 1 - r) * kThumbWidth, bits + (kThumbHeight - r) * kThumbWidth);
    return rows;
}

TEST_F(DialogTest, UseExampleLoadsThePresetAndShowsItsThumbnail) {
    // A capital P is accepted, and a text without a formula number takes example 0. The stored
    // formula is the preset's full text, not what was typed.
    const struct {
        const char* typed;
        int n;
        const char* z;
        int julia;
    } cases[] = {{"P7", 7, "p7; z^2+j+kzn", 11}, {"zebra", 0, "p0; z^2+c", 11}, {"p6", 6, "p6; ((z^2+c-1)/(2z+c-2))^2", 10}};
    for (const auto& c : cases) {
        // Flags and start colour are set to values the preset must overwrite; with a fresh figure
        // the zeros checked below would prove nothing.
        fig.addflag = fig.multflag = 1;
        fig.quarterflag = 1;
        fig.startcolor = 50;
        withDialog(kCmdFormula, [&](int dlg) {
            headlessType(dlg, kIdFormulaName, c.typed);
            headlessClick(dlg, kIdUseExample);
            EXPECT_FALSE(open(dlg));
        });
        EXPECT_STREQ(fig.z, c.z);
        EXPECT_EQ(fig.julia, c.julia);
        EXPECT_EQ(fig.rsteps, 96);
        EXPECT_EQ(fig.isteps, 72);
        EXPECT_EQ(fig.sliceflag, 1);
        EXPECT_EQ(fig.startcolor, 0);
        EXPECT_EQ(fig.endcolor, palcolors - 1);
        EXPECT_EQ(fig.addflag + fig.multflag + fig.quarterflag + fig.extracolor, 0);
        EXPECT_TRUE(checked(c.julia == 10 ? kCmdMandelbrot0 : kCmdJulia)) << "menus refreshed";
        // The figure went into its record.
        FigureRecord expected;
        // The current figure is stored into a copy of its own record. If the command had already
        // stored it, the copy does not change and the two are equal; a forgotten store would leave
        // older bytes in the workset.
        copyRecord(expected, workset.records[figurenumber]);
        store(expected);
        EXPECT_EQ(std::memcmp(expected.bytes, workset.records[figurenumber].bytes, kRecordSize), 0);
        EXPECT_EQ(expected.deep, workset.records[figurenumber].deep);

        // The thumbnail sits in the middle of the cleared picture, with its colours in slot 10.
        EXPECT_EQ(palslot, kLoadedSlot);
        const std::vector<uint8_t> rows = thumbnailRows(c.n);
        const int x0 = (picwidth - 96) / 2, y0 = (picheight - 72) / 2;
        int differ = 0;
        // Counts the differing pixels and checks the sum once, so a misplaced thumbnail gives one
        // failure instead of thousands.
        for (int y = 0; y < 72; y++)
            for (int x = 0; x < 96; x++) differ += headlessPixel(x0 + x, y0 + y) != rows[y * 96 + x];
        EXPECT_EQ(differ, 0) << c.typed;
        EXPECT_EQ(headlessPixel(0, 0), kClearByte);
        EXPECT_EQ(headlessPixel(x0 - 1, y0), kClearByte);
        EXPECT_EQ(headlessPixel(picwidth - 1, picheight - 1), kClearByte);
        uint8_t bits[96 * 72];
        PalEntry colours[256];
        loadThumbnail(c.n, bits, colours);
        // Samples both ends, a neighbour and the middle of the 236 entries. Entry i is displayed
        // at palette position 10 + i, and the bitmap's own colour table is offset in the same way.
        for (int i : {0, 1, 117, 235}) {
            const PalEntry& shown = headless().palette[10 + i];
            EXPECT_EQ(shown.r, colours[10 + i].r) << i;
            EXPECT_EQ(shown.g, colours[10 + i].g) << i;
            EXPECT_EQ(palstore[kLoadedSlot][i].flags, kPalReserved);
        }
    }
}

TEST_F(DialogTest, UseExampleWithoutAFormulaNumber) {
    // A text of no formula keeps the number of the example shown last: none here.
    setText(fig.z, "");
    // Taken after the formula text was emptied, so the comparison covers every field of the
    // figure, with the version as the one allowed difference.
    Figure before = fig;
    const std::vector<uint8_t> pic(picbits, picbits + static_cast<size_t>(picwidth) * picheight);
    for (const char* typed : {"", "pP"}) {
        withDialog(kCmdFormula, [&](int dlg) {
            EXPECT_EQ(text(dlg, kIdExampleName), "");
            headlessType(dlg, kIdFormulaName, typed);
            headlessClick(dlg, kIdUseExample);
            EXPECT_FALSE(open(dlg));
        });
        Figure expected = before;
        expected.version = fig.version;  // storing the backup record stamps the version
        EXPECT_EQ(std::memcmp(&fig, &expected, sizeof fig), 0) << typed;
        EXPECT_TRUE(std::equal(pic.begin(), pic.end(), picbits)) << typed;
        // The slot of loaded palettes must not be selected either, as no thumbnail was shown.
        EXPECT_EQ(palslot, 0);
    }
    // With p4 shown, an emptied field still runs the example of p4.
    setText(fig.z, "p4; c^2/(c+z^2)");
    withDialog(kCmdFormula, [&](int dlg) {
        EXPECT_EQ(text(dlg, kIdExampleName), "tapestry.kv");
        headlessType(dlg, kIdFormulaName, "");
        headlessClick(dlg, kIdUseExample);
    });
    EXPECT_STREQ(fig.z, "p4; c^2/(c+z^2)");
    EXPECT_EQ(fig.multflag, 0);  // the preset's 3, then cleared
    EXPECT_EQ(fig.bioflag, 1);
}

TEST_F(DialogTest, ThumbnailsAreRle8PicturesOfTheExamples) {
    for (int n = 0; n < 10; n++) {
        char name[12];
        // The name takes 9 characters and the terminating zero, which fits the 12 bytes.
        thumbnailName(n, name);
        EXPECT_EQ(name, "P0" + std::to_string(n) + "BITMAP");
        size_t size = 0;
        const uint8_t* data = thumbnailData(n, size);
        ASSERT_NE(data, nullptr);
        BmpInfo info;
        ASSERT_EQ(bmpParse(data, size, info), 1) << n;
        EXPECT_EQ(info.width, 96);
        EXPECT_EQ(info.height, 72);
        EXPECT_EQ(info.bits, 8);
        EXPECT_EQ(info.compression, 1) << "RLE8";
        // A picture of a figure, not a blank: several colours.
        const std::vector<uint8_t> rows = thumbnailRows(n);
        // Marks the byte values already met. A pixel adds 1 to the count only the first time its
        // value occurs, so the total is the number of different colours.
        std::vector<bool> seen(256);
        int colours = 0;
        for (uint8_t b : rows) {
            colours += !seen[b];
            seen[b] = true;
        }
        EXPECT_GT(colours, 3) << n;
    }
    size_t size = 1;
    // There are ten examples, 0 to 9; a number just outside either end yields no data.
    EXPECT_EQ(thumbnailData(10, size), nullptr);
    EXPECT_EQ(thumbnailData(-1, size), nullptr);
}

// ---- Option dialogs ---------------------------------------------------------------------------

TEST_F(DialogTest, LevelAndPotentialQFactor) {
    // Opening with another colouring sets 200, also when cancelled.
    fig.colorflag = 0;
    // The old value 7 must not show up in the dialog. Opening itself writes 200 into the figure,
    // which is why it is still there after Cancel. Button 2 cancels these option dialogs and
    // button 1 accepts.
    fig.qfactor = 7;
    withDialog(kCmdLevel, [&](int dlg) {
        EXPECT_EQ(headless().dialogs[dlg].name, "LevelBox");
        EXPECT_EQ(text(dlg, kIdQFactor), "200");
        headlessClick(dlg, 2);
    });
    EXPECT_EQ(fig.qfactor, 200);
    EXPECT_EQ(fig.colorflag, 0);

    // Zero and negative numbers lie below the range, and text without digits reads as 0, so all
    // four are refused in the same way: one warning box, the focus back in the field, and the
    // dialog left open.
    for (const char* bad : {"0", "-5", "", "x"}) {
        const size_t boxes = headless().boxes.size();
        withDialog(kCmdLevel, [&](int dlg) {
            headlessType(dlg, kIdQFactor, bad);
            headlessClick(dlg, 1);
            EXPECT_TRUE(open(dlg));
            EXPECT_TRUE(headlessControl(dlg, kIdQFactor).focused);
            headlessClick(dlg, 2);
        });
        ASSERT_EQ(headless().boxes.size(), boxes + 1) << bad;
        EXPECT_EQ(headless().boxes.back().text, "Re-enter: 1-9999");
        EXPECT_EQ(headless().boxes.back().icon, kIconWarning);
    }

    // The other colouring flags are switched on so that accepting the dialog has something to
    // clear.
    fig.addflag = fig.multflag = fig.angleflag = 2;
    withDialog(kCmdLevel, [&](int dlg) {
        headlessType(dlg, kIdQFactor, "12345");  // four characters at most
        headlessClick(dlg, 1);
    });
    EXPECT_EQ(fig.qfactor, 1234);
    EXPECT_EQ(fig.colorflag, 1);
    EXPECT_EQ(fig.addflag + fig.multflag + fig.angleflag, 0);

    // Level colouring keeps its QFactor on opening; the potential then takes over.
    withDialog(kCmdContPotential, [&](int dlg) {
        EXPECT_EQ(headless().dialogs[dlg].name, "ContBox");
        EXPECT_EQ(text(dlg, kIdQFactor), "1234");
        headlessType(dlg, kIdQFactor, "50");
        headlessClick(dlg, 1);
    });
    EXPECT_EQ(fig.qfactor, 50);
    EXPECT_EQ(fig.colorflag, 3);
}

TEST_F(DialogTest, InversionRadiusCentreAndAutoCoords) {
    // With inversion off the dialog offers radius 1 and centre 0 and ignores the 5 and 3 left in
    // the figure.
    fig.invert = 0;
    fig.radius = 5;
    fig.Ox = 3;
    withDialog(kCmdInvert, [&](int dlg) {
        EXPECT_EQ(text(dlg, kIdRadius), "1.0000");
        EXPECT_EQ(text(dlg, kIdCx), "0.0000");
        EXPECT_EQ(headlessControl(dlg, kIdRadius).limit, 8);
        headlessType(dlg, kIdRadius, "0.5");
        headlessType(dlg, kIdCx, "0.25");
        headlessType(dlg, kIdCy, "-1");
        headlessClick(dlg, 1);
    });
    EXPECT_EQ(fig.invert, 1);
    EXPECT_EQ(fig.radius, 0.5);
    EXPECT_EQ(fig.Ox, 0.25);
    EXPECT_EQ(fig.Oy, -1.0);

    // A radius below 0.001 switches inversion off...
    withDialog(kCmdInvert, [&](int dlg) {
        EXPECT_EQ(text(dlg, kIdRadius), "0.5000");  // kept while inversion is on
        // 0.0005 is under the limit, so the radius is stored as 0 and not as typed.
        headlessType(dlg, kIdRadius, "0.0005");
        headlessClick(dlg, 1);
    });
    EXPECT_EQ(fig.radius, 0.0);
    EXPECT_EQ(fig.invert, 0);

    // ... unless Auto Coords lets the plot choose the centre; the fields are not read.
    fig.invert = 1;
    withDialog(kCmdInvert, [&](int dlg) {
        // The typed 9 is there to be ignored: the radius must still be the 0 from the previous
        // dialog, while inversion stays on.
        headlessType(dlg, kIdRadius, "9");
        headlessClick(dlg, kIdAutoCoords);
    });
    EXPECT_EQ(autocentre, 1);
    EXPECT_EQ(fig.invert, 1);
    EXPECT_EQ(fig.radius, 0.0);
}

TEST_F(DialogTest, DecompositionTesseralAndBiomorphClamps) {
    // One row per dialog run. `before` prepares the flags and `check` tests the outcome; both work
    // on the global figure, so the lambdas capture nothing. A row inherits whatever the rows above
    // it left in fields it does not set.
    struct Case {
        int command, field;
        const char* typed;
        std::function<void()> before, check;
    };
    // Out-of-range numbers are clamped, not refused. Angles: 1 becomes 0 and 300 becomes 256;
    // preflag goes from 0 to 2 and from 3 to 4 with an angle, and from 4 to 5 without one. Outline
    // colour: 9999 is cut to 999 by the field, then clamped to 253, and only -2 turns solidflag
    // off. Biomorph colour: -5 becomes -1 and off, 500 becomes 235; fastflag 1 is cleared but 4 is
    // kept.
    const Case cases[] = {
        {kCmdDecomposition, kIdAngles, "1", [] { fig.preflag = 0; }, [] { EXPECT_EQ(fig.decompangle, 0); EXPECT_EQ(fig.preflag, 0); }},
        {kCmdDecomposition, kIdAngles, "300", [] { fig.preflag = 0; }, [] { EXPECT_EQ(fig.decompangle, 256); EXPECT_EQ(fig.preflag, 2); }},
        {kCmdDecomposition, kIdAngles, "80", [] { fig.preflag = 3; }, [] { EXPECT_EQ(fig.decompangle, 80); EXPECT_EQ(fig.preflag, 4); }},
        {kCmdDecomposition, kIdAngles, "0", [] { fig.preflag = 4; }, [] { EXPECT_EQ(fig.preflag, 5); }},
        {kCmdTesseral, kIdOutlineColour, "-2", [] { fig.solidflag = 1; fig.continueflag = 1; },
         [] { EXPECT_EQ(fig.outlinecolor, -2); EXPECT_EQ(fig.solidflag, 0); EXPECT_EQ(fig.continueflag, 0); }},
        {kCmdTesseral, kIdOutlineColour, "9999", [] { fig.solidflag = 0; }, [] { EXPECT_EQ(fig.outlinecolor, 253); EXPECT_EQ(fig.solidflag, 2); }},
        {kCmdTesseral, kIdOutlineColour, "-1", [] {}, [] { EXPECT_EQ(fig.outlinecolor, -1); EXPECT_EQ(fig.solidflag, 2); }},
        {kCmdBiomorph, kIdBioColour, "-5", [] { fig.bioflag = 1; }, [] { EXPECT_EQ(fig.biomorph, -1); EXPECT_EQ(fig.bioflag, 0); }},
        {kCmdBiomorph, kIdBioColour, "500", [] { fig.bioflag = 0; fig.fastflag = 1; fig.defaultflag = 1; },
         [] { EXPECT_EQ(fig.biomorph, 235); EXPECT_EQ(fig.bioflag, 1); EXPECT_EQ(fig.fastflag, 0); EXPECT_EQ(fig.defaultflag, 0); }},
        {kCmdBiomorph, kIdBioColour, "12", [] { fig.fastflag = 4; }, [] { EXPECT_EQ(fig.biomorph, 12); EXPECT_EQ(fig.fastflag, 4); }},
    };
    for (const Case& c : cases) {
        c.before();
        withDialog(c.command, [&](int dlg) {
            EXPECT_EQ(headlessControl(dlg, c.field).limit, 3);
            headlessType(dlg, c.field, c.typed);
            headlessClick(dlg, 1);
            EXPECT_FALSE(open(dlg));
        });
        // Names the row in the failures of the check below, whose own messages show only the
        // field.
        SCOPED_TRACE(std::to_string(c.command) + " " + c.typed);
        c.check();
    }
}

TEST_F(DialogTest, BiomorphOpensWithTheLastColourAndCancelTurnsItOff) {
    fig.bioflag = 0;
    // Ignored while biomorph is off: the dialog offers the last palette entry, 235, and Cancel
    // stores -1.
    fig.biomorph = 17;
    withDialog(kCmdBiomorph, [&](int dlg) {
        EXPECT_EQ(text(dlg, kIdBioColour), "235");
        headlessClick(dlg, 2);
    });
    EXPECT_EQ(fig.biomorph, -1);
    EXPECT_EQ(fig.bioflag, 0);
    // With biomorph on, Cancel keeps its colour.
    fig.bioflag = 1;
    fig.biomorph = 17;
    withDialog(kCmdBiomorph, [&](int dlg) {
        EXPECT_EQ(text(dlg, kIdBioColour), "17");
        // Closing the window must act as Cancel does, so this covers that path as well as the kept
        // colour.
        sendMessage({dlg, kMsgDlgClose, 0, 0});
    });
    EXPECT_EQ(fig.biomorph, 17);
    EXPECT_EQ(fig.bioflag, 1);
}

TEST_F(DialogTest, HelpKeepsEachDialogOpen) {
    const struct {
        int command, context;
    } cases[] = {{kCmdParameters, 604}, {kCmdFormula, 693}, {kCmdLevel, 623}, {kCmdContPotential, 623}, {kCmdInvert, 622}, {kCmdDecomposition, 642}, {kCmdTesseral, 695}, {kCmdBiomorph, 637}};
    for (const auto& c : cases) {
        withDialog(c.command, [&](int dlg) {
            // Reset before each click, so a page number left by the previous dialog cannot pass
            // for this one's.
            headless().helpContext = -1;
            headlessClick(dlg, kIdHelp);
            EXPECT_EQ(headless().helpContext, c.context) << c.command;
            EXPECT_TRUE(open(dlg)) << c.command;
            // The two large dialogs and the option dialogs use different ids for Cancel. The right
            // one is needed here, because the script has to close the dialog it was given.
            headlessClick(dlg, c.command == kCmdParameters || c.command == kCmdFormula ? 312 : 2);
        });
    }
    // A page that cannot be shown is reported, and the dialog stays open.
    headless().helpMissing = true;
    withDialog(kCmdParameters, [&](int dlg) {
        // Removes earlier message boxes, so index 0 is the one about the help page.
        headless().boxes.clear();
        headlessClick(dlg, kIdHelp);
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].caption, loadString(kTextHelpCaption));
        EXPECT_TRUE(open(dlg));
        headlessClick(dlg, kIdCancelButton);
    });
    headless().helpMissing = false;
}

TEST_F(DialogTest, AboutShowsTheVersion) {
    withDialog(kCmdAbout, [&](int dlg) {
        const HeadlessDialog& d = headless().dialogs[dlg];
        EXPECT_EQ(d.name, "AboutBox");
        // The status window is hidden while the dialog is up and must be back once it has closed,
        // as checked after the script.
        EXPECT_FALSE(headless().statusShown);
        headlessClick(dlg, 1);
        EXPECT_FALSE(open(dlg));
    });
    EXPECT_TRUE(headless().statusShown);
    // The texts are read from the dialog template itself, so this part needs no open window.
    const DialogTemplate& t = AboutBox;
    std::vector<std::string> texts;
    for (int i = 0; i < t.count; i++) texts.push_back(t.controls[i].text);
    for (const char* s : {"Korvo", "Introductory Version (32-Bit)", "September 8, 1997"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), s), texts.end()) << s;
    EXPECT_STREQ(t.caption, "About Korvo");
}

// ---- Palette editor ---------------------------------------------------------------------------

class EditorTest : public DialogTest {
protected:
    // The palette editor is modeless: the command returns with the window still open, so these
    // tests need no script and work on dlg_ directly. The window is opened anew for each test.
    void SetUp() override {
        DialogTest::SetUp();
        command(kCmdPalette);
        dlg_ = paletteEditorWindow();
        ASSERT_NE(dlg_, 0);
    }
    void TearDown() override {
        // Some tests close the editor themselves, hence the check. It has to be closed while the
        // shell still exists, before the base class tears it down.
        if (paletteEditorWindow()) headlessClick(paletteEditorWindow(), kIdEditorOkay);
        DialogTest::TearDown();
    }
    // A click on a cell of the grid (the headless font makes half dialog units pixels).
    void clickCell(int cell) {
        int x, y;
        editorCellPos(cell, x, y);
        // The mouse position is packed with y in the upper 16 bits and x in the lower ones. The 5
        // added to each moves the point from the cell's corner to its inside, so a click on a
        // border is avoided.
        sendMessage({dlg_, kMsgMouseDown, kIdPaletteGrid, static_cast<long>(y + 5) << 16 | (x + 5)});
    }
    int cursor() { return headless().dialogs[dlg_].cursor; }
    int dlg_ = 0;
};

TEST_F(EditorTest, OpensOnceOnEntryZero) {
    EXPECT_EQ(headless().dialogs[dlg_].name, "PaletteBox");
    EXPECT_FALSE(headless().dialogs[dlg_].modal);
    EXPECT_EQ(editorsel, 0);
    EXPECT_EQ(text(dlg_, kIdRedValue), std::to_string(palstore[0][0].r));
    EXPECT_EQ(headlessControl(dlg_, kIdRedBar).max, 255);
    // One paint per palette entry at least, 236 in all.
    EXPECT_GE(headlessControl(dlg_, kIdPaletteGrid).paints, 236);
    command(kCmdPalette);
    EXPECT_EQ(paletteEditorWindow(), dlg_);
    // Counts the open editor windows after the second command. The local variable hides the
    // fixture's open(), so the loop reads the dialog's flag itself.
    int open = 0;
    for (auto& [id, d] : headless().dialogs) open += d.open && d.name == "PaletteBox";
    EXPECT_EQ(open, 1);
}

TEST_F(EditorTest, CopyModeWithItsCursorAndBeeps) {
    // The order matters: Copy takes the colour of the entry selected when the button is pressed,
    // and the next click names the target. Here the colour of 5 goes to 40, and the target becomes
    // the selected entry.
    clickCell(5);
    EXPECT_EQ(editorsel, 5);
    headlessClick(dlg_, kIdCopy);
    EXPECT_EQ(cursor(), kCursorCopy);
    const int beeps = headless().beeps;
    headlessClick(dlg_, kIdSpread);  // Spread during Copy only beeps
    EXPECT_EQ(headless().beeps, beeps + 1);
    EXPECT_EQ(cursor(), kCursorCopy);
    clickCell(40);
    EXPECT_EQ(cursor(), kCursorArrow);
    EXPECT_EQ(editorsel, 40);
    EXPECT_EQ(palstore[0][40].r, palstore[0][5].r);
    EXPECT_EQ(palstore[0][40].g, palstore[0][5].g);
    EXPECT_EQ(palstore[0][40].b, palstore[0][5].b);
    EXPECT_EQ(text(dlg_, kIdGreenValue), std::to_string(palstore[0][5].g));
    // Cancel ends a mode and leaves the editor open.
    headlessClick(dlg_, kIdSpread);
    EXPECT_EQ(cursor(), kCursorTo);
    headlessClick(dlg_, kIdEditorCancel);
    EXPECT_EQ(cursor(), kCursorArrow);
    EXPECT_EQ(editormode, kEditNone);
    EXPECT_TRUE(open(dlg_));
}

TEST_F(EditorTest, BarsChangeTheSelectedEntry) {
    clickCell(100);  // (128, 128, 64)
    // A line is 1 and a page is 4, as in Parameters: red 128, 129, 125 and blue 64, 68. Unlike
    // there, releasing the thumb does set the value, so green becomes 7. 400 is clamped to 255,
    // the largest colour component.
    const struct {
        int bar, code, pos, want;
    } steps[] = {
        {kIdRedBar, kScrollLineDown, 0, 129}, {kIdRedBar, kScrollPageUp, 0, 125},   {kIdGreenBar, kScrollThumbPosition, 7, 7},
        {kIdGreenBar, kScrollThumbTrack, 99, 99}, {kIdBlueBar, kScrollPageDown, 0, 68}, {kIdBlueBar, kScrollThumbPosition, 400, 255},
    };
    for (const auto& s : steps) {
        const int swatchPaints = headlessControl(dlg_, kIdSwatch).paints;
        scroll(dlg_, s.bar, s.code, s.pos);
        EXPECT_GT(headlessControl(dlg_, kIdSwatch).paints, swatchPaints) << "the swatch follows";
        const PalEntry& e = palstore[0][100];
        EXPECT_EQ(s.bar == kIdRedBar ? e.r : s.bar == kIdGreenBar ? e.g : e.b, s.want) << s.bar << " " << s.code;
        EXPECT_EQ(headlessControl(dlg_, s.bar).pos, s.want);
        // Relies on the resource ids: each value field has the id of its bar plus 8.
        EXPECT_EQ(text(dlg_, s.bar + 8), std::to_string(s.want));
    }
    // The picture shows it at once.
    EXPECT_EQ(headless().palette[110].r, 125);
    EXPECT_EQ(headless().palette[110].b, 255);
}

TEST_F(EditorTest, OkayAndCloseCommitDistinctEntries) {
    clickCell(7);
    scroll(dlg_, kIdRedBar, kScrollThumbPosition, 0);
    scroll(dlg_, kIdGreenBar, kScrollThumbPosition, 0);
    scroll(dlg_, kIdBlueBar, kScrollThumbPosition, 0);  // entry 7 black, like entry 0
    sendMessage({dlg_, kMsgDlgClose, 0, 0});
    EXPECT_EQ(paletteEditorWindow(), 0);
    // Committing must tell equal entries apart. The first check asks for a difference, the second
    // that entry 7 itself has moved off black, so changing only entry 0 would not pass.
    const PalEntry a = palstore[0][0], b = palstore[0][7];
    EXPECT_FALSE(a.r == b.r && a.g == b.g && a.b == b.b);
    EXPECT_FALSE(b.r == 0 && b.g == 0 && b.b == 0);
}

TEST_F(EditorTest, ResetAndReverse) {
    // Copied before Reverse, so the expected colours do not depend on what the command does to the
    // table.
    const PalEntry first = palstore[0][0], last = palstore[0][235];
    fig.startcolor = 300;
    headlessClick(dlg_, kIdReverse);
    EXPECT_EQ(fig.startcolor, 0);
    EXPECT_EQ(fig.endcolor, palcolors - 1);
    // Positions 10 and 245 are the display places of entries 0 and 235, so first and last must
    // have changed places.
    EXPECT_EQ(headless().palette[10].r, last.r);
    EXPECT_EQ(headless().palette[10].g, last.g);
    EXPECT_EQ(headless().palette[245].b, first.b);
    clickCell(3);
    scroll(dlg_, kIdRedBar, kScrollThumbPosition, 1);
    // Reset goes back on three levels: the selection returns to 0, the display shows the stored
    // colours again, and the stored palette equals the copy kept in editorreset.
    headlessClick(dlg_, kIdEditorReset);
    EXPECT_EQ(editorsel, 0);
    EXPECT_EQ(headless().palette[13].r, palstore[0][3].r);
    EXPECT_EQ(std::memcmp(palstore[0], editorreset, sizeof editorreset), 0);
}

TEST_F(EditorTest, FollowsASlotSwitchOnMouseMovement) {
    // A recognisable colour in the slot that F5 selects, so the editor's contents can be told from
    // those of slot 0.
    palstore[4][0] = {1, 2, 3, kPalReserved};
    postMessage({kMainWindow, kMsgKeyDown, kKeyF5, 0});
    headlessDrain();
    ASSERT_EQ(palslot, 4);
    // -1 marks the editor's copy as out of date. The key alone does not reload it; the next mouse
    // move over the editor does.
    EXPECT_EQ(editorslot, -1);
    sendMessage({dlg_, kMsgMouseMove, 0, 0});
    EXPECT_EQ(editorslot, palslot);
    EXPECT_EQ(std::memcmp(editorpal, palstore[palslot], sizeof(PalEntry) * 236), 0);
    EXPECT_EQ(editorpal[0].b, 3);
    EXPECT_EQ(text(dlg_, kIdRedValue), "1");
}

TEST_F(EditorTest, AClickOnThePicturePicksItsEntry) {
    // Find pixels showing two different entries; give the second the first one's colour.
    int x1 = -1, y1 = 0, x2 = -1, y2 = 0;
    // Looks at every seventh pixel in both directions until two different values are found. Values
    // below 20 or above 245 are skipped, so taking off the 10 reserved colours always leaves an
    // entry from 10 to 235.
    for (int y = 0; y < picheight && x2 < 0; y += 7)
        for (int x = 0; x < picwidth && x2 < 0; x += 7) {
            const int b = headlessPixel(x, y);
            if (b < 20 || b > 245) continue;
            if (x1 < 0) x1 = x, y1 = y;
            else if (b != headlessPixel(x1, y1)) x2 = x, y2 = y;
        }
    ASSERT_GE(x2, 0);
    const int e1 = headlessPixel(x1, y1) - 10, e2 = headlessPixel(x2, y2) - 10;
    clickCell(e1);
    headlessClick(dlg_, kIdCopy);
    // In copy mode a click on the picture names the target just as a click on the grid does. The
    // message is only queued, so the queue has to be drained before the result can be checked.
    postMessage({kMainWindow, kMsgMouseDown, x2, y2});
    headlessDrain();
    EXPECT_EQ(editorsel, e2);
    EXPECT_EQ(palstore[0][e2].r, palstore[0][e1].r);
    EXPECT_EQ(palstore[0][e2].b, palstore[0][e1].b);
    // Now both show the same colour; each pixel still picks its own entry.
    postMessage({kMainWindow, kMsgMouseDown, x1, y1});
    headlessDrain();
    EXPECT_EQ(editorsel, e1);
    postMessage({kMainWindow, kMsgMouseDown, x2, y2});
    headlessDrain();
    EXPECT_EQ(editorsel, e2);
    // A pixel of a reserved display colour picks nothing.
    picbits[static_cast<size_t>(picheight - 1) * picwidth] = 3;
    postMessage({kMainWindow, kMsgMouseDown, 0, 0});
    headlessDrain();
    EXPECT_EQ(editorsel, e2);
}

TEST_F(EditorTest, WithoutTheEditorAClickDoesNothing) {
    headlessClick(dlg_, kIdEditorOkay);
    ASSERT_EQ(paletteEditorWindow(), 0);
    const PalEntry before = palstore[0][0];
    postMessage({kMainWindow, kMsgMouseDown, 5, 5});
    headlessDrain();
    EXPECT_EQ(std::memcmp(&before, &palstore[0][0], sizeof before), 0);
    // The pick function is also called directly and must report 0 when no editor is open.
    EXPECT_EQ(paletteEditorPick(5, 5), 0);
}

}  // namespace

namespace {
// A deep figure's corners round to the same 15 decimals; left as shown they keep the region,
// typed over they replace it.
TEST_F(DialogTest, ParametersKeepADeepRegionUnlessItsCornersAreTyped) {
    DeepRegion r;
    // The region is 1e-300 wide, so opposite corners print alike. Were the fields read back, the
    // corners would be equal and Okay would be refused with the message for an empty range.
    ASSERT_TRUE(deepCentredRegion("-0.7436438870371587", "0.1318259042053119", "1e-300", fig.rsteps, fig.isteps, r));
    deepSetFigureRegion(fig, r);
    fig.iterations = 200;
    const DeepRegion* before = deepRegionOf(fig);
    ASSERT_NE(before, nullptr);
    withDialog(kCmdParameters, [&](int dlg) {
        headlessClick(dlg, kIdOkay);
        EXPECT_FALSE(open(dlg)) << text(dlg, kIdMessageLine);
    });
    // Compares pointers: the figure must still have the very same region object, not one rebuilt
    // with similar values.
    EXPECT_EQ(deepRegionOf(fig), before);
    withDialog(kCmdParameters, [&](int dlg) {
        // The first element is spelled as std::pair so that the type of the list can be deduced;
        // the plain braces after it then convert to the same type.
        for (auto [id, t] : {std::pair{kIdTopLeftRe, "-0.75"}, {kIdTopLeftIm, "0.2"}, {kIdTopRightRe, "-0.7"}, {kIdTopRightIm, "0.2"},
                             {kIdBottomRightRe, "-0.7"}, {kIdBottomRightIm, "0.1"}})
            headlessType(dlg, id, t);
        headlessClick(dlg, kIdOkay);
        EXPECT_FALSE(open(dlg));
    });
    // Without a deep region the plain corners in the figure count again, and they hold the typed
    // numbers.
    EXPECT_EQ(deepRegionOf(fig), nullptr);
    EXPECT_EQ(fig.rmin, -0.75);
}
}  // namespace

// The view history of each window (Ctrl+Z, Ctrl+Shift+Z) and the depth the status line shows,
// driven through the headless backend.
#include <algorithm>
#include <vector>

#include "../deep/views.h"
#include "deep/deep.h"
#include "fixture.h"
#include "shell/internal.h"
#include "shell/state.h"
#include "shell/zoom.h"

namespace {

struct View {
    double rmin, imax, rtl, itl, rmax, imin;
    const DeepRegion* deep;
    int iterations;
};
View view() { return {fig.rmin, fig.imax, fig.rtl, fig.itl, fig.rmax, fig.imin, deepRegionOf(fig), fig.iterations}; }
bool same(const View& a, const View& b) {
    const bool deep = a.deep == b.deep || (a.deep && b.deep && *a.deep == *b.deep);
    return deep && a.rmin == b.rmin && a.imax == b.imax && a.rtl == b.rtl && a.itl == b.itl && a.rmax == b.rmax &&
           a.imin == b.imin && a.iterations == b.iterations;
}

class ViewsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        start();
        command(kCmdSize640);
        small();
        shellstate.histories.clear();
    }
    // A small figure area keeps the many plots short.
    static void small() {
        fig.rsteps = 64;
        fig.isteps = 48;
        fig.iterations = 60;
    }
    static void wheel(int notches, int modifiers = 0) {
        int x0, x1, y0, y1;
        ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);
        postMessage(wheelMessage(kMainWindow, x0 + 20, y0 + 15, notches, modifiers));
        headlessDrain();
    }
    static void back(int times = 1) { keys(kModCtrl, times); }
    static void forward(int times = 1) { keys(kModCtrl | kModShift, times); }
    static void keys(int modifiers, int times) {
        for (int i = 0; i < times; i++) postMessage({kMainWindow, kMsgKeyDown, 'Z', modifiers});
        headlessDrain();
    }
    static void mark() { std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{7}); }
    static bool plotted() {
        int x0, x1, y0, y1;
        figureRegion(x0, x1, y0, y1);
        return headlessPixel(x0 + 3, y0 + 3) != 7;
    }
};

// A dive past the reach of doubles and back: each step plots the view it goes to, with its
// deep region; a new view after steps back drops those ahead; Undo keeps its one step.
TEST_F(ViewsTest, StepsBackAndForwardThroughADive) {
    plotSequence(kPlotNew);
    std::vector<View> views = {view()};
    for (int i = 0; i < 24; i++) {
        wheel(1, kModShift);   // 8x: 2^72 in all
        views.push_back(view());
    }
    ASSERT_NE(views.back().deep, nullptr);

    struct Step {
        const char* what;
        int backs, forwards;
        size_t at;
    } steps[] = {{"ten back", 10, 0, 14}, {"three forward", 0, 3, 17}, {"to the first", 20, 0, 0},
                 {"to the last", 0, 30, 24}};
    size_t at = views.size() - 1;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int beeps = headless().beeps;
        const size_t moves = s.backs ? std::min<size_t>(s.backs, at) : std::min<size_t>(s.forwards, 24 - at);
        mark();
        back(s.backs);
        forward(s.forwards);
        at = s.at;
        EXPECT_TRUE(same(view(), views[at]));
        EXPECT_TRUE(plotted());
        EXPECT_EQ(headless().beeps - beeps, (s.backs + s.forwards) - static_cast<int>(moves)) << "a beep past an end";
    }

    // Back five, then a new view: the five ahead are gone.
    back(5);
    ASSERT_TRUE(same(view(), views[19]));
    const View before = view();
    wheel(-1);
    const View out = view();
    int beeps = headless().beeps;
    forward();
    EXPECT_EQ(headless().beeps, beeps + 1);
    EXPECT_TRUE(same(view(), out));
    back();
    EXPECT_TRUE(same(view(), before));
    // Undo goes back over the last step only, and again toggles.
    command(kCmdUndo);
    EXPECT_TRUE(same(view(), out));
}

// The same view plotted again (New Plot, Continue) is one view; the history keeps 100.
TEST_F(ViewsTest, RepeatsCountOnceAndTheOldestGoBeyondAHundred) {
    plotSequence(kPlotNew);
    const View first = view();
    plotSequence(kPlotNew);
    plotSequence(kPlotContinue);
    wheel(1);
    back();
    EXPECT_TRUE(same(view(), first));
    int beeps = headless().beeps;
    back();
    EXPECT_EQ(headless().beeps, beeps + 1) << "New Plot and Continue added views";

    std::vector<View> views;
    for (int i = 0; i < 105; i++) {
        fig.iterations = 100 + i;
        plotSequence(kPlotNew);
        views.push_back(view());
    }
    back(99);
    EXPECT_TRUE(same(view(), views[5]));
    beeps = headless().beeps;
    back();
    EXPECT_EQ(headless().beeps, beeps + 1);
}

// Ctrl+Z while a plot runs stops it; the step follows.
TEST_F(ViewsTest, AStepDuringAPlotStopsItAndFollows) {
    plotSequence(kPlotNew);
    const View first = view();
    wheel(1);
    postMessage({kMainWindow, kMsgCommand, kCmdNewPlot, 0});
    postMessage({kMainWindow, kMsgKeyDown, 'Z', kModCtrl});
    headlessDrain();
    EXPECT_TRUE(same(view(), first));
    EXPECT_EQ(fig.continueflag, 0) << "the step's plot ran to its end";
    EXPECT_TRUE(shellstate.deferred.empty());
}

// Each drawing window has its own views; a window closed takes them along, a new one starts
// without any. A figure file opened is a view of its window.
TEST_F(ViewsTest, EachWindowKeepsItsOwnViews) {
    plotSequence(kPlotNew);
    wheel(1);
    const View second = view();
    const std::string kv = dir_ + "/second.kv";
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    wheel(1);

    command(kCmdNewWindow);
    setStartupFigure();  // a new window's figures have no formula to plot
    small();
    int beeps = headless().beeps;
    back();
    EXPECT_EQ(headless().beeps, beeps + 1) << "a new window has no views";
    plotSequence(kPlotNew);
    const View other = view();
    wheel(1);

    command(kCmdWindow1);  // back to the first window: its own views
    back();
    EXPECT_TRUE(same(view(), second));
    command(kCmdWindow1 + 1);
    back();
    EXPECT_TRUE(same(view(), other));

    // Closing the second window drops its views; a window opened next starts afresh even
    // where it reuses the closed one's memory.
    command(kCmdCloseWindow);
    ASSERT_EQ(numwindows, 1);
    EXPECT_EQ(shellstate.histories.size(), 1u);
    command(kCmdNewWindow);
    beeps = headless().beeps;
    back();
    EXPECT_EQ(headless().beeps, beeps + 1);

    // The opened file is the view Ctrl+Z leaves.
    headless().fileAnswers.push_back(kv);
    command(kCmdLoad);
    ASSERT_TRUE(same(view(), second));
    small();
    wheel(1);
    back();
    EXPECT_TRUE(same(view(), second));
}

// ---- The depth on the status line -----------------------------------------------------------

// The magnification shows whenever the view is deep: after a plot, right after a figure file
// opens (command line, Load), for a view of double corners as fine as a deep one; not for
// the start-up view.
TEST_F(ViewsTest, StatusLineShowsTheDepthOfEveryDeepView) {
    EXPECT_EQ(headless().status.rfind("x ", 0), std::string::npos) << headless().status;

    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion(kSpiral60Re, kSpiral60Im, "4e-60", fig.rsteps, fig.isteps, r));
    deepSetFigureRegion(fig, r);
    const std::string kv = dir_ + "/deep.kv";
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    setStartupFigure();
    showStatusText(kHotKeyText);
    ASSERT_EQ(headless().status.rfind("x ", 0), std::string::npos);

    // What the last plot left out is not said of the file opened.
    deepnote = kDeepNoInversion;
    headless().fileAnswers.push_back(kv);
    command(kCmdLoad);
    EXPECT_EQ(headless().status.rfind("x 1.0e60", 0), 0u) << headless().status;
    EXPECT_EQ(headless().status.find("left out"), std::string::npos) << headless().status;

    // A fresh start on the file.
    destroyMainWindow();
    headlessDrain();
    headlessReset();
    resetShellState();
    resetFileState();
    resetSurfaceState();
    resetPaletteState();
    resetFigureState();
    start(kv.c_str());
    EXPECT_EQ(headless().status.rfind("x 1.0e60", 0), 0u) << headless().status;

    // Corners 4e-12 wide in doubles alone.
    setStartupFigure();
    const double c = -0.75, h = 2e-12;
    fig.rmin = c - h, fig.rtl = fig.rmax = c + h;
    fig.imax = fig.itl = 0.1 + 0.75 * h, fig.imin = 0.1 - 0.75 * h;
    showStatusText(kHotKeyText);
    EXPECT_EQ(headless().status.rfind("x 1.0e12", 0), 0u) << headless().status;
}

}  // namespace

// The zoom box, the point picks and the new regions they give, driven through the headless
// backend: mouse, key and timer messages are queued before the box runs its own loop.
// Built with KORVO_PROGRAM this file is instead the zoom in the real program under a private
// X server, compared with the same zoom on the headless backend.
#include <cmath>
#include <vector>

#include <mpfr.h>

#include <algorithm>
#include <set>

#include "../deep/views.h"
#include "deep/deep.h"
#include "fixture.h"
#include "shell/state.h"
#include "shell/zoom.h"

namespace {
// Picture position of a point (decimal texts) in the figure area of a region that is not
// turned, through the region's grid.
void pixelOf(const DeepRegion& r, const char* re, const char* im, int x0, int x1, int y0, int y1, double& px,
             double& py) {
    // The two numbers agree in all but their last digits at great depth, so the subtraction needs
    // many bits: 4000 bits hold about 1200 decimal digits, far more than a region of 1e-330 asks
    // for. Doubles would give a difference of zero here.
    mpfr_t a, b;
    // The list of variables is variadic and ends at a null of type mpfr_ptr, so the cast is needed
    // to pass a pointer of the right type. The same holds for mpfr_clears below.
    mpfr_inits2(4000, a, b, static_cast<mpfr_ptr>(nullptr));
    // Gives text minus centre. Both calls share a and b, which works because each result is turned
    // into an Fe before the next call overwrites them.
    auto part = [&](const char* text, const std::string& centre) {
        mpfr_set_str(a, text, 10, MPFR_RNDN);
        mpfr_set_str(b, centre.c_str(), 10, MPFR_RNDN);
        mpfr_sub(a, a, b, MPFR_RNDN);
        long e;
        // The mantissa and the binary exponent come out separately, so a difference of 1e-330
        // survives although it would underflow to zero as a plain double.
        double m = mpfr_get_d_2exp(&e, a, MPFR_RNDN);
        return feNorm(m, e);
    };
    Fe ox = part(re, r.re), oy = part(im, r.im);
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    // Distances stay in Fe up to this division. The quotient of two equally tiny distances has an
    // ordinary size, so it is the first value that can become a double.
    auto ratio = [](Fe n, Fe d) { return feToDouble(feDiv(n, d)); };
    auto fe = [](const DeepPart& p) { return Fe{p.m, p.e}; };
    // Across: from rmin to rtl over x0..x1; down: from imax to imin over y0..y1.
    px = x0 + (x1 - x0) * ratio(feAdd(ox, feNeg(fe(r.off[kDeepRmin]))), feAdd(fe(r.off[kDeepRtl]), feNeg(fe(r.off[kDeepRmin]))));
    // Rows count downwards while the imaginary part grows upwards, so the distance is taken from
    // the top edge. With imax at +h and imin at -h around the centre, the centre itself gives h /
    // 2h = 0.5, halfway between y0 and y1.
    py = y0 + (y1 - y0) * ratio(feAdd(fe(r.off[kDeepImax]), feNeg(oy)), feAdd(fe(r.off[kDeepImax]), feNeg(fe(r.off[kDeepImin]))));
}

// Marks each pixel value that occurs in a table of 256 and counts the marks. A picture coarsened
// into blocks would have few values, so the deep zoom test uses the count as its measure of
// detail.
size_t distinctValues() {
    std::vector<int> seen(256);
    for (size_t i = 0; i < static_cast<size_t>(picwidth) * picheight; i++) seen[picbits[i]] = 1;
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), 1));
}

}  // namespace

#ifndef KORVO_PROGRAM
namespace {

// A window of the test: each message to it records what the shell shows at that moment,
// so a probe queued between box messages shows the box as the user sees it.
constexpr int kProbeWindow = 77;

// The shell's state at one moment, held as copies because the box removes its outline and timer
// before zoomBox returns. The fields are filled by position in probeProc, so their order must
// match the list there.
struct Snapshot {
    std::vector<OutlineLine> outline;
    bool attached, statusShown, timer;
    int scrollfrozen, scrollMax, zooming, selecting, cursor;
};
std::vector<Snapshot> snapshots;

// Timers are looked up by one number with the window in the upper bits and the timer in the low
// 16, which is why the key is put together by a shift.
long probeProc(const Message&) {
    const HeadlessState& h = headless();
    snapshots.push_back({h.outline, h.attached, h.statusShown,
                         h.timers.count(static_cast<long>(kMainWindow) << 16 | kZoomTimer) > 0, scrollfrozen,
                         h.scrollMax[kScrollH], zooming, selecting, h.cursor});
    return 0;
}

// Only queues the message; nothing happens until zoomBox, a command or headlessDrain takes it out.
// The two numbers are x and y for the mouse, the key for a key press and the timer for a tick.
void post(int kind, long a = 0, long b = 0) { postMessage({kMainWindow, kind, a, b}); }
// Goes to the probe window instead of the main one. It still counts as a message that is not a
// mouse move, so a probe placed first ends the skipping of leading moves.
void probe() { postMessage({kProbeWindow, kMsgUser, 0, 0}); }
void move(int x, int y, int times = 1) {
    for (int i = 0; i < times; ++i) post(kMsgMouseMove, x, y);
}
void key(int k, int times = 1) {
    for (int i = 0; i < times; ++i) post(kMsgKeyDown, k);
}
// Stands in for time passing: each queued message is one timer step, so a test can hold a button
// for 1000 steps without waiting.
void ticks(int n) {
    for (int i = 0; i < n; ++i) post(kMsgTimer, kZoomTimer);
}
// The mouse moves a menu choice leaves behind, which the aspect box skips.
void staleMoves() { move(1, 1, 4); }

// Three corners in the order top-left (rmin, imax), top-right (rtl, itl), bottom-right (rmax,
// imin). The fourth follows from them, so turned and slanted regions fit as well. The brace lists
// in the tests rely on this order.
struct Corners {
    double rmin, imax, rtl, itl, rmax, imin;
};
Corners corners() { return {fig.rmin, fig.imax, fig.rtl, fig.itl, fig.rmax, fig.imin}; }
void setCorners(const Corners& c) {
    fig.rmin = c.rmin;
    fig.imax = c.imax;
    fig.rtl = c.rtl;
    fig.itl = c.itl;
    fig.rmax = c.rmax;
    fig.imin = c.imin;
}
// EXPECT_DOUBLE_EQ allows a few units in the last place, so values that come from divisions can be
// compared without a tolerance of their own. The trace text names the case when a corner differs.
void expectCorners(const Corners& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_DOUBLE_EQ(fig.rmin, want.rmin);
    EXPECT_DOUBLE_EQ(fig.imax, want.imax);
    EXPECT_DOUBLE_EQ(fig.rtl, want.rtl);
    EXPECT_DOUBLE_EQ(fig.itl, want.itl);
    EXPECT_DOUBLE_EQ(fig.rmax, want.rmax);
    EXPECT_DOUBLE_EQ(fig.imin, want.imin);
}
bool sameRect(const BoxRect& a, const BoxRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Returns a copy of the pixels, so a later plot can be compared with the picture as it was.
std::vector<uint8_t> picture() { return {picbits, picbits + static_cast<size_t>(picwidth) * picheight}; }

class ZoomTest : public ShellTest {
protected:
    // The figure's size is set after start() so that these values are the ones in force. The
    // snapshots are a global list and must be emptied here, or a test would count those of the
    // test before it.
    void SetUp() override {
        ShellTest::SetUp();
        start();
        windowSetProc(kProbeWindow, probeProc);
        snapshots.clear();
        // An 800 x 600 figure area in the middle of the 1024 x 768 picture: x 112..911, y 84..683.
        fig.rsteps = 800;
        fig.isteps = 600;
        fig.sector = 0;
        boxangle = 0;
    }
    void TearDown() override {
        windowSetProc(kProbeWindow, nullptr);
        ShellTest::TearDown();
    }
    // A figure area whose pixel span is 800 x 600 wide: x 111..911, y 83..683.
    static void evenSpan() {
        // From the first to the last pixel there are now exactly 800 by 600 steps. A region 4 wide
        // and 3 high then has 0.005 per pixel, and halves of the area fall on whole pixels.
        fig.rsteps = 801;
        fig.isteps = 601;
    }
    // Sent straight to the window, not queued. The handler runs its own loop over the messages
    // queued before this call, and by the time this returns the box or the pick is over.
    static void charKey(int c) { sendMessage({kMainWindow, kMsgChar, c, 0}); }
};

// ---- The aspect box ----------------------------------------------------------------------------

// The box has the shape of the figure area's pixel span (799 x 599 for 800 x 600), so the
// region it gives has the shape of the present one.
TEST_F(ZoomTest, AspectBoxStartsAtAQuarterOfThePlotWidth) {
    struct Case {
        int aspect, rsteps, isteps;
        BoxRect rect;  // around (400, 300): hw = rsteps / 4, hh = hw * the span's shape
    } cases[] = {
        {1, 800, 600, {200, 150, 600, 449}},  // hh 149.94
        {2, 600, 600, {250, 150, 550, 450}},  // a square area: hh = hw = 150
        {2, 800, 600, {200, 150, 600, 449}},  // 1:1 over a 4:3 area keeps the 4:3 region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aspect << " " << c.rsteps << "x" << c.isteps);
        aspect = c.aspect;
        fig.rsteps = c.rsteps;
        fig.isteps = c.isteps;
        snapshots.clear();
        staleMoves();
        move(400, 300);
        probe();
        key(kKeyEnter);
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_TRUE(sameRect(zoomrect, c.rect));
        EXPECT_DOUBLE_EQ(zoomarea.right - zoomarea.left, c.rsteps / 2.0);
        EXPECT_DOUBLE_EQ((zoomarea.bottom - zoomarea.top) / (zoomarea.right - zoomarea.left),
                         (c.isteps - 1.0) / (c.rsteps - 1));
        ASSERT_EQ(snapshots.size(), 1u);
        const std::vector<OutlineLine>& o = snapshots[0].outline;
        ASSERT_EQ(o.size(), 4u);
        EXPECT_EQ(o[0].x0, c.rect.left);
        EXPECT_EQ(o[0].y0, c.rect.top);
        EXPECT_EQ(o[1].x0, c.rect.right);
        EXPECT_EQ(o[2].y0, c.rect.bottom);
        EXPECT_EQ(o[3].x1, c.rect.left);  // closed
        EXPECT_EQ(o[3].y1, c.rect.top);
        EXPECT_TRUE(snapshots[0].timer);
        EXPECT_TRUE(headless().outline.empty());
        EXPECT_TRUE(headless().timers.empty());
    }
}

TEST_F(ZoomTest, OnlyLeadingMouseMovesAreSkipped) {
    // Without a move the box stays over the middle of the figure area (511, 383).
    const BoxRect middle = {311, 233, 711, 532}, atMouse = {-100, -49, 300, 249};
    struct Case {
        const char* what;
        void (*queue)();
        BoxRect rect;
    } cases[] = {
        {"four moves", [] { move(100, 100, 4); }, middle},
        {"five moves", [] { move(100, 100, 5); }, atMouse},
        {"a timer first", [] { ticks(1); move(100, 100); }, atMouse},
        {"another window first", [] { probe(); move(100, 100); }, atMouse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.queue();
        key(kKeyEnter);
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_TRUE(sameRect(zoomrect, c.rect));
    }
}

// Held buttons change the half width by a pixel, the wheel halves or doubles it (8x with
// Shift); the half height follows, so the shape stays that of the 799 x 599 span down to the
// smallest box (a half height of a pixel or more).
TEST_F(ZoomTest, HeldButtonsAndTheWheelShrinkAndGrowTheBox) {
    struct Case {
        const char* what;
        void (*queue)();
        BoxRect rect;
        double hw;
    } cases[] = {
        {"shrink to the end", [] { post(kMsgMouseDown, 400, 300); ticks(1000); }, {398, 298, 402, 301}, 2},
        {"grow by ten", [] { post(kMsgRightDown, 400, 300); ticks(10); }, {190, 142, 610, 457}, 210},
        {"moves resize too", [] { post(kMsgRightDown, 400, 300); move(400, 300, 3); }, {197, 147, 603, 452}, 203},
        {"released", [] { post(kMsgRightDown, 400, 300); ticks(2); post(kMsgRightUp, 400, 300); ticks(5); },
         {198, 148, 602, 451}, 202},
        {"wheel halves", [] { move(400, 300); postMessage(wheelMessage(kMainWindow, 400, 300, 1, 0)); },
         {300, 225, 500, 374}, 100},
        {"wheel with Shift", [] { move(400, 300); postMessage(wheelMessage(kMainWindow, 0, 0, -1, kModShift)); },
         {-1200, -899, 2000, 1499}, 1600},
        {"wheel to the smallest", [] { move(400, 300); postMessage(wheelMessage(kMainWindow, 9, 9, 30, 0)); },
         {398, 299, 401, 301}, 799.0 / 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        staleMoves();
        c.queue();
        key(kKeyEnter);
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_TRUE(sameRect(zoomrect, c.rect))
            << zoomrect.left << " " << zoomrect.top << " " << zoomrect.right << " " << zoomrect.bottom;
        EXPECT_NEAR(zoomarea.right - zoomarea.left, 2 * c.hw, 1e-9);
        EXPECT_NEAR((zoomarea.bottom - zoomarea.top) / (zoomarea.right - zoomarea.left), 599.0 / 799, 1e-12);
    }
}

TEST_F(ZoomTest, ArrowsTurnTheBoxWithWrapAround) {
    // The angle stays between -359 and 359 and keeps its sign: one step left is -1, not 359, and a
    // full turn either way is 0. The third case also shows that a box starts at zero: continuing
    // from the -1 of the case before, 360 steps would not end at 0.
    struct Case {
        int rights, lefts, angle;
    } cases[] = {{360, 0, 0}, {0, 1, -1}, {0, 360, 0}, {359, 0, 359}, {0, 359, -359}, {3, 5, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rights << " right, " << c.lefts << " left");
        // A value that no case expects, so the check below fails unless zoomBox itself writes the
        // rotation, also when the angle is 0.
        fig.rotation = 99;
        key(kKeyRight, c.rights);
        key(kKeyLeft, c.lefts);
        key(kKeyEnter);
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_EQ(boxangle, c.angle);
        EXPECT_EQ(fig.rotation, c.angle);
    }
}

TEST_F(ZoomTest, TurnedOutlineTurnsClockwiseAboutTheCentre) {
    staleMoves();
    move(400, 300);
    key(kKeyRight, 90);
    probe();
    key(kKeySpace);
    ASSERT_EQ(zoomBox(), 1);
    ASSERT_EQ(snapshots.size(), 1u);
    const std::vector<OutlineLine>& o = snapshots[0].outline;
    ASSERT_EQ(o.size(), 4u);
    // The top-left corner (200, 150.06) turns a quarter to the top-right: (549.94, 100).
    EXPECT_NEAR(o[0].x0, 550, 1);
    EXPECT_NEAR(o[0].y0, 100, 1);
    int minx = o[0].x0, maxx = o[0].x0, miny = o[0].y0, maxy = o[0].y0;
    for (const OutlineLine& l : o) {
        minx = std::min(minx, l.x0), maxx = std::max(maxx, l.x0);
        miny = std::min(miny, l.y0), maxy = std::max(maxy, l.y0);
    }
    EXPECT_NEAR(maxx - minx, 300, 2);
    EXPECT_NEAR(maxy - miny, 400, 2);
    // The accepted rectangle itself stays upright; the turn goes to the figure.
    EXPECT_TRUE(sameRect(zoomrect, {200, 150, 600, 449}));
    EXPECT_EQ(fig.rotation, 90);
}

TEST_F(ZoomTest, FrameClickOrEscapeCancelsEveryPhase) {
    // With aspect 0 the box has three phases: a crosshair until the first press, a band until the
    // second, then a box that follows the mouse. The last three cases stop in each of them; the
    // first covers the box of fixed shape.
    struct Case {
        const char* what;
        int aspect;
        void (*queue)();
    } cases[] = {
        {"aspect box", 1, [] { staleMoves(); move(300, 300); }},
        {"crosshair", 0, [] { staleMoves(); move(300, 300); }},
        {"band", 0, [] { post(kMsgMouseDown, 300, 300); move(400, 380); }},
        {"free box", 0, [] { post(kMsgMouseDown, 300, 300); move(400, 380); post(kMsgMouseDown, 400, 380); move(5, 5); }},
    };
    for (const Case& c : cases) {
        for (int cancel : {kMsgFrameClick, kMsgKeyDown}) {
            SCOPED_TRACE(testing::Message() << c.what << (cancel == kMsgKeyDown ? ", Escape" : ", frame click"));
            aspect = c.aspect;
            fig.rotation = 0;
            c.queue();
            // Records the outline just before the cancel. Without this the empty outline
            // afterwards would prove nothing, since the phase might not have drawn one.
            probe();
            post(cancel, cancel == kMsgKeyDown ? kKeyEscape : 0);
            key(kKeyEnter);  // would accept if the cancel were missed
            snapshots.clear();
            EXPECT_EQ(zoomBox(), 0);
            ASSERT_EQ(snapshots.size(), 1u);
            EXPECT_FALSE(snapshots[0].outline.empty());
            EXPECT_TRUE(headless().outline.empty());
            EXPECT_TRUE(headless().timers.empty());
            // One message is left over. This shows that the loop stopped at the cancel and did not
            // read on to the Enter behind it.
            EXPECT_EQ(headlessDrain(), 1);  // the Enter is left for the window
        }
    }
}

// ---- The free box ----------------------------------------------------------------------------------

TEST_F(ZoomTest, FreeBoxIsTheSameDrawnEitherWay) {
    aspect = 0;
    struct Case {
        // The first press is at (ax, ay) and the second at (mx, my). The cases drag down right, up
        // left and up right, and each must give the same rectangle with left < right and top <
        // bottom.
        int ax, ay, mx, my;
    } cases[] = {{300, 200, 500, 351}, {500, 351, 300, 200}, {300, 351, 500, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay << " to " << c.mx << "," << c.my);
        snapshots.clear();
        staleMoves();
        move(c.ax, c.ay);
        probe();
        post(kMsgMouseDown, c.ax, c.ay);
        move(c.mx, c.my);
        probe();
        post(kMsgMouseDown, c.mx, c.my);
        key(kKeyEnter);  // at once: the band as it was fixed
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_TRUE(sameRect(zoomrect, {300, 200, 500, 351}));
        ASSERT_EQ(snapshots.size(), 2u);
        const std::vector<OutlineLine>& cross = snapshots[0].outline;
        // Before the first press there are two lines through the mouse: a vertical one down to the
        // last row and a horizontal one across to the last column.
        ASSERT_EQ(cross.size(), 2u);
        EXPECT_EQ(cross[0].x0, c.ax);
        EXPECT_EQ(cross[0].y1, picheight - 1);
        EXPECT_EQ(cross[1].y0, c.ay);
        EXPECT_EQ(cross[1].x1, picwidth - 1);
        int minx = 9999, maxx = -1, miny = 9999, maxy = -1;
        // Both ends of each line are examined because the band may start at any corner, depending
        // on the direction of the drag; only its extent is fixed.
        for (const OutlineLine& l : snapshots[1].outline) {
            minx = std::min({minx, l.x0, l.x1}), maxx = std::max({maxx, l.x0, l.x1});
            miny = std::min({miny, l.y0, l.y1}), maxy = std::max({maxy, l.y0, l.y1});
        }
        EXPECT_EQ(minx, 300);
        EXPECT_EQ(maxx, 500);
        EXPECT_EQ(miny, 200);
        EXPECT_EQ(maxy, 351);
    }
}

TEST_F(ZoomTest, FreeBoxKeepsWholeHalfSidesAfterTheFix) {
    aspect = 0;
    auto band = [] {
        post(kMsgMouseDown, 300, 200);
        move(500, 351);
        post(kMsgMouseDown, 500, 351);  // hw 100, hh 75
    };
    struct Case {
        const char* what;
        void (*queue)();
        BoxRect rect;
    } cases[] = {
        {"moved", [] { move(400, 300); }, {300, 225, 500, 375}},
        {"grown", [] { move(400, 300); post(kMsgRightDown, 400, 300); ticks(2); }, {298, 223, 502, 377}},
        // Both sides shrink together until the shorter is 1.
        {"shrunk", [] { move(400, 300); post(kMsgMouseDown, 400, 300); ticks(500); }, {374, 299, 426, 301}},
        {"mouse off the picture", [] { move(-50, 2000); }, {-150, 1925, 50, 2075}},
        // Whole pixels both: 75 halves to 37.
        {"wheel", [] { move(400, 300); postMessage(wheelMessage(kMainWindow, 0, 0, 1, 0)); }, {350, 263, 450, 337}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        band();
        c.queue();
        key(kKeyEnter);
        ASSERT_EQ(zoomBox(), 1);
        EXPECT_TRUE(sameRect(zoomrect, c.rect))
            << zoomrect.left << " " << zoomrect.top << " " << zoomrect.right << " " << zoomrect.bottom;
    }
}

TEST_F(ZoomTest, CrosshairOffThePictureDrawsNothing) {
    aspect = 0;
    staleMoves();
    move(300, 300);
    probe();
    // picwidth is the first column outside the picture and -1 below is the first row above it.
    // Either one hides both lines, not just the line that falls outside.
    move(picwidth, 300);
    probe();
    move(300, -1);
    probe();
    post(kMsgFrameClick);
    EXPECT_EQ(zoomBox(), 0);
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].outline.size(), 2u);
    EXPECT_TRUE(snapshots[1].outline.empty());
    EXPECT_TRUE(snapshots[2].outline.empty());
}

// ---- Figure region, plane point and the new corners ----------------------------------------------

TEST_F(ZoomTest, FigureRegionOfEachSector) {
    // The start is half of what the size leaves over: (1024 - 100) / 2 = 462 for the whole
    // picture. Sectors 1 to 4 are its quarters, left to right and then down, so sector 2 starts at
    // 512 + (512 - 100) / 2 = 718. For 2001 steps, -977 / 2 gives -488.
    struct Case {
        int sector, rsteps, isteps, x0, y0;
        bool usable;
    } cases[] = {
        {0, 100, 75, 462, 346, true}, {1, 100, 75, 206, 154, true}, {2, 100, 75, 718, 154, true},
        {3, 100, 75, 206, 538, true}, {4, 100, 75, 718, 538, true},
        {0, 2001, 1501, -488, -366, true},  // divisions truncate toward zero
        {0, 1, 75, 511, 346, false},        {0, 100, 1, 462, 383, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sector " << c.sector << " " << c.rsteps << "x" << c.isteps);
        fig.sector = c.sector;
        fig.rsteps = c.rsteps;
        fig.isteps = c.isteps;
        int x0, x1, y0, y1;
        // The area is filled in even when the result is 0. One step in either direction makes the
        // first and last pixel the same, which leaves no span to map a box through.
        EXPECT_EQ(figureRegion(x0, x1, y0, y1), c.usable ? 1 : 0);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(x1, c.x0 + c.rsteps - 1);
        EXPECT_EQ(y1, c.y0 + c.isteps - 1);
    }
}

TEST_F(ZoomTest, ApplyZoomMapsTheBoxThroughTheThreeCorners) {
    evenSpan();
    struct Case {
        const char* what;
        Corners before;
        BoxRect box;
        Corners after;
    } cases[] = {
        {"whole area", {-2, 1.5, 2, 1.5, 2, -1.5}, {111, 83, 911, 683}, {-2, 1.5, 2, 1.5, 2, -1.5}},
        {"top-left quarter", {-2, 1.5, 2, 1.5, 2, -1.5}, {111, 83, 511, 383}, {-2, 1.5, 0, 1.5, 0, 0}},
        {"twice as big", {-2, 1.5, 2, 1.5, 2, -1.5}, {-289, -217, 1311, 983}, {-4, 3, 4, 3, 4, -3}},
        // A turned parallelogram: its centre is halfway between top-left and bottom-right.
        {"parallelogram", {0, 0, 4, 1, 5, -3}, {511, 383, 911, 683}, {2.5, -1.5, 4.5, -1, 5, -3}},
    };
    for (const Case& c : cases) {
        setCorners(c.before);
        fig.rotation = 5;
        // A point is the top-left corner plus its share of the top edge plus its share of the
        // right edge. In the parallelogram the box starts at half of both: 0.5 * (4, 1) + 0.5 *
        // (1, -4) = (2.5, -1.5). Its top-right is (4, 1) + 0.5 * (1, -4) = (4.5, -1).
        ASSERT_EQ(applyZoom(c.box.left, c.box.top, c.box.right, c.box.bottom), 1) << c.what;
        expectCorners(c.after, c.what);
        EXPECT_EQ(fig.rotation, 5);
    }
}

TEST_F(ZoomTest, CornersReachingTheBoundAreRefused) {
    evenSpan();
    // 0.625 per pixel: 1600 pixels from the area's first pixel is exactly 1000.
    const Corners region = {0, 0, 500, 0, 500, -375};
    // The bound itself is refused on each side: 1600 * 0.625 = 1000 fails, while 1599 * 0.625 =
    // 999.375 passes. A box without width or height is refused in the same way, with a beep.
    struct Case {
        const char* what;
        BoxRect box;
        bool accepted;
    } cases[] = {
        {"right at 1000", {111, 83, 111 + 1600, 383}, false},
        {"right just inside", {111, 83, 111 + 1599, 383}, true},
        {"left at -1000", {111 - 1600, 83, 511, 383}, false},
        {"bottom at -1000", {111, 83, 511, 83 + 1600}, false},
        {"top at 1000", {111, 83 - 1600, 511, 383}, false},
        {"no width", {300, 83, 300, 383}, false},
        {"no height", {111, 200, 511, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCorners(region);
        fig.rotation = 12;
        // The beep counter keeps running over the cases, so each case compares with its value just
        // before the call.
        const int beeps = headless().beeps;
        EXPECT_EQ(applyZoom(c.box.left, c.box.top, c.box.right, c.box.bottom), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(fig.rmax, 999.375);
            EXPECT_EQ(fig.rotation, 12);
        } else {
            expectCorners(region, c.what);
            // A refusal leaves the corners alone but clears the rotation, so the turn of a refused
            // box cannot end up in a later plot. An accepted box keeps it for the plot to use.
            EXPECT_EQ(fig.rotation, 0);
            EXPECT_EQ(headless().beeps, beeps + 1);
        }
    }
}

TEST_F(ZoomTest, DegenerateRegionEndsTheZoomSilently) {
    // A single column has no span to divide by. Unlike a box past the bound, this ends without a
    // beep and leaves the rotation as it was.
    fig.rsteps = 1;
    const Corners before = corners();
    const int beeps = headless().beeps;
    fig.rotation = 3;
    EXPECT_EQ(applyZoom(100, 100, 200, 200), 0);
    expectCorners(before, "degenerate");
    EXPECT_EQ(headless().beeps, beeps);
    EXPECT_EQ(fig.rotation, 3);
}

TEST_F(ZoomTest, JuliaTowerConstantsFollowTheRegion) {
    evenSpan();
    fig.julia = 13;
    // The middle third of the height: the top moves down by a third (a = -1/3), the height
    // becomes a third (k = 1/3).
    const BoxRect box = {111, 83 + 200, 911, 83 + 400};
    // Each of the first four constants becomes c - a * d, with d its partner among the last four,
    // and each d becomes d * k. For a = -1/3: cr = 1 + 3/3 = 2 and ci = 2 - 6/3 = 0. In the third
    // case ck = -999 + 1001 = 2 is allowed, but cw = 3003 / 3 = 1001 is not.
    struct Case {
        const char* what;
        double c[8];     // cr, ci, cj, ck, cx, cy, cz, cw before
        double want[8];  // after; the values before when refused
        bool accepted;
    } cases[] = {
        {"rescaled", {1, 2, 0, -1, 3, -6, 1.5, 0.75}, {2, 0, 0.5, -0.75, 1, -2, 0.5, 0.25}, true},
        {"a shift past the bound", {999.5, 0, 0, 0, 3, 0, 0, 0}, {999.5, 0, 0, 0, 3, 0, 0, 0}, false},
        {"a product past the bound", {0, 0, 0, -999, 0, 0, 0, 3003}, {0, 0, 0, -999, 0, 0, 0, 3003}, false},
        {"a shift to -1000", {0, -999, 0, 0, 0, -3, 0, 0}, {0, -999, 0, 0, 0, -3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCorners({-2, 1.5, 2, 1.5, 2, -1.5});
        // The order must be that of the columns in the cases: four constants that shift, then
        // their four partners that shrink.
        double* f[8] = {&fig.cr, &fig.ci, &fig.cj, &fig.ck, &fig.cx, &fig.cy, &fig.cz, &fig.cw};
        for (int i = 0; i < 8; ++i) *f[i] = c.c[i];
        fig.rotation = 4;
        const int beeps = headless().beeps;
        EXPECT_EQ(applyZoom(box.left, box.top, box.right, box.bottom), c.accepted ? 1 : 0);
        // The eight constants change together or not at all: when one result is out of range, the
        // seven others keep their old values too. The tolerance is there because thirds are not
        // exact in binary.
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(*f[i], c.want[i], 1e-12) << "constant " << i;
        // The corners take their new values either way.
        expectCorners({-2, 0.5, 2, 0.5, 2, -0.5}, c.what);
        EXPECT_EQ(fig.rotation, c.accepted ? 4 : 0);
        EXPECT_EQ(headless().beeps, beeps + (c.accepted ? 0 : 1));
    }
}

TEST_F(ZoomTest, JuliaTowerOverARegionWithoutHeightIsRefused) {
    // Top-left and bottom-right share their imaginary part (a square turned by 45 degrees):
    // the rescale would divide by zero and store non-numbers.
    evenSpan();
    fig.julia = 13;
    setCorners({-1, 0, 0, 1, 1, 0});
    fig.cr = 0.5, fig.ci = fig.cj = fig.ck = 0;
    fig.cx = 1, fig.cy = fig.cz = fig.cw = 0;
    fig.rotation = 8;
    EXPECT_EQ(applyZoom(311, 233, 711, 533), 0);
    // A stored non-number would fail these comparisons, since NaN is equal to nothing, not even
    // itself.
    EXPECT_EQ(fig.cr, 0.5);
    EXPECT_EQ(fig.cx, 1);
    EXPECT_EQ(fig.cy, 0);
    EXPECT_EQ(fig.rotation, 0);
}

// ---- The Zoom command and the "Z" key ----------------------------------------------------------

TEST_F(ZoomTest, ZoomCommandPlotsTheNewRegion) {
    command(kCmdSize640);  // 640 x 480 keeps the plots short
    fig.rsteps = 640;
    fig.isteps = 480;
    setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
    const std::vector<uint8_t> before = picture();
    const std::string undo = housekeepingPath(kUndoFile);
    std::filesystem::remove(undo);  // the size command wrote one
    menuGrey(kCmdUndo, true);
    changed = 0;

    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    staleMoves();
    move(160, 120);  // box about (160, 120): hw 160, hh 160 * 479 / 639
    probe();
    key(kKeyEnter);
    headlessDrain();

    ASSERT_EQ(snapshots.size(), 1u);
    const Snapshot& during = snapshots[0];
    EXPECT_FALSE(during.attached);
    EXPECT_FALSE(during.statusShown);
    EXPECT_EQ(during.scrollfrozen, 1);
    EXPECT_EQ(during.scrollMax, 0);
    EXPECT_EQ(during.zooming, 1);

    // A quarter of the area, of the same 4:3 shape: half as wide and half as high.
    const double hh = 160.0 * 479 / 639, top = 1.5 - 3.0 * (120 - hh) / 479;
    const double re = -2.5 + 4.0 * 320 / 639, im = 1.5 - 3.0 * (120 + hh) / 479;
    expectCorners({-2.5, top, re, top, re, im}, "after the zoom");
    EXPECT_NEAR((top - im) / (re + 2.5), 0.75, 1e-12);
    EXPECT_NE(picture(), before);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(std::filesystem::exists(undo));
    EXPECT_FALSE(greyed(kCmdUndo));
    EXPECT_EQ(undoname, plotname);
    EXPECT_TRUE(headless().attached);
    EXPECT_TRUE(headless().statusShown);
    EXPECT_EQ(scrollfrozen, 0);
    EXPECT_EQ(zooming, 0);
    EXPECT_TRUE(headless().outline.empty());
}

TEST_F(ZoomTest, TurnedZoomPlotsWhatTheOutlineShowed) {
    command(kCmdSize640);
    fig.rsteps = 640;
    fig.isteps = 480;
    setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
    int x0, x1, y0, y1;
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);

    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    staleMoves();
    move(320, 240);
    key(kKeyRight, 30);
    probe();
    key(kKeyEnter);
    headlessDrain();

    // The plot turns the corners for good; the outline's corners were the same points.
    ASSERT_EQ(snapshots.size(), 1u);
    const std::vector<OutlineLine>& o = snapshots[0].outline;
    ASSERT_EQ(o.size(), 4u);
    const Corners old = {-2.5, 1.5, 1.5, 1.5, 1.5, -1.5};
    const Corners now = corners();
    // planePoint works with the figure's current corners, so the corners from before the zoom have
    // to go back in. The new ones are saved first, as they are what the points are compared with.
    setCorners(old);
    double re, im;
    // One column's width in the plane, about 0.0063. Outline ends are whole pixels, so a turned
    // corner can be off by a fraction of a pixel; two pixels leave room for that.
    const double pixel = 4.0 / 639;
    planePoint(x0, x1, y0, y1, o[0].x0, o[0].y0, re, im);
    EXPECT_NEAR(now.rmin, re, 2 * pixel);
    EXPECT_NEAR(now.imax, im, 2 * pixel);
    planePoint(x0, x1, y0, y1, o[1].x0, o[1].y0, re, im);
    EXPECT_NEAR(now.rtl, re, 2 * pixel);
    EXPECT_NEAR(now.itl, im, 2 * pixel);
    planePoint(x0, x1, y0, y1, o[2].x0, o[2].y0, re, im);
    EXPECT_NEAR(now.rmax, re, 2 * pixel);
    EXPECT_NEAR(now.imin, im, 2 * pixel);
    // The turn is now part of the corners. If the rotation stayed at 30, the next plot would turn
    // the region again.
    EXPECT_EQ(fig.rotation, 0);
}

TEST_F(ZoomTest, CancelledZoomKeepsTheFigureButWritesTheUndoFile) {
    const Corners before = corners();
    const std::vector<uint8_t> pic = picture();
    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    staleMoves();
    move(300, 300);
    post(kMsgFrameClick);
    headlessDrain();
    expectCorners(before, "cancelled");
    EXPECT_EQ(picture(), pic);
    EXPECT_TRUE(std::filesystem::exists(housekeepingPath(kUndoFile)));
    EXPECT_TRUE(headless().attached);
    EXPECT_EQ(scrollfrozen, 0);
}

TEST_F(ZoomTest, RefusedZoomDoesNotPlot) {
    // One column is 900 / 799 = 1.126 wide. The box around x = 1000 ends at column 1200, which is
    // 1088 columns from the area's first: about 1225, well outside the bound.
    setCorners({0, 0, 900, 0, 900, -675});  // big plane steps: the box reaches past 1000
    const std::vector<uint8_t> pic = picture();
    const int beeps = headless().beeps;
    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    staleMoves();
    move(1000, 300);
    key(kKeyEnter);
    headlessDrain();
    EXPECT_EQ(headless().beeps, beeps + 1);
    EXPECT_EQ(picture(), pic);
    EXPECT_DOUBLE_EQ(fig.rmax, 900);
    EXPECT_EQ(scrollfrozen, 0);
    EXPECT_EQ(headless().cursor, kCursorArrow);
}

TEST_F(ZoomTest, ZKeySetsTheRegionWithoutPlotOrUndo) {
    evenSpan();
    setCorners({-2, 1.5, 2, 1.5, 2, -1.5});
    const std::vector<uint8_t> pic = picture();
    scrollmaxx = 6;
    // Around (311, 233): hw = 200.25 and the span's 4:3, hh = 150.1875, give
    // (110.75, 82.8125, 511.25, 383.1875) of the span 111..911 x 83..683.
    staleMoves();
    move(311, 233);
    key(kKeyEnter);
    charKey('Z');
    EXPECT_EQ(picture(), pic);
    EXPECT_NEAR(fig.rmin, -2 - 0.00125, 1e-12);
    EXPECT_NEAR(fig.imax, 1.5 + 0.0009375, 1e-12);
    EXPECT_NEAR(fig.rmax, 0.00125, 1e-12);
    EXPECT_NEAR(fig.imin, 1.5 - 3 * 300.1875 / 600, 1e-12);
    EXPECT_FALSE(std::filesystem::exists(housekeepingPath(kUndoFile)));
    EXPECT_TRUE(greyed(kCmdUndo));
    EXPECT_EQ(scrollfrozen, 0);
    EXPECT_EQ(headless().scrollMax[kScrollH], 7);
}

TEST_F(ZoomTest, LettersAndCommandsAreDroppedWhileTheBoxRuns) {
    // Letters typed inside the box are dropped with their keys, and so is a command from a
    // menu opened before: none of them starts a second box or a pick.
    const Corners before = corners();
    // Zero marks the constant as untouched: a pick started by the "P" would take its point from
    // the queue and change it.
    fig.cr = fig.ci = 0;
    staleMoves();
    post(kMsgChar, 'P');
    post(kMsgChar, 'Z');
    post(kMsgCommand, kCmdZoom);
    post(kMsgCommand, kCmdNewPlot);
    move(400, 300);
    key(kKeyEnter);
    charKey('Z');
    EXPECT_EQ(fig.cr, 0);
    EXPECT_NE(fig.rmin, before.rmin);
    // An empty queue shows that the letters and commands were taken out by the box and were not
    // merely waiting to run after it.
    EXPECT_EQ(headlessDrain(), 0);
}

// ---- Point picks -------------------------------------------------------------------------------------

TEST_F(ZoomTest, PKeySetsTheJuliaConstant) {
    evenSpan();
    setCorners({-2, 1.5, 2, 1.5, 2, -1.5});
    fig.julia = 10;
    // Pixel (311, 233) is (-1, 0.75).
    for (int ph : {0, 1}) {
        SCOPED_TRACE(ph);
        // With phflag set the two parts of the point change places: the real part -1 goes to ci
        // and the imaginary part 0.75 to cr.
        fig.phflag = ph;
        fig.cr = fig.ci = 9;
        snapshots.clear();
        // A move does not end the pick; the press further on supplies the point. The probe between
        // them sees the pick while it is still waiting.
        move(500, 500);
        probe();
        post(kMsgChar, 'Z');  // no box starts inside the pick
        post(kMsgMouseDown, 311, 233);
        charKey('P');
        EXPECT_DOUBLE_EQ(fig.cr, ph ? 0.75 : -1);
        EXPECT_DOUBLE_EQ(fig.ci, ph ? -1 : 0.75);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_EQ(snapshots[0].selecting, 1);
        EXPECT_EQ(snapshots[0].cursor, kCursorSelect);
        EXPECT_FALSE(snapshots[0].attached);
        EXPECT_FALSE(snapshots[0].statusShown);
        EXPECT_EQ(snapshots[0].scrollfrozen, 1);
        EXPECT_EQ(selecting, 0);
        EXPECT_EQ(scrollfrozen, 0);
        EXPECT_TRUE(headless().attached);
        EXPECT_EQ(headless().cursor, kCursorArrow);
    }
}

TEST_F(ZoomTest, PKeyRefusalsAndCancels) {
    evenSpan();
    const Corners plain = {-2, 1.5, 2, 1.5, 2, -1.5};
    struct Case {
        const char* what;
        int julia, regionmode, cancel;  // cancel: message kind queued before the click, 0 none
        Corners region;
        // The count of messages left tells how far the pick got. One is left when it did not start
        // or was cancelled before the click; none when the click was taken and its point refused.
        int beeps, left;                // beeps given, messages left in the queue
    } cases[] = {
        {"Julia", 11, 0, 0, plain, 0, 1},
        {"Julia Tower", 13, 0, 0, plain, 0, 1},
        {"region mode", 10, 1, 0, plain, 0, 1},
        {"frame click", 10, 0, kMsgFrameClick, plain, 0, 1},
        {"Escape", 10, 0, kMsgKeyDown, plain, 0, 1},
        {"outside the bound", 12, 0, 0, {0, 0, 900, 0, 900, -600}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCorners(c.region);
        fig.julia = c.julia;
        fig.regionmode = c.regionmode;
        fig.cr = fig.ci = 9;
        const int beeps = headless().beeps;
        if (c.cancel) post(c.cancel, c.cancel == kMsgKeyDown ? kKeyEscape : 0);
        // In the last case column 1023 is 912 columns into the area at 900 / 800 = 1.125 each, so
        // the real part is 1026 and out of range. In the other cases the click is there to be left
        // over.
        post(kMsgMouseDown, 1023, 700);
        charKey('P');
        EXPECT_EQ(fig.cr, 9);
        EXPECT_EQ(fig.ci, 9);
        EXPECT_EQ(headless().beeps, beeps + c.beeps);
        EXPECT_EQ(headlessDrain(), c.left);
        EXPECT_EQ(selecting, 0);
    }
    fig.regionmode = 0;
}

TEST_F(ZoomTest, JKeyPreviewsAJuliaSetInTheTopRightQuarter) {
    command(kCmdSize640);  // 640 x 480
    fig.rsteps = 640;
    fig.isteps = 480;
    fig.julia = 10;
    fig.solidflag = 0;
    fig.iterations = 250;
    setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
    fig.cr = fig.ci = 0;
    // One value all over the picture makes each pixel the preview writes visible, unless it
    // happens to write a 7 itself.
    std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{7});
    // Continue is made available first, so the check at the end can tell that the preview greyed
    // it.
    menuGrey(kCmdContinue, false);

    // The preview's area: 100 x 75 in the middle of the top-right quarter.
    const int px0 = 320 + 110, py0 = 82;
    post(kMsgMouseDown, 0, 0);  // (-2.5, 1.5)... inside the bound
    charKey('J');               // the queue runs dry after the preview: the pick ends

    EXPECT_DOUBLE_EQ(fig.cr, -2.5);
    EXPECT_DOUBLE_EQ(fig.ci, 1.5);
    int inside = 0, outside = 0;
    for (int y = 0; y < picheight; ++y)
        for (int x = 0; x < picwidth; ++x) {
            const bool in = x >= px0 && x < px0 + 100 && y >= py0 && y < py0 + 75;
            if (headlessPixel(x, y) != 7) ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 100 * 75 * 9 / 10);  // solid guessing leaves a thin margin
    EXPECT_EQ(outside, 0);
    // The preview plots through the same figure with a sector, size and type of its own, so from
    // here on the checks make sure that the user's settings are back.
    EXPECT_EQ(fig.solidflag, 0);
    EXPECT_EQ(fig.sector, 0);
    EXPECT_EQ(fig.julia, 10);
    EXPECT_EQ(fig.iterations, 250);
    EXPECT_EQ(fig.rsteps, 640);
    EXPECT_EQ(fig.isteps, 480);
    EXPECT_EQ(fig.continueflag, 0);
    EXPECT_TRUE(greyed(kCmdContinue));
    EXPECT_EQ(selecting, 0);
    EXPECT_EQ(scrollfrozen, 0);
    EXPECT_TRUE(headless().attached);
    EXPECT_TRUE(headless().statusShown);
}

TEST_F(ZoomTest, JKeyBeepsForAPointOutsideTheBoundAndADegenerateRegion) {
    command(kCmdSize640);
    fig.julia = 10;
    // In the first case the click at column 639 is at 1200, past the bound: the preview still
    // appears, but the constant stays 0.25. In the second there is no span to find the point with,
    // so nothing is drawn.
    struct Case {
        const char* what;
        int rsteps;
        Corners region;
        bool plotted;
    } cases[] = {
        {"outside", 640, {0, 0, 1200, 0, 1200, -900}, true},
        {"degenerate", 1, {-2.5, 1.5, 1.5, 1.5, 1.5, -1.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fig.rsteps = c.rsteps;
        fig.isteps = 480;
        setCorners(c.region);
        fig.cr = fig.ci = 0.25;
        std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{7});
        const int beeps = headless().beeps;
        post(kMsgMouseDown, 639, 400);
        charKey('J');
        EXPECT_EQ(fig.cr, 0.25);
        EXPECT_EQ(headless().beeps, beeps + 1);
        // (480, 100) lies inside the preview, which covers columns 430 to 529 and rows 82 to 156.
        EXPECT_EQ(headlessPixel(480, 100) != 7, c.plotted);
        EXPECT_EQ(fig.rsteps, c.rsteps);
        // Takes out whatever a case left in the queue, so that a click not used here cannot reach
        // a later pick.
        headlessDrain();
    }
}

// ---- The wheel ----------------------------------------------------------------------------------

Fe part(const DeepPart& p) { return Fe{p.m, p.m == 0 ? kZeroExp : p.e}; }
// Length of the edge from corner a to corner b (kDeepRmin, kDeepRtl, kDeepRmax: the re parts).
Fe edge(const DeepRegion& r, int a, int b) {
    const Fe dx = feAdd(part(r.off[b]), feNeg(part(r.off[a])));
    const Fe dy = feAdd(part(r.off[b + 1]), feNeg(part(r.off[a + 1])));
    return feSqrt(feAdd(feMul(dx, dx), feMul(dy, dy)));
}

// Each notch zooms 2x (8x with Shift) about the pointer at every depth: the point under the
// pointer stays there, the width changes by the factor and the shape stays the same. The
// figure is plotted.
TEST_F(ZoomTest, WheelZoomsAboutThePointerAtEveryDepth) {
    command(kCmdSize640);
    struct Case {
        const char* what;
        const char* width;  // a view of this width about the spiral point; null: the start-up view
        int notches, modifiers, scroll;
        double factor;
    } cases[] = {
        {"start-up, in", nullptr, 1, 0, 0, 2},
        {"start-up, out from a scrolled view", nullptr, -1, 0, 7, 0.5},
        {"1e-20, in with Shift", "1e-20", 1, kModShift, 0, 8},
        {"1e-60, out", "1e-60", -1, 0, 0, 0.5},
        {"3e-300, two notches in", "3e-300", 2, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fig.rsteps = 640;
        fig.isteps = 480;
        fig.iterations = 60;
        fig.rotation = 0;
        setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
        if (c.width) {
            DeepRegion r;
            ASSERT_TRUE(deepCentredRegion(kSpiralPointRe, kSpiralPointIm, c.width, fig.rsteps, fig.isteps, r));
            deepSetFigureRegion(fig, r);
        }
        const char* re = c.width ? kSpiralPointRe : "-0.3";
        const char* im = c.width ? kSpiralPointIm : "0.6";
        int x0, x1, y0, y1;
        ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);
        const DeepRegion before = deepRegionOfFigure(fig);
        double px, py;
        pixelOf(before, re, im, x0, x1, y0, y1, px, py);
        std::fill(picbits, picbits + static_cast<size_t>(picwidth) * picheight, uint8_t{7});

        scrollx = c.scroll;
        const int qx = 300 + c.scroll, qy = 200;  // the picture pixel under the pointer
        postMessage(wheelMessage(kMainWindow, 300, 200, c.notches, c.modifiers));
        headlessDrain();

        const DeepRegion after = deepRegionOfFigure(fig);
        double ax, ay;
        pixelOf(after, re, im, x0, x1, y0, y1, ax, ay);
        EXPECT_NEAR(ax - qx, (px - qx) * c.factor, 1e-6);
        EXPECT_NEAR(ay - qy, (py - qy) * c.factor, 1e-6);
        const Fe w0 = edge(before, kDeepRmin, kDeepRtl), w1 = edge(after, kDeepRmin, kDeepRtl);
        EXPECT_NEAR(feToDouble(feDiv(w0, w1)), c.factor, 1e-9 * c.factor);
        const Fe h0 = edge(before, kDeepRtl, kDeepRmax), h1 = edge(after, kDeepRtl, kDeepRmax);
        EXPECT_NEAR(feToDouble(feDiv(h1, w1)), feToDouble(feDiv(h0, w0)), 1e-12);
        EXPECT_EQ(c.width != nullptr, deepRegionOf(fig) != nullptr);
        EXPECT_NE(headlessPixel(qx, qy), 7) << "not plotted";
        EXPECT_EQ(scrollx, 0);
    }
}

// A notch about the middle of the span 111..911 x 83..683 gives the region a free box drawn
// from (311, 233) to (711, 533) gives, at every depth.
TEST_F(ZoomTest, WheelNotchEqualsTheBoxOfTheSameRegion) {
    for (const char* width : {static_cast<const char*>(nullptr), "1e-20", "1e-60"}) {
        SCOPED_TRACE(width ? width : "start-up");
        auto region = [&] {
            evenSpan();
            fig.iterations = 40;
            setCorners({-2, 1.5, 2, 1.5, 2, -1.5});
            DeepRegion r;
            if (width && deepCentredRegion(kSpiralPointRe, kSpiralPointIm, width, fig.rsteps, fig.isteps, r))
                deepSetFigureRegion(fig, r);
        };
        region();
        aspect = 0;
        post(kMsgCommand, kCmdZoom);
        staleMoves();
        post(kMsgMouseDown, 311, 233);
        move(711, 533);
        post(kMsgMouseDown, 711, 533);
        key(kKeyEnter);
        headlessDrain();
        const Corners boxed = corners();
        const DeepRegion* boxedDeep = deepRegionOf(fig);
        EXPECT_EQ(boxedDeep != nullptr, width != nullptr);

        region();
        postMessage(wheelMessage(kMainWindow, 511, 383, 1, 0));
        headlessDrain();
        expectCorners(boxed, "the wheel's corners");
        ASSERT_EQ(deepRegionOf(fig) != nullptr, boxedDeep != nullptr);
        if (boxedDeep) EXPECT_EQ(*deepRegionOf(fig), *boxedDeep);
    }
}

// Turns made while a plot runs stop it and add up: one zoom by all of them follows.
TEST_F(ZoomTest, WheelTurnsDuringAPlotStopItAndAddUp) {
    command(kCmdSize640);
    fig.rsteps = 640;
    fig.isteps = 480;
    setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
    int x0, x1, y0, y1;
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);
    post(kMsgCommand, kCmdNewPlot);
    for (int i = 0; i < 3; i++) postMessage(wheelMessage(kMainWindow, x0, y0, 1, 0));
    headlessDrain();
    // 8x about the top-left corner of the area.
    EXPECT_DOUBLE_EQ(fig.rmin, -2.5);
    EXPECT_DOUBLE_EQ(fig.imax, 1.5);
    EXPECT_DOUBLE_EQ(fig.rtl, -2.5 + 0.5);
    EXPECT_DOUBLE_EQ(fig.imin, 1.5 - 0.375);
    EXPECT_EQ(fig.continueflag, 0) << "the last plot ran to its end";
    EXPECT_TRUE(shellstate.deferred.empty());
}

// The wheel does nothing where the Zoom command is greyed; a zoom out past the bound beeps
// and keeps the region.
TEST_F(ZoomTest, WheelIsRefusedWhereZoomIs) {
    struct Case {
        const char* what;
        int regionmode, code1, notches;
        bool beeps;
    } cases[] = {
        {"region mode", 1, 0, 1, false},
        {"pen figure", 0, 4, 1, false},
        {"past the bound", 0, 0, -12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCorners({-2, 1.5, 2, 1.5, 2, -1.5});
        fig.regionmode = c.regionmode;
        fig.code1 = c.code1;
        const int beeps = headless().beeps;
        postMessage(wheelMessage(kMainWindow, 300, 300, c.notches, 0));
        headlessDrain();
        expectCorners({-2, 1.5, 2, 1.5, 2, -1.5}, c.what);
        EXPECT_EQ(headless().beeps, beeps + (c.beeps ? 1 : 0));
    }
    fig.regionmode = fig.code1 = 0;
}

// ---- Zooming past the reach of doubles --------------------------------------------------------

// From the start-up figure down past 1e-300 with boxes of a sixteenth of the figure area
// around a spiral: every plot on the way is sharp, the status line shows the depth, Undo
// and a saved figure file bring the deep region back.
TEST_F(ZoomTest, ZoomingPastDoublesKeepsEveryDigit) {
    command(kCmdSize640);
    fig.rsteps = 640;
    fig.isteps = 480;
    fig.iterations = 1000;
    fig.solidflag = 0;
    setCorners({-2.5, 1.5, 1.5, 1.5, 1.5, -1.5});
    int x0, x1, y0, y1;
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);
    // Powers of ten for the region's width at which a plot is made. The steps in between only
    // compute new corners, which keeps the test short.
    const double plotsAt[] = {-20, -60, -300, -330};
    size_t next = 0;
    // A box is 38 of 639 columns wide, so each step divides the width by about 16.8, or 1.23
    // powers of ten. 1e-330 is reached after some 270 steps; 400 is a stop in case the zoom no
    // longer gets deeper.
    for (int step = 0; step < 400 && next < std::size(plotsAt); step++) {
        const DeepRegion here = deepRegionOfFigure(fig);
        double px, py;
        pixelOf(here, kSpiralPointRe, kSpiralPointIm, x0, x1, y0, y1, px, py);
        ASSERT_TRUE(px > x0 && px < x1 && py > y0 && py < y1) << "lost the spiral at step " << step;
        const int hw = (x1 - x0) / 32, hh = (y1 - y0) / 32;
        // Rounding moves the box's centre by at most half a pixel from the spiral, while the box
        // reaches 19 columns and 14 rows from its centre. The spiral therefore stays inside, and
        // its place is worked out anew at each step so the rounding does not add up.
        const int cx = static_cast<int>(std::lround(px)), cy = static_cast<int>(std::lround(py));
        ASSERT_EQ(applyZoom(cx - hw, cy - hh, cx + hw, cy + hh), 1) << step;
        const Fe w = deepWidth(deepRegionOfFigure(fig));
        // The base-ten logarithm of the width, taken from mantissa and exponent apart: 0.30103 is
        // log10(2). Turning the width into a double first would give zero at the last depth.
        const double decades = (static_cast<double>(w.e) + std::log2(w.m)) * 0.30103;
        if (decades < plotsAt[next]) {
            SCOPED_TRACE(plotsAt[next]);
            next++;
            fig.iterations = static_cast<int>(300 - 12 * decades);   // about the spiral's counts
            plotSequence(kPlotNew);
            EXPECT_GT(distinctValues(), 40u) << "a sharp picture, not blocks";
            ASSERT_NE(deepRegionOf(fig), nullptr);
            const std::string status = headless().status;
            EXPECT_EQ(status.rfind("x ", 0), 0u) << status;
            // The start-up region is 4 wide, which is 10 to the 0.6. The magnification is 4 over
            // the width, so its power of ten is 0.6 minus decades: a width of 10 to the -20.3
            // gives 20.9, shown as 20.
            EXPECT_NE(status.find(std::to_string(static_cast<int>(std::floor(0.6 - decades)))), std::string::npos)
                << status;
        }
    }
    // The loop also ends when its steps run out, so this makes sure that the plot at each depth
    // really took place.
    ASSERT_EQ(next, std::size(plotsAt)) << "not deep enough";

    // One more zoom with the Zoom command, then Undo: the region before it comes back.
    const DeepRegion before = *deepRegionOf(fig);
    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    staleMoves();
    move(300, 200);
    key(kKeyEnter);
    headlessDrain();
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_NE(*deepRegionOf(fig), before);
    const DeepRegion zoomed = *deepRegionOf(fig);
    command(kCmdUndo);
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_EQ(deepRegionOf(fig)->re, before.re);
    EXPECT_EQ(deepRegionOf(fig)->off[kDeepRmin], before.off[kDeepRmin]);

    // A saved figure file opens with every digit.
    const std::string kv = dir_ + "/deep.kv";
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{0, 0, 1}), 1);
    // Brings the plain start-up figure back, so the deep region found after loading can only come
    // from the file.
    resetfigure(figurenumber);
    ASSERT_EQ(deepRegionOf(fig), nullptr);
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{0, 0, 1}), 1);
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_EQ(deepRegionOf(fig)->re, before.re);
    EXPECT_NE(deepRegionOf(fig)->re, zoomed.re);
}

}  // namespace
#endif

#ifdef KORVO_PROGRAM
#include "../e2e/xsession.h"

namespace {

using xsession::readPicture;
using xsession::Rgb;
using xsession::waitFor;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A failed command is recorded but does not stop the test; the later checks on the picture still
// run. The command's text is in the message.
void sh(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "failed: " << cmd;
}

// A position outside the screenshot counts as a mismatch. The search for the picture relies on
// this, since its sample points plus the offset can run over the edge.
bool shows(const Rgb& shot, int x, int y, const PalEntry& c) {
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return false;
    const uint8_t* p = shot.at(x, y);
    return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

// Where the screenshot shows the headless picture: the offset (ox, oy) at which 64 spread
// pixels all match; ox stays -1 when none does.
void pictureOnScreen(const Rgb& shot, int& ox, int& oy) {
    for (int dy = 0; dy < 100 && ox < 0; ++dy)
        for (int dx = 0; dx < 20 && ox < 0; ++dx) {
            bool all = true;
            for (int i = 0; i < 64 && all; ++i) {
                const int x = (i * 97) % picwidth, y = (i * 61) % picheight;
                all = shows(shot, x + dx, y + dy, headlessColour(x, y));
            }
            if (all) ox = dx, oy = dy;
        }
}

// Picture pixels that the view dump shows in another colour than the headless view.
long differences(const Rgb& view) {
    // The result -1 means the dump is smaller than the picture. Callers expect 0, so this fails
    // the test instead of passing on too few pixels.
    if (view.width < picwidth || view.height < picheight) return -1;
    long n = 0;
    for (int y = 0; y < picheight; ++y)
        for (int x = 0; x < picwidth; ++x)
            if (!shows(view, x, y, headlessColour(x, y))) ++n;
    return n;
}

class ZoomEndToEnd : public ShellTest {
protected:
    void SetUp() override {
        // Comes before the base class's SetUp, so a machine without the tools creates no directory
        // and no server.
        if (!xsession::toolsPresent()) XSESSION_UNAVAILABLE("Xvfb, xdotool or ImageMagick is not installed");
        ShellTest::SetUp();
        fs::create_directories(dir_ + "/runtime");
        // The XDG rules ask for a runtime directory that only its owner can use.
        fs::permissions(dir_ + "/runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
        ASSERT_TRUE(x_.startServer(dir_ + "/xvfb.log")) << x_.failure;
    }
    void TearDown() override {
        // The program goes before the server it is connected to. The directory goes last, as both
        // of them have files in it.
        xsession::Session::stop(x_.program);
        xsession::Session::stop(x_.server);
        // An empty dir_ means the base class was not set up, so there is nothing for it to take
        // down.
        if (!dir_.empty()) ShellTest::TearDown();
    }
    // Where the program writes the view it shows. The tests remove the file before an action and
    // take its return as the sign that a new plot is finished.
    std::string dump() const { return dir_ + "/view.png"; }
    bool startAndWaitForFirstPlot() { return x_.startAndWaitForFirstPlot(KORVO_PROGRAM, dir_, dump()); }
    Rgb screen() {
        const std::string shot = dir_ + "/shot.png";
        sh("import -window root '" + shot + "' 2>/dev/null");
        return readPicture(shot);
    }
    xsession::Session x_;
};

TEST_F(ZoomEndToEnd, ZoomInTheRealWindowPlotsTheBoxedRegion) {
    ASSERT_TRUE(startAndWaitForFirstPlot()) << "the first plot was not shown";
    start();  // the same start here gives the same picture and region
    const double oldrmin = fig.rmin;
    int x0, x1, y0, y1;
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);

    // Where the picture sits on the screen: the offset at which the screenshot shows it.
    const Rgb shot = screen();
    ASSERT_GT(shot.width, 0);
    int ox = -1, oy = -1;
    pictureOnScreen(shot, ox, oy);
    ASSERT_GE(ox, 0) << "the picture was not found on the screen";

    // Project > Zoom In/Out, the mouse to (307, 207) of the picture, Enter.
    fs::remove(dump());
    sh("xdotool mousemove 700 500");
    sh("xdotool search --sync --onlyvisible --name '^Korvo32$' windowfocus --sync");
    sh("xdotool key --delay 300 alt+p z");
    std::this_thread::sleep_for(800ms);
    for (int i = 0; i < 8; ++i) {
        sh("xdotool mousemove " + std::to_string(ox + 300 + i) + " " + std::to_string(oy + 200 + i));
        std::this_thread::sleep_for(60ms);
    }
    std::this_thread::sleep_for(300ms);
    sh("xdotool key Return");
    ASSERT_TRUE(waitFor(dump(), 60s)) << "the zoom did not plot";
    std::this_thread::sleep_for(300ms);

    postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
    postMessage({kMainWindow, kMsgTimer, kZoomTimer, 0});
    postMessage({kMainWindow, kMsgMouseMove, 307, 207});
    postMessage({kMainWindow, kMsgKeyDown, kKeyEnter, 0});
    headlessDrain();

    // The box: hw = 1024 / 4 = 256 and hh = 256 * 767 / 1023 about (307, 207) over the
    // default region (-2.5, 1.5) to (1.5, -1.5) of pixels 0..1023 x 0..767.
    ASSERT_EQ(x1, 1023);
    ASSERT_EQ(y1, 767);
    const double hh = 256.0 * 767 / 1023;
    const double rmin = -2.5 + 4.0 * 51 / 1023, rmax = -2.5 + 4.0 * 563 / 1023;
    const double imax = 1.5 - 3.0 * (207 - hh) / 767, imin = 1.5 - 3.0 * (207 + hh) / 767;
    EXPECT_NEAR(fig.rmin, rmin, 1e-12);
    EXPECT_NEAR(fig.imax, imax, 1e-12);
    EXPECT_NEAR(fig.rtl, rmax, 1e-12);
    EXPECT_NEAR(fig.itl, imax, 1e-12);
    EXPECT_NEAR(fig.rmax, rmax, 1e-12);
    EXPECT_NEAR(fig.imin, imin, 1e-12);
    EXPECT_NE(fig.rmin, oldrmin);
    Rgb view = readPicture(dump());
    ASSERT_GT(view.width, 0);
    EXPECT_EQ(differences(view), 0);
}


// A wheel notch away from the user over the real window zooms 2x about the pointer and plots
// the same picture as the same notch on the headless backend.
TEST_F(ZoomEndToEnd, WheelInTheRealWindowZoomsAboutThePointer) {
    ASSERT_TRUE(startAndWaitForFirstPlot()) << "the first plot was not shown";
    start();
    const Rgb shot = screen();
    ASSERT_GT(shot.width, 0);
    int ox = -1, oy = -1;
    pictureOnScreen(shot, ox, oy);
    ASSERT_GE(ox, 0) << "the picture was not found on the screen";

    fs::remove(dump());
    sh("xdotool search --sync --onlyvisible --name '^Korvo32$' windowfocus --sync");
    sh("xdotool mousemove " + std::to_string(ox + 300) + " " + std::to_string(oy + 200));
    std::this_thread::sleep_for(300ms);
    sh("xdotool click 4");
    ASSERT_TRUE(waitFor(dump(), 60s)) << "the wheel did not plot";
    std::this_thread::sleep_for(300ms);

    postMessage(wheelMessage(kMainWindow, 300, 200, 1, 0));
    headlessDrain();
    // Half of the default region's 4 x 3 about the pixel (300, 200) of 0..1023 x 0..767.
    const double re = -2.5 + 4.0 * 300 / 1023, im = 1.5 - 3.0 * 200 / 767;
    EXPECT_NEAR(fig.rmin, re - 2.0 * 300 / 1023, 1e-12);
    EXPECT_NEAR(fig.imax, im + 1.5 * 200 / 767, 1e-12);
    EXPECT_NEAR(fig.rtl - fig.rmin, 2, 1e-12);
    EXPECT_NEAR(fig.imax - fig.imin, 1.5, 1e-12);
    Rgb view = readPicture(dump());
    ASSERT_GT(view.width, 0);
    EXPECT_EQ(differences(view), 0);
}

// Zooms in the real window from a view 1.6e-12 wide past 1e-13, always on the spiral: each
// picture shows detail (doubles show blocks there), the same as the zoom on the headless
// backend.
TEST_F(ZoomEndToEnd, ZoomingPastDoublesInTheRealWindowKeepsDetail) {
    // The figure file the program opens: p0 around the spiral, its picture plotted here.
    start();
    fig.iterations = 700;
    fig.solidflag = 0;
    DeepRegion r;
    ASSERT_TRUE(deepCentredRegion(kSpiral20Re, kSpiral20Im, "1.6e-12", fig.rsteps, fig.isteps, r));
    deepSetFigureRegion(fig, r);
    plotSequence(kPlotNew);
    const std::string kv = dir_ + "/deep.kv";
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    // A fresh start on the file, here as in the program.
    if (headless().created) destroyMainWindow();
    headlessDrain();
    headlessReset();
    resetShellState();
    resetFileState();
    resetSurfaceState();
    resetPaletteState();
    resetFigureState();
    ASSERT_TRUE(x_.startAndWaitForFirstPlot(KORVO_PROGRAM, dir_, dump(), kv)) << "the figure was not shown";
    start(kv.c_str());
    int x0, x1, y0, y1;
    ASSERT_EQ(figureRegion(x0, x1, y0, y1), 1);

    const Rgb shot = screen();
    ASSERT_GT(shot.width, 0);
    int ox = -1, oy = -1;
    pictureOnScreen(shot, ox, oy);
    ASSERT_GE(ox, 0) << "the picture was not found on the screen";

    for (int zoom = 0; zoom < 5; zoom++) {
        SCOPED_TRACE(zoom);
        double px, py;
        pixelOf(*deepRegionOf(fig), kSpiralPointRe, kSpiralPointIm, x0, x1, y0, y1, px, py);
        const int mx = static_cast<int>(std::lround(px)), my = static_cast<int>(std::lround(py));
        fs::remove(dump());
        sh("xdotool mousemove 700 500");
        sh("xdotool search --sync --onlyvisible --name '^Korvo32$' windowfocus --sync");
        // Project by a click: a second Alt+P would go on to the next menu with that letter.
        sh("xdotool mousemove " + std::to_string(ox + 28) + " " + std::to_string(oy / 2) + " click 1");
        std::this_thread::sleep_for(500ms);
        sh("xdotool key z");
        std::this_thread::sleep_for(800ms);
        for (int i = 7; i >= 0; --i) {
            sh("xdotool mousemove " + std::to_string(ox + mx - i) + " " + std::to_string(oy + my - i));
            std::this_thread::sleep_for(60ms);
        }
        std::this_thread::sleep_for(300ms);
        sh("xdotool key Return");
        ASSERT_TRUE(waitFor(dump(), 60s)) << "the zoom did not plot";
        std::this_thread::sleep_for(300ms);

        postMessage({kMainWindow, kMsgCommand, kCmdZoom, 0});
        postMessage({kMainWindow, kMsgTimer, kZoomTimer, 0});
        postMessage({kMainWindow, kMsgMouseMove, mx, my});
        postMessage({kMainWindow, kMsgKeyDown, kKeyEnter, 0});
        headlessDrain();
        Rgb view = readPicture(dump());
        ASSERT_GT(view.width, 0);
        EXPECT_EQ(differences(view), 0);
        std::set<uint32_t> colours;
        for (int y = y0; y <= y1; y += 2)
            for (int x = x0; x <= x1; x += 2) {
                const uint8_t* c = view.at(x, y);
                colours.insert(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
            }
        EXPECT_GT(colours.size(), 60u) << "a zoomed picture with detail, not blocks";
    }
    const Fe w = deepWidth(*deepRegionOf(fig));
    EXPECT_LT(feToDouble(w), 1e-13);
}
}  // namespace
#endif

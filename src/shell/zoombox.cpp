// The zoom box's own message loops: the aspect box, the free box with its crosshair and
// band, and the point pick. What they draw is an overlay of inverted lines over the picture,
// so repainting and palette changes underneath leave it intact.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "figure/figure.h"
#include "shell/shell.h"
#include "shell/zoom.h"


namespace {

enum Button { kNoButton = 0, kShrink, kGrow };

// Mouse moves that may follow the command that opened the box at its start are stale.
constexpr int kStaleMoves = 4;

// The overlay as the loops see it: an erase followed by a draw becomes one replacement,
// so the view repaints once per change.
class Overlay {
public:
    void erase() { pendingErase_ = shown_; }
    void show(const OutlineLine* lines, int n) {
        if (n <= 0) {
            erase();
            return;
        }
        viewSetOutline(lines, n);
        shown_ = true;
        pendingErase_ = false;
    }
    void flush() {
        if (!pendingErase_) return;
        viewSetOutline(nullptr, 0);
        shown_ = pendingErase_ = false;
    }
    void clear() {
        erase();
        flush();
    }

private:
    bool shown_ = false, pendingErase_ = false;
};

struct Box {
    double cx = 0, cy = 0;  // centre
    double hw = 0, hh = 0;  // half sides
    double ratio = 0.75;    // aspect box: hh / hw, the shape of the figure area
    bool integral = false;  // free box: whole-pixel half sides that change together
    int button = kNoButton;
    bool resizeDue = false;
};

bool fromMain(const Message& m) { return m.window == kMainWindow; }

// The menu bar is detached while a box or pick runs: a command can only come from a menu
// opened before, and is dropped.
void dispatchOther(const Message& m) {
    if (fromMain(m) && m.kind == kMsgCommand) return;
    dispatchMessage(m);
}

bool cancels(const Message& m) {
    return fromMain(m) && (m.kind == kMsgFrameClick || (m.kind == kMsgKeyDown && m.a == kKeyEscape));
}

// The loops wait for messages; a quit message ends the run as a cancel and goes back to the
// queue for the main loop.
bool nextMessage(Message& m) {
    if (waitMessage(m)) return true;
    postMessage(m);
    return false;
}

// Skips up to kStaleMoves mouse moves at the start of a run; the first message that is not
// skipped ends the rule.
bool staleMove(const Message& m, int& remaining) {
    if (remaining <= 0) return false;
    if (fromMain(m) && m.kind == kMsgMouseMove) {
        --remaining;
        return true;
    }
    remaining = 0;
    return false;
}

// Half sides stay far inside the range of int, so the outline's corners never overflow; a box
// that reaches past the region's bound is refused when applied.
constexpr double kLargestHalf = 1 << 20;

// The aspect box takes its half height from its half width, so that the region it gives has
// the shape of the present one at every size, down to half sides of one pixel.
double smallestHalfWidth(const Box& b) { return std::max(1.0, 1 / b.ratio); }
void setHalfWidth(Box& b, double hw) {
    b.hw = std::clamp(hw, smallestHalfWidth(b), kLargestHalf);
    b.hh = b.hw * b.ratio;
}

void applyButton(Box& b) {
    if (b.button == kNoButton) return;
    const double step = b.button == kShrink ? -1 : 1;
    if (b.integral) {
        if (b.button == kShrink ? b.hw > 1 && b.hh > 1 : b.hw < kLargestHalf && b.hh < kLargestHalf) {
            b.hw += step;
            b.hh += step;
        }
    } else if (b.hw + step >= smallestHalfWidth(b)) {
        setHalfWidth(b, b.hw + step);
    }
}

// The wheel halves the box per notch turned away from the user and doubles it per notch
// toward (8x with Shift), about its centre.
void scaleBox(Box& b, int notches, int modifiers) {
    const double f = std::pow(modifiers & kModShift ? 8.0 : 2.0, -std::clamp(notches, -60, 60));
    if (b.integral) {
        b.hw = std::floor(std::clamp(b.hw * f, 1.0, kLargestHalf));
        b.hh = std::floor(std::clamp(b.hh * f, 1.0, kLargestHalf));
    } else {
        setHalfWidth(b, b.hw * f);
    }
}

void placeBox(const Box& b) {
    zoomarea = {b.cx - b.hw, b.cy - b.hh, b.cx + b.hw, b.cy + b.hh};
    zoomrect = {static_cast<int>(zoomarea.left), static_cast<int>(zoomarea.top), static_cast<int>(zoomarea.right),
                static_cast<int>(zoomarea.bottom)};
}

void drawBox(Overlay& o, const Box& b) {
    OutlineLine lines[4];
    boxOutline(zoomrect, b.cx, b.cy, boxangle, lines);
    o.show(lines, 4);
}

// The box handling shared by both kinds once the box has its size.
int runBox(Box& b, bool skipStaleMoves) {
    Overlay o;
    timerStart(kMainWindow, kZoomTimer, kZoomTimerMillis);
    boxangle = 0;
    int stale = skipStaleMoves ? kStaleMoves : 0;
    int result = 0;
    bool done = false;
    Message m;
    while (!done && nextMessage(m)) {
        if (staleMove(m, stale)) continue;
        if (!fromMain(m)) {
            dispatchOther(m);
        } else {
            switch (m.kind) {
            case kMsgTimer:
                if (m.a == kZoomTimer)
                    b.resizeDue = true;
                else
                    dispatchOther(m);
                break;
            case kMsgMouseMove:
                applyButton(b);
                o.erase();
                b.cx = static_cast<double>(m.a);
                b.cy = static_cast<double>(m.b);
                placeBox(b);
                drawBox(o, b);
                break;
            case kMsgMouseDown:
            case kMsgRightDown:
                b.button = m.kind == kMsgMouseDown ? kShrink : kGrow;
                b.cx = static_cast<double>(m.a);
                b.cy = static_cast<double>(m.b);
                break;
            case kMsgMouseUp:
            case kMsgRightUp:
                b.button = kNoButton;
                break;
            case kMsgWheel: {
                int x, y, notches, modifiers;
                wheelParts(m, x, y, notches, modifiers);
                o.erase();
                scaleBox(b, notches, modifiers);
                placeBox(b);
                drawBox(o, b);
                break;
            }
            case kMsgKeyDown:
                if (m.a == kKeyEnter || m.a == kKeySpace) {
                    fig.rotation = boxangle;
                    result = 1;
                    done = true;
                } else if (m.a == kKeyEscape) {
                    done = true;
                } else if (m.a == kKeyLeft || m.a == kKeyRight) {
                    o.erase();
                    boxangle += m.a == kKeyLeft ? -1 : 1;
                    if (boxangle <= -360 || boxangle >= 360) boxangle = 0;
                    drawBox(o, b);
                }
                break;  // other keys are dropped, and so are their letters below
            case kMsgChar:
                break;
            case kMsgFrameClick:
                done = true;
                break;
            default:
                dispatchOther(m);
                break;
            }
        }
        if (!done && b.button != kNoButton && b.resizeDue) {
            o.erase();
            applyButton(b);
            placeBox(b);
            drawBox(o, b);
            b.resizeDue = false;
        }
        o.flush();
    }
    o.clear();
    timerStop(kMainWindow, kZoomTimer);
    return result;
}

// The vertical and horizontal line through (x, y) across the whole picture.
void drawCrosshair(Overlay& o, int x, int y) {
    if (x < 0 || x >= picwidth || y < 0 || y >= picheight) {
        o.clear();
        return;
    }
    const OutlineLine lines[2] = {{x, 0, x, picheight - 1}, {0, y, picwidth - 1, y}};
    o.show(lines, 2);
}

// The band's one-pixel edges; each pixel of the edge appears once.
void drawBand(Overlay& o, const BoxRect& r) {
    if (r.left == r.right || r.top == r.bottom) {
        o.clear();
        return;
    }
    OutlineLine lines[4];
    int n = 0;
    lines[n++] = {r.left, r.top, r.right, r.top};
    lines[n++] = {r.left, r.bottom, r.right, r.bottom};
    if (r.bottom - r.top > 1) {
        lines[n++] = {r.left, r.top + 1, r.left, r.bottom - 1};
        lines[n++] = {r.right, r.top + 1, r.right, r.bottom - 1};
    }
    o.show(lines, n);
}

int freeBox() {
    zoomrect = {-1, -1, -1, -1};
    Overlay o;
    Message m;
    int stale = kStaleMoves;
    int ax = 0, ay = 0;
    for (bool anchored = false; !anchored;) {
        if (!nextMessage(m)) return 0;
        if (staleMove(m, stale)) continue;
        if (cancels(m)) {
            o.clear();
            return 0;
        }
        if (fromMain(m) && m.kind == kMsgMouseMove) {
            drawCrosshair(o, static_cast<int>(m.a), static_cast<int>(m.b));
        } else if (fromMain(m) && m.kind == kMsgMouseDown) {
            o.clear();
            ax = static_cast<int>(m.a);
            ay = static_cast<int>(m.b);
            anchored = true;
        } else {
            dispatchOther(m);
        }
    }

    BoxRect band = {ax, ay, ax, ay};
    int mx = ax, my = ay;
    for (bool fixed = false; !fixed;) {
        if (!nextMessage(m) || cancels(m)) {
            o.clear();
            return 0;
        }
        if (fromMain(m) && m.kind == kMsgMouseMove) {
            mx = static_cast<int>(m.a);
            my = static_cast<int>(m.b);
            band = {std::min(ax, mx), std::min(ay, my), std::max(ax, mx), std::max(ay, my)};
            drawBand(o, band);
        } else if (fromMain(m) && m.kind == kMsgMouseDown) {
            fixed = true;
        } else {
            dispatchOther(m);
        }
    }
    o.clear();

    zoomrect = band;
    zoomarea = {double(band.left), double(band.top), double(band.right), double(band.bottom)};
    Box b;
    b.integral = true;
    b.hw = std::abs(mx - ax) / 2;
    b.hh = std::abs(my - ay) / 2;
    b.cx = (band.left + band.right) / 2.0;
    b.cy = (band.top + band.bottom) / 2.0;
    return runBox(b, false);
}

}  // namespace

void boxOutline(const BoxRect& r, double cx, double cy, int angle, OutlineLine out[4]) {
    const double t = angle * 0.01745329;
    const double c = std::cos(t), s = std::sin(t);
    const double xs[4] = {double(r.left), double(r.right), double(r.right), double(r.left)};
    const double ys[4] = {double(r.top), double(r.top), double(r.bottom), double(r.bottom)};
    int px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = static_cast<int>(cx + (xs[i] - cx) * c - (ys[i] - cy) * s);
        py[i] = static_cast<int>(cy + (ys[i] - cy) * c + (xs[i] - cx) * s);
    }
    for (int i = 0; i < 4; ++i) out[i] = {px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4]};
}

int zoomBox() {
    if (aspect == 0) return freeBox();
    Box b;
    // Until the mouse moves the box stands over the middle of the figure area.
    int x0, x1, y0, y1;
    if (figureRegion(x0, x1, y0, y1)) {
        b.ratio = double(y1 - y0) / (x1 - x0);
        b.cx = (x0 + x1) / 2;
        b.cy = (y0 + y1) / 2;
    } else {
        b.ratio = aspect == 2 ? 1 : 0.75;
        b.cx = picwidth / 2;
        b.cy = picheight / 2;
    }
    // A figure area one pixel high or wide has no shape worth keeping.
    if (!(b.ratio > 0)) b.ratio = aspect == 2 ? 1 : 0.75;
    setHalfWidth(b, fig.rsteps / 4.0);
    placeBox(b);
    return runBox(b, true);
}

int pickPoint() {
    Message m;
    while (nextMessage(m)) {
        if (cancels(m)) return 0;
        if (fromMain(m) && m.kind == kMsgMouseDown) {
            zoomrect.left = static_cast<int>(m.a);
            zoomrect.top = static_cast<int>(m.b);
            return 1;
        }
        // A move only changes where the pointer is; the click carries its own position.
        if (!(fromMain(m) && m.kind == kMsgMouseMove)) dispatchOther(m);
    }
    return 0;
}

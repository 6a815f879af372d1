// The plot sequence of New Plot and Continue Draw, the driver's hooks and the throttled
// message pump that keeps the window live while a plot runs.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "figure/fpsig.h"
#include "figure/figure.h"
#include "formulas/orbit.h"
#include "files/files.h"
#include "shell/shell.h"
#include "shell/internal.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

namespace {

// The toolkit is asked for input at most this often; between times a pixel costs one
// clock read.
constexpr long long kPumpMillis = 3;
// These names are references into shellstate, so writing to them changes the shared state and not
// a copy private to this file.
long long& lastPump = shellstate.lastPump;
std::unique_ptr<ThreadPool>& pool = shellstate.pool;

// A null result means plotting without a pool, when one thread is configured or the hardware
// offers no more. Otherwise the pool is kept from plot to plot and resized only when the wanted
// count has changed.
ThreadPool* plotPool() {
    const int n = shellstate.plotthreads > 0 ? shellstate.plotthreads : ThreadPool::hardwareThreads();
    if (n <= 1) return nullptr;
    if (!pool) pool = std::make_unique<ThreadPool>(n);
    else if (pool->size() != n) pool->resize(n);
    return pool.get();
}

// While workers write the picture the view shows a copy of it, brought up to date from the
// areas the plot reports finished: a repaint (colour cycling, an exposed window) then never
// reads bytes a worker is writing.
std::vector<uint8_t>& viewCopy = shellstate.viewCopy;
bool& viewingCopy = shellstate.viewingCopy;

// The area is cut to the picture first: x = -3 with w = 10 becomes x = 0 with w = 7. The width
// must shrink before x is set to 0, or the overhang would be lost.
void copyArea(int x, int y, int w, int h) {
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > picwidth) w = picwidth - x;
    if (y + h > picheight) h = picheight - y;
    // The w > 0 test matters because a negative width would become a huge size in memcpy. Rows are
    // stored bottom first, hence the reversed index.
    for (int row = y; row < y + h && w > 0; row++) {
        const size_t at = static_cast<size_t>(picheight - row - 1) * picwidth + x;
        std::memcpy(viewCopy.data() + at, picbits + at, static_cast<size_t>(w));
    }
}

void workersRunning(bool running) {
    if (running) {
        viewCopy.assign(picbits, picbits + static_cast<size_t>(picwidth) * picheight);
        viewingCopy = true;
        viewSetPicture(viewCopy.data(), picwidth, picheight);
    } else {
        viewingCopy = false;
        viewSetPicture(picbits, picwidth, picheight);
        viewCopy.clear();
        viewCopy.shrink_to_fit();
    }
}

// What acts in the window while a plot runs.
class WindowHooks : public PlotHooks {
public:
    void pump() override { plotPump(nullptr); }
    bool show(int x, int y, int w, int h) override {
        if (viewingCopy) copyArea(x, y, w, h);
        viewUpdate(x, y, w, h);
        return true;
    }
    void workers(bool running) override { workersRunning(running); }
    void paint() override { viewUpdate(0, 0, picwidth, picheight); }
    void reference(double fraction) override { deepReference(nullptr, fraction); }
};

}  // namespace

void plotPump(void*) {
    const long long now = clockMillis();
    if (now - lastPump < kPumpMillis) return;
    lastPump = now;
    Message m;
    while (peekMessage(m)) {
        if (m.kind == kMsgQuit) {
            // Leave the plot first; the loop sees the quit message afterwards.
            stopflag = 1;
            // The quit message is put back for the main loop, and the break is essential: the next
            // peek would otherwise fetch the same message again.
            postMessage(m);
            break;
        }
        dispatchMessage(m);  // no accelerators while plotting
    }
}

void deferWhilePlotting(const Message& m) {
    stopflag = 1;
    std::vector<Message>& held = shellstate.deferred;
    if (m.kind == kMsgWheel && !held.empty() && held.back().kind == kMsgWheel) {
        int x, y, n, mods, x2, y2, n2, mods2;
        wheelParts(held.back(), x, y, n, mods);
        wheelParts(m, x2, y2, n2, mods2);
        if (mods == mods2) {
            held.back() = wheelMessage(m.window, x2, y2, n + n2, mods);
            return;
        }
    }
    // A key held down is kept for as many steps as a history holds, and a little more.
    if (held.size() < 2 * kHistoryViews) held.push_back(m);
}

// Zero stands for the hardware's thread count, and negative values are stored as zero. The running
// plot is not affected, as runDriver asks for its pool once at the start.
void setPlotThreads(int threads) { shellstate.plotthreads = threads < 0 ? 0 : threads; }

void restoreScrollRanges() {
    scrollSetRange(kScrollH, 0, scrollmaxx + 1, true);
    scrollSetRange(kScrollV, 0, scrollmaxy + 1, true);
}

void runDriver(bool withAutosave) {
    WindowHooks hooks;
    PlotSettings s;
    s.stopflag = &stopflag;
    s.pool = plotPool();
    s.palcolors = palcolors;
    s.autocentre = autocentre;
    s.fparmed = fparmed.load();
    s.progress = &plotprogress;
    s.hooks = &hooks;
    PlotTarget t;
    t.bits = picbits;
    t.picwidth = picwidth;
    t.picheight = picheight;
    lastPump = -1000;
    cursorSet(kCursorPlot);
    plotting = 1;
    const PlotResult res = runPlot(fig, t, s);
    storePlotResult(fig, res);
    deepnote = res.deepignored;
    if (res.autocentreUsed) autocentre = 0;
    fparmed.store(res.fparmed);
    fptraps.fetch_add(res.faults);
    // What follows a plot: the beeps (no picture, no square of whole blocks, "Alert"), the
    // auto-save of the figure as the plot left it, the changed mark.
    if (!res.ran || res.sizeFallback) beep();
    if (res.ran && alertflag) beep();
    if (res.ran && withAutosave && autosave > 0) autoSaveFigure();
    if (res.ran) changed = 1;
    plotting = 0;
    cursorSet(kCursorArrow);
    viewUpdate(0, 0, picwidth, picheight);
    dumpViewForTests();
    for (const Message& m : std::exchange(shellstate.deferred, {})) postMessage(m);
}

void plotSequence(int kind) {
    if (kind == kPlotNew) {
        if (nothingToPlot(fig)) {
            scrollfrozen = 0;
            restoreScrollRanges();
            return;
        }
        cursorSet(kCursorWait);
        fig.continueflag = 0;
        statusHide();
        if (!fig.regionmode && fig.code1 != 4 && fig.penmode == 0) clearFigureArea();
        scrollx = scrolly = 0;
        scrollfrozen = 1;
        viewSetOffset(0, 0);
        viewUpdate(0, 0, picwidth, picheight);
        cursorSet(kCursorArrow);
    } else {
        statusHide();
        scrollx = scrolly = 0;
        scrollfrozen = 1;
        viewSetOffset(0, 0);
    }

    menuAttach(false);
    bool timer = false;
    if (autosave > 0) {
        timer = timerStart(kMainWindow, kAutoSaveTimer, 60000) != 0;
        if (!timer) messageBox("Timer not available for autosave option.", "", kBoxOk, kIconWarning);
    }
    hyperflag = (fig.cj != 0 || fig.ck != 0 || fig.hj != 0 || fig.hk != 0) ? 1 : 0;
    for (int bar : {kScrollH, kScrollV}) {
        scrollSetPos(bar, 0, false);
        scrollSetRange(bar, 0, 0, true);
    }
    runDriver(true);
    noteView();
    scrollfrozen = 0;
    restoreScrollRanges();
    if (timer) {
        timerStop(kMainWindow, kAutoSaveTimer);
        autosave = 1;
    }
    menuAttach(true);
    menuGrey(kCmdContinue, fig.continueflag != 1);

    cursorSet(kCursorArrow);
    statusUnhide();
}

void autoSaveTick() {
    if (!autosave || zooming) return;
    // From 1, the first tick gives 2 and the 29th gives 30, which still returns; the 30th gives 31
    // and saves. Ticks during a zoom are not counted.
    if (++autosave <= 30) return;
    autosave = 1;
    // The resume point is written into fig before the save so that the file contains it. The orbit
    // pointer may be null, and the two constants then keep their values; a published column of 200
    // is stored as 199.
    if (plotprogress.orbit) {
        fig.contcr = plotprogress.orbit->pcr;
        fig.contci = plotprogress.orbit->pci;
    }
    fig.contcol = static_cast<int>(plotprogress.column) - 1;
    autoSaveFigure();
}

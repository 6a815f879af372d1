// The view history of each drawing window: the views plotted or opened in it, newest last,
// and Ctrl+Z / Ctrl+Shift+Z that go back and forward through them. The Undo command and its
// one-step undo file are apart from this.
#include <algorithm>
#include <cstring>

#include "figure/figure.h"
#include "resources/menu.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "shell/state.h"
#include "surfaces/surfaces.h"

namespace {

// The current window's history; a window keeps its own, found by its figure block.
ViewHistory& currentHistory() {
    const FigureRecord* window = curwindow < numwindows ? drawwin[curwindow].figures : nullptr;
    std::vector<ViewHistory>& all = shellstate.histories;
    for (ViewHistory& h : all)
        if (h.window == window) return h;
    all.push_back({window, {}, -1});
    return all.back();
}

// The live figure as a view: what it shows, without how far a plot of it got.
FigureRecord currentView() {
    Figure f = fig;
    f.continueflag = f.contbufcol = 0;
    f.contcr = f.contci = f.contcol = 0;
    f.tessx0 = f.tessx1 = f.tessy0 = f.tessy1 = 0;
    FigureRecord rec{};
    encodeRecord(f, rec);
    return rec;
}

bool sameView(const FigureRecord& a, const FigureRecord& b) {
    const bool sameDeep = a.deep == b.deep || (a.deep && b.deep && *a.deep == *b.deep);
    return sameDeep && a.longiterations == b.longiterations && std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

}  // namespace

void noteView() {
    ViewHistory& h = currentHistory();
    const FigureRecord view = currentView();
    if (h.at >= 0 && sameView(h.views[h.at], view)) return;
    // A step's plot may settle its view (sizes, a turn made into corners): the step's place.
    if (shellstate.steppingViews && h.at >= 0) {
        h.views[h.at] = view;
        return;
    }
    h.views.erase(h.views.begin() + (h.at + 1), h.views.end());
    h.views.push_back(view);
    if (h.views.size() > kHistoryViews) h.views.erase(h.views.begin());
    h.at = static_cast<int>(h.views.size()) - 1;
}

void noteOpenedView() {
    deepnote = 0;
    noteView();
}

void stepView(int direction) {
    ViewHistory& h = currentHistory();
    const int to = h.at + direction;
    if (zooming || selecting || to < 0 || to >= static_cast<int>(h.views.size())) {
        beep();
        return;
    }
    if (writeUndoFile) writeUndoFile();
    h.at = to;
    FigureRecord view = h.views[to];
    apply(view);
    refreshMenus();
    changed = 1;
    shellstate.steppingViews = true;
    plotSequence(kPlotNew);
    shellstate.steppingViews = false;
}

bool viewStepKey(const Message& m) {
    if (m.kind != kMsgKeyDown || m.window != kMainWindow) return false;
    for (int i = 0; i < kIdKorvoCount; i++) {
        const Accelerator& a = kIdKorvo[i];
        if ((a.command == kCmdViewBack || a.command == kCmdViewForward) && a.key == m.a &&
            a.modifiers == (m.b & (kModShift | kModCtrl | kModAlt)))
            return true;
    }
    return false;
}

void forgetClosedWindows() {
    std::vector<ViewHistory>& all = shellstate.histories;
    std::erase_if(all, [](const ViewHistory& h) {
        for (int i = 0; i < numwindows; i++)
            if (drawwin[i].figures == h.window) return false;
        return true;
    });
}

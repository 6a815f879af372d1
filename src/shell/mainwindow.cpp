// The main window's procedure: size and scrolling, keys and letters, mouse, the automatic
// save timer, system commands and context help for menu items.
#include <algorithm>

#include "engine/engine.h"
#include "figure/figure.h"
#include "files/files.h"
#include "palette/palette.h"
#include "shell/dialogs.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "shell/zoom.h"
#include "surfaces/surfaces.h"

namespace {

// Turns the main window's messages into commands, scrolling, key actions and plot control, and
// shuts the window down. mainWindowProc sorts messages by kind and passes most of the work to
// helpers, which share the scroll offsets and limits and the flags plotting, stopflag and
// helpmode. During a plot, a key or click can set stopflag instead of starting work. Closing goes
// through the save question before destroyMainWindow.
void placeView() { viewSetOffset(scrollx, scrolly); }

// After a command or key: a window it closed takes its views along, and the hot-key line
// shows the depth of the figure now current (a file opened, a view stepped to).
void afterCommand() {
    forgetClosedWindows();
    if (statusid == kHotKeyText) showStatusText(kHotKeyText);
}

void onSize(int w, int h) {
    clientwidth = w;
    clientheight = h;
    // The limit is the part of the picture that does not fit: 1000 columns in a client width of
    // 600 give 400, and an old offset of 450 is pulled back to 400. A window wider than the
    // picture gives 0.
    scrollmaxx = std::max(0, picwidth - w);
    scrollx = std::min(scrollx, scrollmaxx);
    scrollmaxy = std::max(0, picheight - h);
    scrolly = std::min(scrolly, scrollmaxy);
    // Frozen bars are left alone, but the offsets are already clamped and the view is still placed
    // by them.
    if (!scrollfrozen) {
        scrollSetPos(kScrollH, scrollx, false);
        scrollSetPos(kScrollV, scrolly, false);
        restoreScrollRanges();
    }
    placeView();
}

void onScroll(int bar, int code, int thumb) {
    // Frozen bars (a plot or a selection runs) take nothing, the wheel's requests included.
    if (scrollfrozen) return;
    // pos refers to scrollx or scrolly itself, so n carries the trial value until it has been
    // clamped.
    int& pos = bar == kScrollH ? scrollx : scrolly;
    const int max = bar == kScrollH ? scrollmaxx : scrollmaxy;
    int n = pos;
    switch (code) {
    case kScrollLineUp: n -= 5; break;
    case kScrollLineDown: n += 5; break;
    case kScrollPageUp: n -= 50; break;
    case kScrollPageDown: n += 50; break;
    case kScrollThumbPosition: n = thumb; break;
    default: break;
    }
    // Page up from 30 gives -20, which becomes 0. The upper test comes second, so a limit of 0
    // also ends at 0.
    if (n < 1) n = 0;
    if (n > max) n = max;
    if (n == pos) return;
    pos = n;
    scrollSetPos(bar, n, true);
    placeView();
}

void onKeyDown(int key) {
    if (fig.quarterflag) return;
    // cycleKey gets the key even during a plot; only a key it does not take stops the plot. With
    // quarterflag set neither happens.
    const int taken = cycleKey(key);
    editorslot = -1;
    if (plotting && !taken) stopflag = 1;
}

void onChar(int c) {
    if (plotting) return;
    switch (c) {
    case 'B': columnOutline(); break;
    case 'Z': zoomKey(); break;
    case 'J': juliaPreviewKey(); break;
    case 'P': pickConstantKey(); break;
    case 'C':
        clearFigureArea();
        viewUpdate(0, 0, picwidth, picheight);
        break;
    case 'S': quickSave(false); break;
    case 'F': quickSave(true); break;
    case 'Q': quickLoad(false); break;
    case 'R': quickLoad(true); break;
    default: break;
    }
}

// The help topic of a command chosen with F1; the command itself is not run.
void commandInHelpMode(int id) {
    // Help mode is used up by one command, whether or not that command has a topic.
    helpmode = 0;
    const int topic = helpContext(id);
    if (topic) {
        cursorSet(kCursorWait);
        statusHide();
        showHelp(topic);
        cursorSet(kCursorArrow);
    } else if (id == kCmdHelpIndex) {
        doCommand(id);
    }
}

// With done set, only the minimized flag follows the command; otherwise windowShow is called too.
void onSysCommand(int cmd, bool done) {
    if (helpmode) {
        helpmode = 0;
        if (int topic = sysHelpContext(cmd)) {
            showHelp(topic);
            return;
        }
    }
    switch (cmd) {
    case kSysClose:
        // Closing during a plot only asks the plot to stop; this request ends without the save
        // question and without destroying the window.
        if (plotting) {
            stopflag = 1;
            return;
        }
        if (warnflag && changed && saveChangesQuestion && !saveChangesQuestion()) return;
        destroyMainWindow();
        return;
    case kSysMaximize:
    case kSysRestore:
        minimized = 0;
        break;
    case kSysMinimize:
        minimized = 1;
        break;
    default:
        break;
    }
    if (!done) {
        if (cmd == kSysMinimize) windowShow(kShowMinimized);
        if (cmd == kSysMaximize) windowShow(kShowMaximized);
        if (cmd == kSysRestore) windowShow(kShowNormal);
    }
}

}  // namespace

void columnOutline() {
    if (!picbits || !coltable1) return;
    int a = 0, b = picwidth, t = 0;
    // Limits the work to one quarter, b being exclusive: in a 640 by 480 picture sector 4 covers
    // columns 320 to 639 from row 240 down. Other values take the whole picture.
    switch (fig.sector) {
    case 1: b = picwidth / 2; break;
    case 2: a = picwidth / 2; break;
    case 3: b = picwidth / 2; t = picheight / 2; break;
    case 4: a = picwidth / 2; t = picheight / 2; break;
    default: break;
    }
    cursorSet(kCursorWait);
    // m ends as the smallest table entry not above row t, or stays picheight when no column has
    // one.
    int m = picheight;
    for (int c = a; c < b; ++c) {
        if (t <= coltable1[c] && coltable1[c] < m) m = coltable1[c];
        // The clamped value is stored in the table and outlasts this call. With 480 rows an entry
        // of 480 leaves m alone and becomes 479.
        if (coltable1[c] > picheight - 1) coltable1[c] = static_cast<int16_t>(picheight - 1);
    }
    // Rows lie bottom first in picbits, so row 0 of 480 starts at 479 * picwidth.
    if (t < m) {
        // The brush and pen of palette colour 0 fill the rectangle, its edges included.
        for (int y = t; y < m && y < picheight; ++y)
            for (int x = a; x < b; ++x) picbits[static_cast<size_t>(picheight - 1 - y) * picwidth + x] = kClearByte;
    }
    if (m != 0) {
        PlotTarget target{picbits, picwidth, picheight};
        LineSink sink;
        drawLine(target, sink, a, t, b, t, 0);
        drawLine(target, sink, a, t, a, m - 1, 0);
        drawLine(target, sink, b, t, b, m - 1, 0);
        // Joins the rectangle's lower edge to the row just above each column's entry; entries
        // above t are passed over.
        for (int c = a; c < b; ++c)
            if (t <= coltable1[c] && coltable1[c] < picheight) drawLine(target, sink, c, m - 1, c, coltable1[c] - 1, 0);
    }
    viewUpdate(0, 0, picwidth, picheight);
    cursorSet(kCursorArrow);
}

long mainWindowProc(const Message& m) {
    switch (m.kind) {
    case kMsgCommand:
        if (helpmode) {
            commandInHelpMode(static_cast<int>(m.a));
            return 0;
        }
        doCommand(static_cast<int>(m.a));
        afterCommand();
        return 0;
    case kMsgSize: onSize(static_cast<int>(m.a), static_cast<int>(m.b)); return 0;
    case kMsgHScroll: onScroll(kScrollH, static_cast<int>(m.a), static_cast<int>(m.b)); return 0;
    case kMsgVScroll: onScroll(kScrollV, static_cast<int>(m.a), static_cast<int>(m.b)); return 0;
    case kMsgKeyDown:
        // A view-step key must not reach onKeyDown during a plot, where it would set stopflag
        // unless cycleKey took it.
        if (plotting && viewStepKey(m))
            deferWhilePlotting(m);
        else
            onKeyDown(static_cast<int>(m.a));
        return 0;
    case kMsgChar:
        onChar(static_cast<int>(m.a));
        afterCommand();
        return 0;
    case kMsgMouseDown:
        // Outside a plot a click matters only while the palette editor is open. Adding the scroll
        // offset gives picture coordinates: x 10 with scrollx 50 is column 60.
        if (plotting)
            stopflag = 1;
        else if (paletteEditorWindow())
            paletteEditorPick(static_cast<int>(m.a) + scrollx, static_cast<int>(m.b) + scrolly);
        return 0;
    case kMsgWheel: wheelZoom(m); return 0;
    case kMsgTimer:
        if (m.a == kAutoSaveTimer) autoSaveTick();
        return 0;
    case kMsgSysCommand: onSysCommand(static_cast<int>(m.a), m.b != 0); return 0;
    case kMsgMenuSelect:
        // Kept because the menu-help message tests these flags to see whether the highlighted item
        // can be chosen.
        menuflags = static_cast<int>(m.b);
        showStatusText(statusTextId(m.a, m.b));
        return 0;
    case kMsgMenuHelp:
        // Help mode lasts only for an item that is chosen: with nothing to choose the next
        // command runs as usual.
        if (!(menuflags & (kMenuGreyed | kMenuFlagPopup))) {
            helpmode = 1;
            if (!menuChooseHighlighted()) helpmode = 0;
        }
        return 0;
    case kMsgActivate:
        if (m.a) realisePalette(palslot);
        return 0;
    default:
        return 0;
    }
}

long pictureWindowProc(const Message& m) {
    switch (m.kind) {
    case kMsgKeyDown:
        // A key that cycleKey takes leaves the full view open; any other key closes it, as a click
        // or system command does.
        if (cycleKey(static_cast<int>(m.a))) return 0;
        [[fallthrough]];
    case kMsgMouseDown:
    case kMsgSysCommand:
        fullViewClose();
        picturewindow = 0;
        return 0;
    default:
        return 0;
    }
}

void destroyMainWindow() {
    if (plotting) stopflag = 1;
    // Settings are written before any teardown, and the surfaces are released only after the full
    // view and the main window have been closed.
    writeSettings(currentSettings());
    fullViewClose();
    picturewindow = 0;
    windowDestroyMain();
    releaseSurfaces();
    postQuit(0);
}

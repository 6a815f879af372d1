// Drawing windows: storing the working state into the current window, loading a window,
// switching, opening and closing windows, and their items in the Window menu.
#include <algorithm>
#include <cstring>
#include <string>

#include "palette/palette.h"
#include "resources/strings.h"
#include "surfaces/internal.h"
#include "surfaces/strings.h"

namespace {

size_t pictureBytes() { return static_cast<size_t>(picwidth) * picheight; }

// Every window's item reads "N: title", the number as its key for the first nine.
std::string windowItemLabel(int n, const char* title) {
    return (n < 9 ? "&" : "") + std::to_string(n + 1) + ": " + menuName(title);
}

void resetScroll() {
    if (surfaceScrollReset) {
        surfaceScrollReset(std::max(0, picwidth - visiblewidth), std::max(0, picheight - visibleheight));
    }
}

// Window n becomes current and its state is copied in; the working surface already has its size.
void enterWindow(int n) {
    DrawingWindow& w = drawwin[n];
    const int old = w.recency;
    for (int i = 0; i < numwindows; i++) {
        if (i != n && drawwin[i].recency > old) drawwin[i].recency--;
    }
    w.recency = 50;
    curwindow = n;
    menuGrey(kCmdUndo, true);

    for (int k = 0; k < 4; k++) {
        copyRecord(workset.records[k], w.figures[k]);
        workset.figvalue[k] = w.figvalue[k];
    }
    std::memcpy(coltable1, w.coltable1, sizeof(int16_t) * kColumns);
    std::memcpy(coltable2, w.coltable2, sizeof(int16_t) * kColumns);
    figurenumber = 0;
    palslot = kLoadedSlot;
    apply(workset.records[0]);
    if (figureMenuRefresh) figureMenuRefresh();

    // The window's palette comes back as the loaded palette; the slot is made if missing so
    // that the picture is shown in its own colours and can be cycled.
    if (slotExists(kLoadedSlot)) {
        animatePalette(kLoadedSlot, 0, palcolors, w.palette);
    } else {
        createSlot(kLoadedSlot, w.palette, palcolors);
    }
    std::memcpy(palstore[kLoadedSlot], w.palette, sizeof w.palette);
    realisePalette(kLoadedSlot);

    std::memcpy(picbits, w.bits, pictureBytes());
    resetScroll();
    if (surfaceSetTitle) surfaceSetTitle(w.title.c_str());
    viewUpdate(0, 0, picwidth, picheight);
}

// Gives the working surface the size of window n; the column tables restart with it.
int fitWorkingSurface(int n) {
    if (drawwin[n].width == picwidth && drawwin[n].height == picheight) return 1;
    if (!setPictureSize(drawwin[n].width)) return 0;
    resetColumnTables();
    return 1;
}

}  // namespace

int storeWindow() {
    DrawingWindow& w = drawwin[curwindow];
    if (!picbits || !w.bits) return 0;
    if (w.width != picwidth || w.height != picheight) {
        auto* bits = static_cast<uint8_t*>(allocBlock(pictureBytes()));
        if (!bits) {
            beep();
            return 0;
        }
        freeBlock(w.bits);
        w.bits = bits;
    }

    if (figurenumber >= 0 && figurenumber < 4) store(workset.records[figurenumber]);
    for (int k = 0; k < 4; k++) {
        copyRecord(w.figures[k], workset.records[k]);
        w.figvalue[k] = workset.figvalue[k];
    }
    PalEntry entries[kPaletteEntries];
    int n = getPaletteEntries(palslot, 0, palcolors, entries);
    std::memcpy(w.palette, entries, sizeof(PalEntry) * n);
    std::memcpy(w.coltable1, coltable1, sizeof(int16_t) * kColumns);
    std::memcpy(w.coltable2, coltable2, sizeof(int16_t) * kColumns);
    w.width = picwidth;
    w.height = picheight;
    std::memcpy(w.bits, picbits, pictureBytes());
    if (surfaceTitle) w.title = surfaceTitle();
    return 1;
}

int loadWindow(int n) {
    if (n < 0 || n >= numwindows || !picbits) return 0;
    if (!fitWorkingSurface(n)) return 0;
    enterWindow(n);
    return 1;
}

int switchWindow(int n) {
    if (n < 0 || n >= numwindows) return 0;
    if (!storeWindow()) return 0;
    return loadWindow(n);
}

int newWindow() {
    if (numwindows <= 0 || numwindows >= kMaxWindows) return 0;
    if (!storeWindow()) return 0;
    const int n = numwindows;
    if (!createWindow(drawwin[n], picwidth, picheight)) {
        outOfMemory();
        return 0;
    }
    numwindows++;
    const char* title = loadString(kStrNewPlot);
    menuAppend(kPopupWindow, kCmdWindow1 + n, windowItemLabel(n, title).c_str());
    if (surfaceSetTitle) surfaceSetTitle(title);
    menuGrey(kCmdCloseWindow, numwindows <= 1);
    menuGrey(kCmdNewWindow, numwindows >= kMaxWindows);
    for (int i = 0; i < n; i++) drawwin[i].recency--;
    drawwin[n].recency = 50;
    curwindow = n;
    return 1;
}

int closeWindow() {
    if (numwindows <= 1) return 0;
    const int closing = curwindow;
    // The window used most recently after the closing one; it becomes current.
    int next = -1;
    for (int i = 0; i < numwindows; i++) {
        if (i != closing && (next < 0 || drawwin[i].recency > drawwin[next].recency)) next = i;
    }
    // Resize first, so that a shortage leaves the closing window in place.
    if (!fitWorkingSurface(next)) return 0;

    closingwindow = 1;
    releaseWindow(drawwin[closing]);
    for (int i = closing + 1; i < numwindows; i++) {
        drawwin[i - 1] = drawwin[i];
        relabelWindowItem(i - 1, drawwin[i - 1].title.c_str());
    }
    drawwin[numwindows - 1] = DrawingWindow{};
    numwindows--;
    if (next > closing) next--;
    menuGrey(kCmdNewWindow, numwindows >= kMaxWindows);
    menuGrey(kCmdCloseWindow, numwindows <= 1);
    for (int i = 0; i < numwindows; i++) drawwin[i].recency++;

    enterWindow(next);
    closingwindow = 0;
    if (figureMenuRefresh) figureMenuRefresh();
    menuDelete(kCmdWindow1 + numwindows);
    return 1;
}

void relabelWindowItem(int n, const char* label) {
    if (n < 0 || n >= kMaxWindows || !menuAttached()) return;
    menuRelabel(kCmdWindow1 + n, windowItemLabel(n, label).c_str());
    if (n < numwindows && label != drawwin[n].title.c_str()) drawwin[n].title = label;
    if (!closingwindow && figureMenuRefresh) figureMenuRefresh();
}

// Start-up of the surfaces (display checks, memory, palettes) and their release.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "palette/palette.h"
#include "resources/strings.h"
#include "surfaces/internal.h"
#include "surfaces/strings.h"

// Holds the shared state of the drawing surfaces and takes it from display check to allocated,
// blanked buffers and back to nothing. The names below are references into this one object, so
// assigning a fresh state resets them all at once. Start-up releases whatever was held, checks the
// display, allocates, and hands the picture to the view only once it is blanked. A failed
// allocation goes back through the same release code, which therefore has to cope with a partly
// built state.
SurfaceState surfacestate;

DrawingWindow (&drawwin)[kMaxWindows] = surfacestate.drawwin;
int& numwindows = surfacestate.numwindows;
int& curwindow = surfacestate.curwindow;
uint8_t*& picbits = surfacestate.picbits;
uint8_t*& thumbbits = surfacestate.thumbbits;
int16_t*& coltable1 = surfacestate.coltable1;
int16_t*& coltable2 = surfacestate.coltable2;
int& visiblewidth = surfacestate.visiblewidth;
int& visibleheight = surfacestate.visibleheight;
double& scalex = surfacestate.scalex;
double& scaley = surfacestate.scaley;
const char* (*&surfaceTitle)() = surfacestate.title;
void (*&surfaceSetTitle)(const char*) = surfacestate.setTitle;
void (*&surfaceScrollReset)(int, int) = surfacestate.scrollReset;
int& closingwindow = surfacestate.closingwindow;

// The release has to come first: overwriting the state would lose the only pointers to the blocks.
void resetSurfaceState() {
    releaseSurfaces();
    surfacestate = SurfaceState{};
}

namespace {

int& allocCountdown = surfacestate.allocCountdown;

// The display must show at least 16 colours and at most 8 bits through a palette.
int checkDisplay() {
    bool palette = true;
    int bits = 8;
    displayCaps(palette, bits);
    if (!palette) {
        // Without a palette, 4 to 7 bits only brings this message and start-up goes on; below 4
        // bits the second message follows and start-up ends.
        if (bits < 8) messageBox(loadString(kStrNeedPalette), loadString(kStrNeedPaletteCaption), kBoxOk, kIconInfo);
        if (bits < 4) {
            messageBox(loadString(kStrNeedColour), loadString(kStrNeedColourCaption), kBoxOk, kIconInfo);
            return 0;
        }
    }
    if (bits >= 9) {
        messageBox(loadString(kStrNeed256), loadString(kStrNeed256Caption), kBoxOk, kIconInfo);
        return 0;
    }
    // More than 8 bits has already been refused, so 236 applies to exactly 8 bits and 16 to
    // anything less.
    palcolors = bits > 7 ? 236 : 16;
    int w = 0, h = 0;
    screenSize(w, h);
    // Scale relative to a 640 x 480 screen: 1280 x 960 gives 2.0 both ways.
    scalex = w / 640.0;
    scaley = h / 480.0;
    visiblewidth = std::min(w, 1024);
    visibleheight = std::min(h, 768);
    return 1;
}

}  // namespace

// Makes the n-th allocation from now fail, once: after failAllocation(3) two calls go through, the
// third returns null and later ones work again. Zero or a negative n turns this off.
void failAllocation(int n) { allocCountdown = std::max(n, 0); }

void* allocBlock(size_t size) {
    if (allocCountdown > 0 && --allocCountdown == 0) return nullptr;
    return std::malloc(size);
}

void freeBlock(void* p) { std::free(p); }

void outOfMemory() { messageBox(loadString(kStrOutOfMemory), "", kBoxOk, kIconWarning); }

// The record is overwritten without freeing what it held, so the caller must pass a window that is
// already released.
int createWindow(DrawingWindow& w, int width, int height) {
    w = DrawingWindow{};
    w.bits = static_cast<uint8_t*>(allocBlock(static_cast<size_t>(width) * height));
    w.figures = static_cast<FigureRecord*>(allocBlock(sizeof(FigureRecord) * 5));
    w.coltable1 = static_cast<int16_t*>(allocBlock(sizeof(int16_t) * kColumns));
    w.coltable2 = static_cast<int16_t*>(allocBlock(sizeof(int16_t) * kColumns));
    // All four blocks are requested before this single test; releaseWindow can take any mix of
    // them because freeing null does nothing.
    if (!w.bits || !w.figures || !w.coltable1 || !w.coltable2) {
        releaseWindow(w);
        return 0;
    }
    std::memset(w.bits, kClearByte, static_cast<size_t>(width) * height);
    std::memset(static_cast<void*>(w.figures), 0, sizeof(FigureRecord) * 5);
    std::memset(w.coltable1, 0, sizeof(int16_t) * kColumns);
    std::memset(w.coltable2, 0, sizeof(int16_t) * kColumns);
    for (PalEntry& e : w.palette) e = {0, 0, 0, kPalReserved};
    w.width = width;
    w.height = height;
    w.title = loadString(kStrNewPlot);
    return 1;
}

void releaseWindow(DrawingWindow& w) {
    freeBlock(w.bits);
    freeBlock(w.figures);
    freeBlock(w.coltable1);
    freeBlock(w.coltable2);
    // Resetting the record drops the freed pointers, so a second release does not free them again.
    w = DrawingWindow{};
}

int startSurfaces() {
    releaseSurfaces();
    if (!checkDisplay()) return 0;

    picwidth = 1024;
    picheight = 768;
    const size_t picsize = static_cast<size_t>(picwidth) * picheight;
    picbits = static_cast<uint8_t*>(allocBlock(picsize));
    thumbbits = static_cast<uint8_t*>(allocBlock(kThumbWidth * kThumbHeight));
    coltable1 = static_cast<int16_t*>(allocBlock(sizeof(int16_t) * kColumns));
    coltable2 = static_cast<int16_t*>(allocBlock(sizeof(int16_t) * kColumns));
    // The window is created only if the four blocks before it were obtained. If it fails it has
    // already released its own blocks, and releaseSurfaces then frees the rest.
    if (!picbits || !thumbbits || !coltable1 || !coltable2 || !createWindow(drawwin[0], picwidth, picheight)) {
        outOfMemory();
        releaseSurfaces();
        return 0;
    }
    numwindows = 1;
    curwindow = 0;
    drawwin[0].recency = 50;
    std::memset(picbits, kClearByte, picsize);
    std::memset(thumbbits, kClearByte, kThumbWidth * kThumbHeight);
    // Needs picheight and both tables in place; with 768 rows each coltable1 entry becomes 1536.
    resetColumnTables();
    visiblewidth = std::min(visiblewidth, picwidth);
    visibleheight = std::min(visibleheight, picheight);

    createPalettes();
    palslot = 0;
    realisePalette(0);
    viewSetPicture(picbits, picwidth, picheight);
    return 1;
}

void releaseSurfaces() {
    for (DrawingWindow& w : drawwin) releaseWindow(w);
    numwindows = 0;
    curwindow = 0;
    freeBlock(picbits);
    freeBlock(thumbbits);
    freeBlock(coltable1);
    freeBlock(coltable2);
    // Null pointers make a repeated release harmless, and clearArea and resetColumnTables return
    // early on them.
    picbits = thumbbits = nullptr;
    coltable1 = coltable2 = nullptr;
    releasePalettes();
    viewSetPicture(nullptr, 0, 0);
}

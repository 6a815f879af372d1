// The working surface: picture sizes, resizing, clearing a figure area, the column tables.
#include <algorithm>
#include <cstring>

#include "surfaces/internal.h"

namespace {

// Picks a picture size from a fixed table, allocates the working picture at that size and fills
// all of it or one quarter with the clear byte. A resize looks up the size, swaps the shared
// buffer and its dimensions, then clears and tells the view and the hooks. Clearing and repainting
// read picbits, picwidth and picheight together, so the three must always match. A resize leaves
// the column tables alone; resetColumnTables fills them from picheight, so it belongs after the
// resize.
struct Size {
    int w, h;
};
const Size kSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 960}, {1600, 1200},
                       {2048, 1536}, {3200, 2400}, {4096, 3072}, {6400, 4800}};

}  // namespace

// The first match is the smallest only because kSizes ascends: 700 x 500 gives 800 x 600.
void pictureSizeHolding(int width, int height, int& w, int& h) {
    for (const Size& s : kSizes) {
        if (s.w >= width && s.h >= height) {
            w = s.w;
            h = s.h;
            return;
        }
    }
    w = 6400;
    h = 4800;
}

void pictureSize(int width, int& w, int& h) { pictureSizeHolding(width, 0, w, h); }

int setPictureSize(int width, int height) {
    int w = 0, h = 0;
    pictureSizeHolding(width, height, w, h);
    // Each width occurs once in the table, so comparing widths settles the height too. The picture
    // is then kept uncleared.
    if (w == picwidth && picbits) return 1;

    // Allocated before the old picture is freed, so a failure leaves the old one in use.
    auto* bits = static_cast<uint8_t*>(allocBlock(static_cast<size_t>(w) * h));
    if (!bits) {
        beep();
        return 0;
    }
    freeBlock(picbits);
    picbits = bits;
    picwidth = w;
    picheight = h;
    viewSetPicture(picbits, picwidth, picheight);   // the view never holds the freed picture
    int sw = 0, sh = 0;
    screenSize(sw, sh);
    visiblewidth = std::min({sw, 1024, picwidth});
    visibleheight = std::min({sh, 768, picheight});
    // Sector 0 makes the clear below cover the whole new buffer, not a quarter.
    fig.sector = 0;
    clearFigureArea();
    viewUpdate(0, 0, picwidth, picheight);
    fig.continueflag = 0;
    if (figureMenuRefresh) figureMenuRefresh();
    if (surfaceScrollReset) {
        surfaceScrollReset(std::max(0, picwidth - visiblewidth), std::max(0, picheight - visibleheight));
    }
    return 1;
}

void repaintPicture() { viewUpdate(0, 0, picwidth, picheight); }

void clearFigureArea() { clearArea(fig.sector); }

void clearArea(int sector) {
    if (!picbits) return;
    const int hw = picwidth / 2, hh = picheight / 2;
    int x0 = 0, y0 = 0, x1 = picwidth, y1 = picheight;
    // In a 640 x 480 picture, sector 2 is columns 320 to 639 and rows 0 to 239, which are buffer
    // rows 479 down to 240.
    switch (sector) {
        case 1: x1 = hw; y1 = hh; break;
        case 2: x0 = hw; y1 = hh; break;
        case 3: y0 = hh; x1 = hw; break;
        case 4: x0 = hw; y0 = hh; break;
        default: break;
    }
    // Rows are stored bottom-up: row y from the top is buffer row picheight - 1 - y.
    for (int y = y0; y < y1; y++) {
        std::memset(picbits + static_cast<size_t>(picheight - 1 - y) * picwidth + x0, kClearByte, x1 - x0);
    }
    viewUpdate(x0, y0, x1 - x0, y1 - y0);
}

void resetColumnTables() {
    if (!coltable1 || !coltable2) return;
    for (int c = 0; c < kColumns; c++) {
        // At most 2 * 4800 = 9600, which fits int16_t.
        coltable1[c] = static_cast<int16_t>(2 * picheight);
        coltable2[c] = 0;
    }
}

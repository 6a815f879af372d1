// Line drawing into the picture and onto the screen with a digital differential step.
#include <cstddef>
#include <cstdlib>

#include "engine/engine.h"

static void setPoint(const PlotTarget& t, const LineSink& sink, int x, int y, int colour) {
    if (sink.setPixel) sink.setPixel(sink.ctx, x, y, colour, 0);
    if (t.bits) {
        // Both branches clip: a steep line must not write past the picture either.
        if (x >= 0 && y >= 0 && x < t.picwidth && y < t.picheight)
            t.bits[static_cast<size_t>(t.picheight - y - 1) * t.picwidth + x] =
                static_cast<uint8_t>(colour + 10);
    } else if (sink.setPixel) {
        sink.setPixel(sink.ctx, x, y, colour, 1);
    }
}

void drawLine(const PlotTarget& t, const LineSink& sink, int x0, int y0, int x1, int y1,
              int colour) {
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int x = x0, y = y0, sum = 0;
    if (dx >= dy) {
        for (int i = 0; i <= dx; i++) {
            setPoint(t, sink, x, y, colour);
            x += sx;
            sum += dy;
            if (sum >= dx) {
                y += sy;
                sum -= dx;
            }
        }
    } else {
        for (int i = 0; i <= dy; i++) {
            setPoint(t, sink, x, y, colour);
            y += sy;
            sum += dx;
            if (sum >= dy) {
                x += sx;
                sum -= dy;
            }
        }
    }
}

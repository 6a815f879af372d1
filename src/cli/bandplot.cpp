// One band of a plot through the engine's band target.
#include <cstring>

#include "cli/bands.h"
#include "surfaces/surfaces.h"

int plotBand(const Figure& f, int width, int height, int first, int rows, uint8_t* out, size_t stride,
             const PlotSettings& settings) {
    // The picture starts cleared to colour 0, as korvo-render's whole picture does.
    for (int r = 0; r < rows; r++) memset(out + size_t(r) * stride, kClearByte, size_t(width));
    if (nothingToPlot(f)) return 1;   // as New Plot
    Figure g = f;
    g.continueflag = 0;
    PlotTarget target;
    target.bits = out;
    target.picwidth = width;
    target.picheight = height;
    target.stride = long(stride);
    target.bandtop = first;
    target.bandrows = rows;
    const PlotResult res = runPlot(g, target, settings);
    return res.ran && !res.continueflag;
}

// Sizes, figures fitted to a size, pieces of a poster, frame names, colours and the check
// that ties a piece to its picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/bands.h"
#include "cli/zoompath.h"
#include "figure/deepregion.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

void posterSize(int width, int& w, int& h) {
    if (width <= kColumns) {
        pictureSize(width, w, h);
        return;
    }
    w = width;
    // The product is formed in 64 bits, as three times a large width may not fit an int. The 2
    // does the rounding: width 4001 gives 12005 / 4 = 3001, for 3000.75.
    h = int((int64_t(width) * 3 + 2) / 4);   // 3/4 of the width, rounded to the nearest row
}

// Only the length of the down vector changes, so its direction and the region's width stay. For a
// length of 0.75 and a picture of 1600 x 900 the factor is 0.5625 / 0.75 = 0.75.
Figure shapedFigure(const Figure& f, int width, int height) {
    // Asked of the figure before any change, so that putRegion gets the form the region came in.
    const bool deep = deepRegionOf(f) != nullptr;
    DeepShape r = regionOf(f, false);
    const double aspect = double(height) / double(width), now = std::hypot(r.downx, r.downy);
    // The negated test also catches a NaN length. A figure that already fits is returned as it is,
    // so it picks up no rounding.
    if (!(now > 0) || std::abs(now - aspect) <= 1e-12 * aspect) return f;
    Figure g = f;
    r.downx *= aspect / now;
    r.downy *= aspect / now;
    putRegion(r, g, deep);
    return g;
}

// Keeps the plot's share of the picture width: 400 steps at an old width of 800 become 800 at
// 1600, and a height of 1200 then gives 600 isteps. An unknown old width (0 or less) leaves rsteps
// unscaled, apart from the clamp to 1..w.
Figure fitFigure(const Figure& f, int oldw, int w, int h) {
    Figure g = f;
    const int64_t from = oldw > 0 ? oldw : w;
    int64_t rsteps = int64_t(f.rsteps) * w / from;
    g.rsteps = int(std::clamp<int64_t>(rsteps, 1, w));
    if (g.rsteps > w / 2) g.sector = 0;
    g.isteps = int(int64_t(h) * g.rsteps / w);
    if (g.isteps > h && g.regionmode != 1 && g.code1 != 4) g.isteps = h;
    g.continueflag = 0;
    return g;
}

// The end of piece i is computed just as the start of piece i + 1, so no row is lost or doubled:
// 10 rows in 4 pieces give 2, 3, 2 and 3.
void pieceRows(int height, int i, int n, int& first, int& rows) {
    first = int(int64_t(i - 1) * height / n);
    rows = int(int64_t(i) * height / n) - first;
}

std::string frameName(const std::string& output, int k, int frames) {
    const size_t slash = output.rfind('/');
    size_t dot = output.rfind('.');
    // A dot in a directory name is no extension: "out.d/film" becomes "out.d/film_00007".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = output.size();
    int digits = 5;
    // Five digits up to 99999 frames, then one more for each further power of ten, so the names of
    // a film sort in frame order.
    for (int n = frames; n >= 100000; n /= 10) digits++;
    char number[24];
    snprintf(number, sizeof number, "_%0*d", digits, k);
    return output.substr(0, dot) + number + output.substr(dot);
}

void shownColours(Rgb out[256]) {
    PalEntry entries[kPaletteEntries] = {};
    const int n = getPaletteEntries(palslot, 0, kDistinctEntries, entries);
    Rgb rgb[kDistinctEntries];
    for (int i = 0; i < kDistinctEntries; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
    displayColours(rgb, n, out);
}

std::string pictureCheck(const Figure& f, int width, int height, int aa, const Rgb table[256]) {
    // The figure as its record holds it (every field, no padding), then the rest.
    const Figure saved = fig;
    // store() writes the global figure, so f takes its place for the call and the saved one is put
    // back.
    fig = f;
    FigureRecord rec;
    // Bytes that store() leaves alone must be the same each time, or equal figures could get
    // different checks.
    memset(&rec, 0, sizeof rec);
    store(rec);
    fig = saved;
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(rec.bytes, sizeof rec.bytes);
    const int32_t sizes[] = {width, height, aa, f.rsteps, f.isteps, f.sector};
    mix(sizes, sizeof sizes);
    for (int i = 0; i < 256; i++) mix(&table[i], 3);
    char text[20];
    // Padded with zeros to 16 digits, the exact length parsePieceNote asks for.
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

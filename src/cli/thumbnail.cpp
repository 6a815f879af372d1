// Thumbnails: an area-averaged reduction of the working picture to an RGB PNG.
#include "cli/thumbnail.h"

#include <algorithm>
#include <vector>

#include "cli/bands.h"
#include "cli/outfile.h"
#include "surfaces/surfaces.h"

int writeThumbnail(const std::string& path, int size, std::string& error) {
    const int w = picwidth, h = picheight;
    const int longer = std::max(w, h);
    // A 3000 x 2000 picture at size 256 gives 256 x 170. The lower limit of 1 is for very flat
    // pictures: 5000 x 10 would otherwise come out with a height of 0.
    const int tw = size >= longer ? w : std::max(1, int((long long)w * size / longer));
    const int th = size >= longer ? h : std::max(1, int((long long)h * size / longer));
    PictureOut out;
    out.kind = kPng;
    out.rgb = true;
    out.width = tw;
    out.height = th;
    Rgb table[256];
    shownColours(table);
    if (!out.open(path)) {
        error = out.error;
        return 0;
    }
    std::vector<uint8_t> row(size_t(tw) * 3);
    for (int ty = 0; ty < th; ty++) {
        // Neighbouring bands share their border, so no picture row is skipped or counted twice: 10
        // rows into 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. At least one row per band keeps
        // n above zero.
        const int y0 = int((long long)ty * h / th), y1 = std::max(y0 + 1, int((long long)(ty + 1) * h / th));
        for (int tx = 0; tx < tw; tx++) {
            const int x0 = int((long long)tx * w / tw), x1 = std::max(x0 + 1, int((long long)(tx + 1) * w / tw));
            long r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < y1; y++) {
                const uint8_t* src = picbits + size_t(h - 1 - y) * w;   // rows are stored bottom-up
                for (int x = x0; x < x1; x++, n++) {
                    // Colours are averaged, not palette indices, as the mean of two indices can be
                    // an unrelated colour.
                    const Rgb& c = table[src[x]];
                    r += c.r, g += c.g, b += c.b;
                }
            }
            uint8_t* p = &row[size_t(tx) * 3];
            // Adding n / 2 rounds to nearest: a sum of 1019 over 4 pixels gives 255, not 254.
            p[0] = uint8_t((r + n / 2) / n);
            p[1] = uint8_t((g + n / 2) / n);
            p[2] = uint8_t((b + n / 2) / n);
        }
        if (!out.row(row.data())) {
            error = out.error.empty() ? "the PNG encoder failed" : out.error;
            return 0;
        }
    }
    if (!out.commit()) {
        error = out.error;
        return 0;
    }
    return 1;
}

// korvo-thumbnails: plots the ten example presets at 96 x 72 with the engine and writes them
// as RLE8 BMP files into a C++ data file (resources/thumbnails_data.inc).
// Usage: korvo-thumbnails OUTPUT.inc
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/engine.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/codecs.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

namespace {

// The figure as Use Example leaves it, drawn into a picture of the thumbnail's size.
std::vector<uint8_t> plotExample(int n) {
    resetFigureState();
    picwidth = kThumbWidth;
    picheight = kThumbHeight;
    resetfigure(0);
    fig.startcolor = 0;
    fig.endcolor = palcolors - 1;
    runExample(n + 1);
    fig.sliceflag = 1;
    fig.rsteps = kThumbWidth;
    fig.isteps = kThumbHeight;
    fig.extracolor = 0;
    fig.quarterflag = 0;
    fig.addflag = 0;
    fig.multflag = 0;
    std::vector<uint8_t> bits(static_cast<size_t>(kThumbWidth) * kThumbHeight, kClearByte);
    fpArmFull();
    PlotTarget target{bits.data(), kThumbWidth, kThumbHeight};
    PlotSettings settings;
    settings.palcolors = palcolors;
    runPlot(fig, target, settings);
    return bits;
}

// Entry 0 black (the cleared picture), then three smooth colour waves: the pictures become
// the loaded palette when Use Example shows one, and a smooth ramp cycles well.
void smoothColours(Rgb* out) {
    const double kTurn = 6.283185307179586;
    out[0] = {0, 0, 0};
    for (int i = 1; i < kDistinctEntries; i++) {
        double t = kTurn * 3 * i / kDistinctEntries;
        auto wave = [t](double phase) {
            return static_cast<uint8_t>(127.5 + 120 * std::sin(t + phase));
        };
        out[i] = {wave(0), wave(kTurn / 3), wave(2 * kTurn / 3)};
    }
}

void writeArray(FILE* out, int n, const std::vector<uint8_t>& bmp) {
    std::fprintf(out, "const uint8_t kThumbnail%d[] = {", n);
    for (size_t i = 0; i < bmp.size(); i++)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", static_cast<unsigned>(bmp[i]));
    std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvo-thumbnails OUTPUT.inc\n");
        return 1;
    }
    Rgb entries[kDistinctEntries];
    smoothColours(entries);
    Rgb table[256];
    displayColours(entries, kDistinctEntries, table);

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "korvo-thumbnails: cannot write %s\n", argv[1]);
        return 3;
    }
    std::fprintf(out, "// Made by korvo-thumbnails from the ten example presets; do not edit.\n");
    for (int n = 0; n < 10; n++) {
        std::vector<uint8_t> bits = plotExample(n);
        writeArray(out, n, encodeBmp(bits.data(), kThumbWidth, kThumbHeight, kThumbWidth, table, false));
    }
    std::fprintf(out, "\nstruct ThumbnailEntry {\n    const uint8_t* data;\n    size_t size;\n};\n");
    std::fprintf(out, "constexpr int kThumbnailCount = 10;\nconst ThumbnailEntry kThumbnails[] = {\n");
    for (int n = 0; n < 10; n++) std::fprintf(out, "    {kThumbnail%d, sizeof kThumbnail%d},\n", n, n);
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "korvo-thumbnails: cannot write %s\n", argv[1]);
        return 3;
    }
    return 0;
}

// The figure a picture carries: korvo-render's PNGs hold the figure file of what they show
// (with the size, samples and colours), so the PNG alone plots its picture again; and
// --save-figure writes that figure file beside.
#include <cmath>
#include <cstdio>

#include "cli/bands.h"
#include "cli/render.h"
#include "cli/zoompath.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

namespace {

// A length m x 2^e as short decimal text, at any depth.
std::string lengthText(double m, long e) {
    char text[40];
    if (m == 0 || std::labs(e) < 900) {
        snprintf(text, sizeof text, "%.6g", std::ldexp(m, int(e)));
        return text;
    }
    const double d = std::log10(m) + double(e) * std::log10(2.0);
    const double k = std::floor(d);
    snprintf(text, sizeof text, "%.5fe%.0f", std::pow(10.0, d - k), k);
    return text;
}

}  // namespace

std::string figureSummary(const Figure& f) {
    const DeepShape r = regionOf(f, false);
    return "centre " + r.re + " " + r.im + ", width " + lengthText(std::hypot(r.width.x, r.width.y), long(r.width.e)) +
           ", iterations " + std::to_string(f.iterations);
}

std::vector<uint8_t> plottedFigureFile(const Figure& plotted) {
    const Figure loaded = fig;
    const WorkingSet set = workset;
    fig = plotted;
    // The plot's size is fitted again from the file's picture size by whoever loads it.
    fig.rsteps = loaded.rsteps;
    fig.isteps = loaded.isteps;
    fig.sector = loaded.sector;
    fig.continueflag = 0;
    std::vector<uint8_t> bytes = figureFileBytes();
    fig = loaded;
    workset = set;
    return bytes;
}

PngText figureChunk(const Figure& plotted, int width, int height, int aa, bool rgb, const Rgb table[256]) {
    PngFigure carried;
    carried.summary = figureSummary(plotted);
    carried.width = width;
    carried.height = height;
    carried.aa = aa;
    carried.rgb = rgb;
    std::copy(table, table + 256, carried.colours);
    carried.figure = plottedFigureFile(plotted);
    return pngFigureChunk(carried);
}

int writeFigureFile(const std::string& path, const Figure& plotted, std::string& error) {
    const std::vector<uint8_t> bytes = plottedFigureFile(plotted);
    OutputFile out;
    if (!out.open(path) || fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size() || !out.commit()) {
        error = out.error.empty() ? "the figure file could not be written" : out.error;
        return 0;
    }
    return 1;
}

void takeCarriedSettings(const PngFigure& carried, RenderOptions& opt) {
    if (!opt.size) {
        int w = 0, h = 0;
        posterSize(carried.width, w, h);
        opt.size = carried.width;
        opt.sizeHeight = w == carried.width && h == carried.height ? 0 : carried.height;
    }
    if (opt.batch.aa == 1) opt.batch.aa = carried.aa;
    if (carried.rgb && opt.output && pictureKindOf(opt.output) == kPng) opt.rgb = true;
}

void installCarriedColours(const PngFigure& carried, int slot) {
    PalEntry entries[kPaletteEntries] = {};
    for (int i = 0; i < kDistinctEntries; i++) {
        const Rgb& c = carried.colours[kFirstPictureByte + i];
        entries[i] = PalEntry{c.r, c.g, c.b, 1};
    }
    std::copy(entries, entries + kPaletteEntries, palstore[slot]);
    animatePalette(slot, 0, kDistinctEntries, entries);
}

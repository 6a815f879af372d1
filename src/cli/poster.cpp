// One picture made band by band: each band of rows is plotted, turned into output rows (the
// picture bytes, or with anti-aliasing the average colour of each pixel's samples) and
// written while the next band is plotted, so two bands are held however large the picture.
#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>
#include <new>
#include <vector>

#include "cli/bands.h"
#include "cli/interrupt.h"
#include "figure/fpsig.h"

namespace {

// Output row r of a band: the average of each pixel's aa x aa samples in the shown colours,
// taken in linear light (the light of a pixel is the mean of its samples' light). The band's
// rows are held bottom-up, `rows` sample rows in all.
void averageRow(const uint8_t* samples, size_t stride, int rows, int width, int aa, int r, const Rgb* table,
                uint8_t* out) {
    if (aa == 1) return colourRow(samples + size_t(rows - 1 - r) * stride, width, table, out);
    const uint64_t n = uint64_t(aa) * uint64_t(aa);
    for (int x = 0; x < width; x++) {
        uint64_t sr = 0, sg = 0, sb = 0;
        for (int b = 0; b < aa; b++) {
            const uint8_t* s = samples + size_t(rows - 1 - (r * aa + b)) * stride + size_t(x) * aa;
            for (int a = 0; a < aa; a++) {
                const Rgb& c = table[s[a]];
                sr += linearOf(c.r);
                sg += linearOf(c.g);
                sb += linearOf(c.b);
            }
        }
        out[3 * x] = codeOfLinear((sr + n / 2) / n);
        out[3 * x + 1] = codeOfLinear((sg + n / 2) / n);
        out[3 * x + 2] = codeOfLinear((sb + n / 2) / n);
    }
}

}  // namespace

void ProgressFeed::pump() { line->tick(); }

bool ProgressFeed::show(int, int y, int w, int h) {
    const int y0 = std::max(y, top), y1 = std::min(y + h, top + rows);
    if (y1 > y0) area += double(w) * (y1 - y0);
    const double f = std::min(1.0, area / (width * rows));
    line->part.store(f * units, std::memory_order_relaxed);
    line->tick();
    return true;
}

void colourRow(const uint8_t* row, int width, const Rgb* table, uint8_t* out) {
    for (int x = 0; x < width; x++) {
        const Rgb& c = table[row[x]];
        out[3 * x] = c.r, out[3 * x + 1] = c.g, out[3 * x + 2] = c.b;
    }
}

void feedProgress(PlotSettings& settings, ProgressFeed& feed) {
    if (feed.line && feed.line->on) settings.hooks = &feed;
}

int makePicture(const PictureJob& job, ProgressLine& progress, std::string& error) {
    const int aa = job.aa;
    const int planW = job.width * aa, planH = job.height * aa;
    const size_t sampleRow = size_t(planW) * size_t(aa);   // bytes of samples for one output row
    int band = job.bandRows > 0 ? job.bandRows : int(std::max<size_t>(1, kBandBudget / sampleRow));
    band = std::max(1, std::min(band, job.rows));

    // Two bands: one is written (and encoded) while the next is plotted.
    struct Band {
        std::vector<uint8_t> samples;
        int rows = 0;
    } bands[2];
    std::vector<uint8_t> line;
    try {
        bands[0].samples.assign(sampleRow * size_t(band), 0);
        if (band < job.rows) bands[1].samples.assign(sampleRow * size_t(band), 0);
        if (aa > 1 || job.rgb) line.assign(size_t(job.width) * 3, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return 0;
    }
    PictureOut out;
    out.kind = job.kind;
    out.width = job.width;
    out.height = job.rows;
    out.rgb = aa > 1 || job.rgb;
    out.uncompressed = job.uncompressed;
    std::copy(job.table, job.table + 256, out.table);
    out.texts = job.texts;
    out.resume = job.resume;
    if (!out.open(job.path)) {
        error = out.error;
        return 0;
    }
    auto writeBand = [&](const Band& b) {
        for (int r = 0; r < b.rows; r++) {
            const uint8_t* row = b.samples.data() + size_t(b.rows - 1 - r) * planW;
            if (out.rgb) {
                averageRow(b.samples.data(), size_t(planW), b.rows * aa, job.width, aa, r, job.table, line.data());
                row = line.data();
            }
            if (!out.row(row)) return 0;
        }
        return 1;
    };
    std::future<int> writing;
    auto written = [&] { return !writing.valid() || writing.get(); };

    std::atomic<int> stop{0};
    ProgressFeed bp(&progress, 0, 0, planW, 0);
    PlotSettings settings;
    settings.stopflag = &stop;
    settings.pool = job.pool;
    settings.palcolors = palcolors;
    settings.autocentre = autocentre;
    settings.fparmed = fparmed.load();   // every band and frame with the same exceptions armed
    settings.deepTolerance = job.deepTolerance;
    feedProgress(settings, bp);
    const int end = job.first + job.rows;
    int k = 0;
    progress.advance(out.rows);   // rows a stopped run made (--resume)
    for (int y = job.first + out.rows; y < end; y += band, k ^= 1) {
        Band& b = bands[k];
        b.rows = std::min(band, end - y);
        bp.top = y * aa;
        bp.rows = b.rows * aa;
        bp.units = b.rows;
        bp.area = 0;
        setPlotStop(&stop);
        const int complete = !interrupted() && plotBand(job.figure, planW, planH, y * aa, b.rows * aa,
                                                        b.samples.data(), size_t(planW), settings);
        setPlotStop(nullptr);
        if (!written()) {
            error = out.error;
            return 0;
        }
        if (!complete || interrupted()) {
            out.abort();
            return -1;
        }
        try {
            writing = std::async(std::launch::async, writeBand, std::cref(b));
        } catch (const std::system_error&) {
            if (!writeBand(b)) {   // no thread to spare: written here
                error = out.error;
                return 0;
            }
        }
        progress.advance(b.rows);
    }
    if (!written()) {
        error = out.error;
        return 0;
    }
    if (interrupted()) {
        out.abort();
        return -1;
    }
    if (!out.commit()) {
        error = out.error;
        return 0;
    }
    return 1;
}

bool madeBefore(const PictureJob& job) {
    if (job.kind != kPng) return false;
    PngIn in;
    const bool rgb = job.aa > 1 || job.rgb;
    if (!in.open(job.path) || in.width != job.width || in.height != job.rows || in.rgb != rgb) return false;
    std::string figure, note;
    for (const PngText& t : job.texts) (t.key == kPngFigureKey ? figure : note) = t.text;
    if (in.figure != figure || in.note != note) return false;
    std::vector<uint8_t> row(size_t(job.width) * (rgb ? 3 : 1));
    for (int y = 0; y < job.rows; y++)
        if (!in.row(row.data())) return false;
    return true;
}

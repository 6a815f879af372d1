// korvo-render's band work: a poster or one piece of it, or the frames of a film, each
// picture made band by band from the figure in force.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/bands.h"
#include "cli/batch.h"
#include "cli/interrupt.h"
#include "cli/render.h"
#include "cli/zoompath.h"
#include "files/files.h"

namespace {

// Turns the options and the figure in force into one PictureJob, then runs it through makePicture:
// once for a poster or a piece of one, once a frame for a film. The size is settled first, because
// the sample limit, the figure's fit and the texts depend on it. The job points at a colour table
// on the stack, so a film recolours it in place between frames. Each picture's texts are rebuilt
// before it is made, as resuming compares them with the file already there. Failures print a
// message and become an exit status.
int notWritten(const std::string& path, const std::string& error) {
    fprintf(stderr, "korvo-render: cannot write %s: %s\n", path.c_str(), error.c_str());
    return kRenderNotWritten;
}

std::string sizeText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// Sorts makePicture's three results: negative goes to endByInterrupt, 0 reports the error text,
// positive is success.
int finished(int made, const PictureJob& job, const std::string& error) {
    if (made < 0) endByInterrupt();
    return made ? kRenderOk : notWritten(job.path, error);
}

}  // namespace

int renderInBands(const RenderOptions& opt, ThreadPool* pool) {
    const BatchOptions& b = opt.batch;
    int width = picwidth, height = picheight;
    if (opt.size) posterSize(opt.size, width, height);
    if (opt.sizeHeight) width = opt.size, height = opt.sizeHeight;
    // The limit is on samples, not output pixels: a width of 20000 passes with --aa 3 (60000) and
    // is refused with --aa 4 (80000). The product is taken in 64 bits so that it cannot wrap
    // before the comparison.
    if (int64_t(std::max(width, height)) * b.aa > kMaxPosterWidth) {
        fprintf(stderr, "korvo-render: --aa %d at %s plots %s samples; at most %d can be plotted each way\n", b.aa,
                sizeText(width, height).c_str(), sizeText(width * b.aa, height * b.aa).c_str(), kMaxPosterWidth);
        return kRenderBadArguments;
    }
    // Only a warning, since the frames are still valid pictures; 641 x 480 suggests 642x480.
    if (b.frames && (width % 2 || height % 2))
        fprintf(stderr, "korvo-render: the frames are %s: video encoders take even sizes only (--size %dx%d)\n",
                sizeText(width, height).c_str(), width + width % 2, height + height % 2);
    // With more pieces than rows, some piece would be empty.
    if (b.tiles > height) {
        fprintf(stderr, "korvo-render: --tile %d/%d: the picture has only %d rows\n", b.tile, b.tiles, height);
        return kRenderBadArguments;
    }
    Rgb table[256];
    shownColours(table);

    PictureJob job;
    // Scaled from the width the figure was fitted to, as a picture-size change of a load does.
    const int fitted = opt.figure && storedwidth > 0 ? storedwidth : picwidth;
    job.figure = fitFigure(fig, fitted, width * b.aa, height * b.aa);
    // The output size is enough here although the figure is fitted to samples: both sides grow by
    // the same aa, so the aspect is the same.
    if (opt.sizeHeight) job.figure = shapedFigure(job.figure, width, height);
    job.width = width;
    job.height = height;
    job.aa = b.aa;
    job.rows = height;
    job.bandRows = b.bandRows;
    job.path = opt.output;
    job.kind = pictureKindOf(opt.output);
    job.uncompressed = opt.rgb;
    job.rgb = opt.rgb && job.kind == kPng;
    job.resume = b.resume;
    job.table = table;
    job.pool = pool;
    job.deepTolerance = opt.blaTolerance;

    ProgressLine progress;
    progress.on = opt.progress;
    std::string error;
    // The picture carries its figure; --save-figure writes it beside (a film's for each frame).
    auto carry = [&] {
        job.texts.clear();
        if (job.kind == kPng) job.texts.push_back(figureChunk(job.figure, width, height, b.aa, job.rgb, job.table));
    };
    auto saveFigure = [&](int k) -> int {
        if (!opt.saveFigure) return kRenderOk;
        const std::string name = b.frames ? frameName(opt.saveFigure, k, b.frames) : opt.saveFigure;
        return writeFigureFile(name, job.figure, error) ? kRenderOk : notWritten(name, error);
    };

    if (!b.frames) {
        progress.what = sizeText(width, height);
        carry();
        if (b.tiles) {
            // Narrows the job from the whole height to this piece's rows; the note and the
            // progress total below rely on it.
            pieceRows(height, b.tile, b.tiles, job.first, job.rows);
            char note[160];
            snprintf(note, sizeof note, "piece %d/%d rows %d+%d of %dx%d check %s", b.tile, b.tiles, job.first,
                     job.rows, width, height, pictureCheck(job.figure, width, height, b.aa, table).c_str());
            // Must follow carry(), which empties the texts.
            job.texts.push_back(PngText{kPngNoteKey, note});
            progress.what += ", piece " + std::to_string(b.tile) + " of " + std::to_string(b.tiles);
        }
        progress.total = job.rows;
        // Needs the final texts and rows, as they are what the existing file is compared with. The
        // figure file is still written when the picture is kept.
        if (b.resume && madeBefore(job)) return saveFigure(0);
        const int made = makePicture(job, progress, error);
        if (made > 0) progress.finish();
        const int status = finished(made, job, error);
        return status == kRenderOk ? saveFigure(0) : status;
    }

    // Kept apart because the loop overwrites job.figure, while the colour cycling needs the first
    // figure for every frame.
    const Figure first = job.figure;
    Film film;
    if (b.to) {
        // The second figure is read for its region only: the working set, and with it the
        // report, stays the first file's.
        const WorkingSet keptSet = workset;
        const Figure keptFigure = fig;
        const int keptWidth = storedwidth, keptHeight = storedheight;
        FileOptions fo;
        fo.dataonly = 1;
        const int loaded = loadParameterFile(b.to, fo);
        const Figure second = fig;
        // Put back before the result is tested, so a failed load leaves the first file's state as
        // well.
        workset = keptSet;
        fig = keptFigure;
        storedwidth = keptWidth;
        storedheight = keptHeight;
        if (!loaded) {
            fprintf(stderr, "korvo-render: cannot load %s: %s\n", b.to, loadFailure().c_str());
            return kRenderBadInput;
        }
        warnIfDeepDataDamaged(b.to);
        film = filmTo(first, second, b.frames);
    } else if (b.zoom > 0) {
        film = filmZoom(first, b.zoom, b.frames);
    }
    const bool moves = b.to || b.zoom > 0;   // else every frame shows the first figure
    // --frame 7 with --frames 100 makes both ends 7; without --frame they are 1 and 100.
    const int k0 = b.frame ? b.frame : 1, k1 = b.frame ? b.frame : b.frames;
    progress.total = double(k1 - k0 + 1) * height;
    for (int k = k0; k <= k1; k++) {
        if (moves) job.figure = frameFigure(film, k);
        // The shift comes from the frame number, not from the previous frame, so a frame made
        // alone matches the one in a full run: step 3 gives 0 at frame 1 and 12 at frame 5.
        if (b.cycle) cycledColours(first, long(k - 1) * b.cycle, table);
        carry();
        job.path = frameName(opt.output, k, b.frames);
        progress.what = "frame " + std::to_string(k) + " of " + std::to_string(b.frames) + ", " + sizeText(width, height);
        if (b.resume && madeBefore(job)) {
            // Kept frames count as done work, or the line would never reach its total.
            progress.advance(height);
            if (saveFigure(k) != kRenderOk) return kRenderNotWritten;
            continue;
        }
        const int made = makePicture(job, progress, error);
        // The first failure ends the film; the frames finished before it stay, and --resume can
        // pick them up.
        if (made <= 0) return finished(made, job, error);
        if (saveFigure(k) != kRenderOk) return kRenderNotWritten;
    }
    progress.finish();
    return kRenderOk;
}

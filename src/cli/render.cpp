// korvo-render: start-up without a window (the null backend), the figure or the default
// figure, one plot, and the picture written by its extension.
#include "cli/render.h"
#include "cli/thumbnail.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/bands.h"
#include "cli/interrupt.h"
#include "engine/engine.h"
#include "engine/threadpool.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "files/output.h"
#include "files/report.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

void warnIfDeepDataDamaged(const char* path) {
    if (deepDataDamaged()) fprintf(stderr, "korvo-render: %s: %s\n", path, kDeepDataDamagedWarning);
}

// Why a load failed, as the program's Load command words it, with the reason when there is one.
std::string loadFailure() {
    // Two marks have texts of their own; any other mark is worded as an I/O error with its detail.
    std::string text = fileErrorMark() == kMarkNotFound      ? "Can't locate file."
                       : fileErrorMark() == kMarkNotLoadable ? "Can't load this file."
                                                             : std::string("I/O Error: ") + fileErrorDetail();
    const std::string reason = fileErrorReason();
    return reason.empty() ? text : text + " (" + reason + ")";
}

// The number must fill the text: "12px" stops strtol at the p and fails, and so does an empty or
// null text. On failure out keeps its old value, so callers can leave a default in it.
bool wholeNumber(const char* text, int lo, int hi, int& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

int usableThreads() {
    int n = ThreadPool::hardwareThreads(), task = 0;
    if (wholeNumber(getenv("SLURM_CPUS_PER_TASK"), 1, kMaxThreadSetting, task)) n = std::min(n, task);
    return std::max(n, 1);
}

namespace {

const char kUsage[] =
    "usage: korvo-render [FIGURE.kv] -o PICTURE.bmp|.gif|.png [--size WIDTH[xHEIGHT]] [--threads N] [--palette FILE.pl[:SLOT]|builtin:SLOT] "
    "[--rgb] [--report] [--aa N] [--tile I/N] [--band-rows R] [--save-figure FIGURE.kv] [--resume] [--quiet]\n"
    "                    [--center RE IM --width W] [--iterations N] [--bla-tolerance E]\n"
    "       korvo-render [FIGURE.kv] -o NAME.png --frames N [--to FIGURE2.kv | --zoom F] [--cycle STEP] [--frame K] [...]\n"
    "       korvo-render PICTURE.png -o AGAIN.png [...]\n"
    "       korvo-render --join OUT.png PIECE.png...\n"
    "       korvo-render --picture IN.bmp|.gif|.png -o PICTURE.bmp|.gif|.png [--rgb]\n"
    "       korvo-render [FIGURE.kv] --thumbnail SIZE -o THUMBNAIL";

// New Plot on the current figure: the figure area cleared unless the figure draws over the
// picture, then the plot driver.
void newPlot(bool progress, ThreadPool* pool, double deepTolerance) {
    if (nothingToPlot(fig)) return;  // as in the program
    fig.continueflag = 0;
    if (!fig.regionmode && fig.code1 != 4 && fig.penmode == 0) clearFigureArea();
    std::atomic<int> stop{0};
    PlotSettings settings;
    settings.stopflag = &stop;
    settings.pool = pool;
    settings.palcolors = palcolors;
    settings.autocentre = autocentre;
    settings.fparmed = fparmed.load();
    settings.deepTolerance = deepTolerance;
    ProgressLine line;
    line.on = progress;
    line.what = std::to_string(picwidth) + " x " + std::to_string(picheight);
    ProgressFeed feed(&line, 0, picheight, double(picwidth), 1);
    feedProgress(settings, feed);
    PlotTarget target;
    target.bits = picbits;
    target.picwidth = picwidth;
    target.picheight = picheight;
    setPlotStop(&stop);
    const PlotResult res = runPlot(fig, target, settings);
    setPlotStop(nullptr);
    storePlotResult(fig, res);
    if (res.autocentreUsed) autocentre = 0;
    fparmed.store(res.fparmed);
    if (!interrupted()) line.finish();
}

// --size with a figure file: the picture of that width, the figure area scaled with it.
int resizeFigure(int width) {
    // Read before the size change, which gives picwidth its new value. Without a stored width the
    // current picture is the one to scale from.
    const int oldw = storedwidth > 0 ? storedwidth : picwidth;
    const int sector = fig.sector;  // the picture-size change resets it
    if (!setPictureSize(width)) return 0;
    fig.sector = sector;
    // Scaled by new width over old: 320 at a width of 640 becomes 640 at 1280. The result is then
    // held to 1..picwidth, so shrinking cannot bring it to zero.
    long rsteps = long(fig.rsteps) * picwidth / (oldw > 0 ? oldw : picwidth);
    fig.rsteps = int(rsteps < 1 ? 1 : rsteps > picwidth ? picwidth : rsteps);
    storedwidth = picwidth;
    storedheight = picheight;
    // The record has to take the scaled values, because render() applies the same record again
    // after this returns.
    store(workset.records[figurenumber]);
    apply(workset.records[figurenumber]);
    return 1;
}

// The message of a picture that was not written, from the failure detail its writer left.
int notWritten(const std::string& path) {
    const std::string reason = fileErrorReason();
    fprintf(stderr, "korvo-render: cannot write %s: I/O Error: %s%s\n", path.c_str(), fileErrorDetail(),
            reason.empty() ? "" : (" (" + reason + ")").c_str());
    return kRenderNotWritten;
}

// The output (a film's first frame) checked before anything is plotted, with the code its
// writer would give: a missing folder, a folder, pipe or read-only file there are found at once.
int outputWritable(const RenderOptions& opt) {
    const BatchOptions& b = opt.batch;
    const std::string path = b.frames ? frameName(opt.output, b.frame ? b.frame : 1, b.frames) : opt.output;
    const int code = !opt.thumbnail && pictureKindOf(opt.output) == kGif ? 12 : 40;
    // A picture kept by --resume is not written again (one that is, is checked when it is).
    const bool kept = b.resume && access(path.c_str(), F_OK) == 0;
    if (!kept && !checkOutputFile(path, code)) return notWritten(path), 0;
    if (!opt.saveFigure) return 1;
    const std::string figure = b.frames ? frameName(opt.saveFigure, b.frame ? b.frame : 1, b.frames) : opt.saveFigure;
    if (!checkOutputFile(figure, 1)) return notWritten(figure), 0;
    return 1;
}

// The working picture as an RGB PNG in the colours it shows.
int writeRgbPng(const char* path, const std::vector<PngText>& texts) {
    PictureOut out;
    out.kind = kPng;
    out.width = picwidth;
    out.height = picheight;
    out.rgb = true;
    out.texts = texts;
    shownColours(out.table);
    std::vector<uint8_t> line(size_t(picwidth) * 3);
    int ok = out.open(path);
    for (int y = 0; ok && y < picheight; y++) {
        colourRow(picbits + size_t(picheight - 1 - y) * size_t(picwidth), picwidth, out.table, line.data());
        ok = out.row(line.data());
    }
    if (ok && out.commit()) return 1;
    fprintf(stderr, "korvo-render: cannot write %s: %s\n", path, out.error.c_str());
    return 0;
}

// The picture written by its extension, a PNG with the texts. 1 written, else the message
// is shown.
int writePicture(const RenderOptions& opt, ThreadPool* pool, const std::vector<PngText>& texts) {
    if (opt.rgb && pictureKindOf(opt.output) == kPng) return writeRgbPng(opt.output, texts);
    // A PNG's slices are compressed on the plot's threads, idle by then.
    const SliceRunner onPool = [pool](int n, const std::function<void(int)>& job) { pool->run(n, job); };
    int ok = 0;
    switch (pictureKindOf(opt.output)) {
        case kBmp: ok = writeBmp(opt.output, opt.rgb ? 1 : 0); break;
        case kGif: ok = writeGif(opt.output); break;
        case kPng: ok = writePng(opt.output, pool ? &onPool : nullptr, &texts); break;
        default: break;
    }
    return ok || (notWritten(opt.output), 0);
}

// The report taken when the figure file was loaded, printed once the picture is written.
std::string loadedReport;
// loadedReport counts only while this is true. render() clears it at the start and again when a
// view is given, which makes printReportToStdout take a new report from the figure as it then
// stands.
bool reportTaken = false;

int takeReport(const char* name) {
    TextReport report;
    if (!printReport(textSink(report), name)) return 0;
    loadedReport = report.text;
    reportTaken = true;
    return 1;
}

// Prints the kept report, or takes one now when none is kept, as with the default figure, which
// has no file load to take it at.
int printReportToStdout(const char* name) {
    if (!reportTaken && !takeReport(name)) return 0;
    fputs(loadedReport.c_str(), stdout);
    // The flush brings out a failed write, such as on a full disk, while it can still change the
    // exit status.
    return fflush(stdout) == 0;
}

}  // namespace

int parseRenderArguments(int argc, char** argv, RenderOptions& opt, const char*& error) {
    opt = RenderOptions();
    error = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                static std::string msg;
                msg = std::string(name) + " needs a value";
                error = msg.c_str();
                return nullptr;
            }
            return argv[++i];
        };
        if (strcmp(a, "-o") == 0) {
            if (!(opt.output = value("-o"))) return 0;
        } else if (strcmp(a, "--size") == 0) {
            const char* v = value("--size");
            if (!v) return 0;
            const char* x = strchr(v, 'x');
            const std::string w = x ? std::string(v, x) : v;
            if (!wholeNumber(w.c_str(), 1, 65535, opt.size) || (x && !wholeNumber(x + 1, 1, 65535, opt.sizeHeight))) {
                error = "--size takes WIDTH or WIDTHxHEIGHT, each 1 to 65535 pixels";
                return 0;
            }
        } else if (strcmp(a, "--threads") == 0) {
            const char* v = value("--threads");
            if (!v) return 0;
            if (!wholeNumber(v, 0, 1024, opt.threads)) {
                error = "--threads takes a number of 0 (every CPU the process may use) to 1024";
                return 0;
            }
        } else if (strcmp(a, "--palette") == 0) {
            if (!(opt.palette = value("--palette"))) return 0;
            if (!parsePaletteArgument(opt.palette, opt.colours, error)) return 0;
        } else if (strcmp(a, "--save-figure") == 0) {
            if (!(opt.saveFigure = value("--save-figure"))) return 0;
        } else if (strcmp(a, "--picture") == 0) {
            if (!(opt.picture = value("--picture"))) return 0;
        } else if (strcmp(a, "--thumbnail") == 0) {
            const char* v = value("--thumbnail");
            if (!v) return 0;
            if (!wholeNumber(v, 1, kMaxThumbnail, opt.thumbnail)) {
                error = "--thumbnail takes a size of 1 to 4096 pixels";
                return 0;
            }
        } else if (strcmp(a, "--rgb") == 0) {
            opt.rgb = true;
        } else if (strcmp(a, "--report") == 0) {
            opt.report = true;
        } else if (int used = parseViewArgument(argc, argv, i, opt, error)) {
            if (used < 0) return 0;
            i += used - 1;
        } else if (int used = parseBatchArgument(argc, argv, i, opt.batch, error)) {
            if (used < 0) return 0;
            i += used - 1;
        } else if (a[0] == '-' && a[1] != 0) {
            static std::string msg;
            msg = std::string("unknown option ") + a;
            error = msg.c_str();
            return 0;
        } else if (!opt.figure) {
            opt.figure = a;
        } else {
            error = "only one figure file can be given";
            return 0;
        }
    }
    if (!opt.centre[0] != !opt.width) {
        error = "--center and --width go together";
        return 0;
    }
    if (!checkBatchOptions(opt, error)) return 0;
    if (opt.batch.join) return 1;
    if (!opt.output && !opt.report) {
        error = "no output picture (-o PICTURE.bmp|.gif|.png)";
        return 0;
    }
    if (opt.picture && (opt.figure || opt.size || opt.palette || opt.report || !opt.output || inBands(opt))) {
        error = "--picture takes only -o PICTURE and --rgb";
        return 0;
    }
    if (opt.thumbnail) {
        // A file manager names the thumbnail as it likes; it is a PNG whatever the name.
        if (!opt.output || opt.picture || opt.size || opt.report || opt.rgb || inBands(opt)) {
            error = "--thumbnail takes a figure, -o THUMBNAIL, --palette and --threads only";
            return 0;
        }
        opt.size = opt.thumbnail;   // plotted at the picture size for it, then scaled down
        return 1;
    }
    if (opt.output && pictureKindOf(opt.output) == kNoPicture) {
        error = "the output picture must end in .bmp, .gif or .png";
        return 0;
    }
    return 1;
}

namespace {
int writeOrReport(const RenderOptions& opt, ThreadPool* pool, const Figure* plotted = nullptr,
                  const std::vector<PngText>& texts = {});
}

int render(const RenderOptions& given) {
    reportTaken = false;
    catchInterrupts();
    if (given.batch.join) return joinPieces(given);
    // A PNG in place of a figure file: the figure it carries, at its size, samples and colours.
    RenderOptions opt = given;
    PngFigure carried;
    const bool fromPng = opt.figure && pictureKindOf(opt.figure) == kPng;
    if (fromPng) {
        if (!readPngFigure(opt.figure, carried)) {
            fprintf(stderr, "korvo-render: cannot load %s: %s\n", opt.figure, loadFailure().c_str());
            return kRenderBadInput;
        }
        takeCarriedSettings(carried, opt);
        const char* error = nullptr;
        if (!checkBatchOptions(opt, error)) {
            fprintf(stderr, "korvo-render: %s plots again as %dx%d --aa %d: %s\n", opt.figure, carried.width,
                    carried.height, carried.aa, error);
            return kRenderBadArguments;
        }
    }
    if (opt.output && !outputWritable(opt)) return kRenderNotWritten;
    exhandle = 1;
    fpArmFull();
    const int threads = opt.threads > 0 ? opt.threads : usableThreads();
    std::unique_ptr<ThreadPool> pool;
    if (threads > 1) pool = std::make_unique<ThreadPool>(threads);
    if (!startSurfaces()) {
        fprintf(stderr, "korvo-render: out of memory\n");
        return kRenderNotWritten;
    }
    struct Release {
        ~Release() { releaseSurfaces(); }
    } release;

    std::string paletteError;
    if (opt.palette && !choosePalette(opt.colours, paletteError)) {
        fprintf(stderr, "korvo-render: %s\n", paletteError.c_str());
        return kRenderBadInput;
    }
    if (opt.picture) {
        if (!loadPictureNamed(opt.picture)) {
            fprintf(stderr, "korvo-render: cannot load %s: %s\n", opt.picture, loadFailure().c_str());
            return kRenderBadInput;
        }
        // A PNG keeps the figure it carries.
        std::vector<PngText> kept;
        PngFigure figure;
        if (pictureKindOf(opt.picture) == kPng && readPngFigure(opt.picture, figure)) kept.push_back(pngFigureChunk(figure));
        return writeOrReport(opt, pool.get(), nullptr, kept);
    }
    fig.sector = 0;
    clearFigureArea();

    if (opt.figure) {
        FileOptions fo;
        fo.nopicture = 1;  // the four figures as a Load reads them; their picture is what we make
        storedwidth = storedheight = 0;
        if (!(fromPng ? loadPngFigure(opt.figure, carried, fo) : loadParameterFile(opt.figure, fo))) {
            fprintf(stderr, "korvo-render: cannot load %s: %s\n", opt.figure, loadFailure().c_str());
            return kRenderBadInput;
        }
        warnIfDeepDataDamaged(opt.figure);
        // The report is the one the program prints right after loading the file.
        if (opt.report && !takeReport(opt.figure)) {
            fprintf(stderr, "korvo-render: the report could not be written\n");
            return kRenderNotWritten;
        }
        // The picture takes the size first and the figure is applied again, as a load with
        // its picture does.
        // A picture made in bands is fitted to its size there.
        const int size = inBands(opt) ? 0 : opt.size;
        const int ok = size ? resizeFigure(size) : storedwidth > 0 ? setPictureSize(storedwidth) : 1;
        if (!ok) {
            fprintf(stderr, "korvo-render: out of memory\n");
            return kRenderNotWritten;
        }
        apply(workset.records[figurenumber]);
    } else {
        if (opt.size && !inBands(opt) && !setPictureSize(opt.size)) {
            fprintf(stderr, "korvo-render: out of memory\n");
            return kRenderNotWritten;
        }
        setStartupFigure();
    }
    applyView(opt);
    if (opt.centre[0] || opt.iterations) reportTaken = false;   // the report shows the view given
    if (fromPng && !opt.palette) installCarriedColours(carried, opt.colours.slot);
    switchSlot(opt.colours.slot);   // checked above
    realisePalette(opt.colours.slot);

    if (opt.output && inBands(opt)) {
        const int status = renderInBands(opt, pool.get());
        if (status != kRenderOk) return status;
        RenderOptions reportOnly = opt;   // the picture is written
        reportOnly.output = nullptr;
        return writeOrReport(reportOnly, pool.get());
    }
    const Figure plotted = fig;
    if (opt.output) {
        newPlot(opt.progress, pool.get(), opt.blaTolerance);
        if (interrupted()) endByInterrupt();   // a stopped plot is not written
    }
    return writeOrReport(opt, pool.get(), &plotted);
}

namespace {

// The picture written by its extension (with the figure plotted, when there is one, beside it
// with --save-figure), and the report when asked for.
int writeOrReport(const RenderOptions& opt, ThreadPool* pool, const Figure* plotted,
                  const std::vector<PngText>& given) {
    if (opt.output && opt.thumbnail) {
        std::string error;
        if (!writeThumbnail(opt.output, opt.thumbnail, error)) {
            fprintf(stderr, "korvo-render: cannot write %s: %s\n", opt.output, error.c_str());
            return kRenderNotWritten;
        }
        return kRenderOk;
    }
    if (opt.output) {
        std::vector<PngText> texts = given;
        if (plotted && pictureKindOf(opt.output) == kPng) {
            Rgb table[256];
            shownColours(table);
            texts.push_back(figureChunk(*plotted, picwidth, picheight, 1, opt.rgb, table));
        }
        if (!writePicture(opt, pool, texts)) return kRenderNotWritten;
        std::string error;
        if (plotted && opt.saveFigure && !writeFigureFile(opt.saveFigure, *plotted, error)) {
            fprintf(stderr, "korvo-render: cannot write %s: %s\n", opt.saveFigure, error.c_str());
            return kRenderNotWritten;
        }
    }
    if (opt.report && !printReportToStdout(opt.figure ? opt.figure : "")) {
        fprintf(stderr, "korvo-render: the report could not be written\n");
        return kRenderNotWritten;
    }
    return kRenderOk;
}

}  // namespace

int renderMain(int argc, char** argv) {
    RenderOptions opt;
    const char* error = nullptr;
    if (!parseRenderArguments(argc, argv, opt, error)) {
        fprintf(stderr, "korvo-render: %s\n%s\n", error, kUsage);
        return kRenderBadArguments;
    }
    // Set after parsing, which resets every option. The line redraws itself with a carriage return
    // and an escape sequence, which suit a terminal but would clutter a redirected log.
    opt.progress = isatty(STDERR_FILENO) != 0 && !opt.batch.quiet;
    return render(opt);
}

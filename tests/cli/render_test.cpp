// korvo-render as a user runs it: arguments and exit statuses, the picture kinds, the same
// picture bytes as a plot in the program, threads, palette files and the report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../deep/views.h"
#include "cli/render.h"
#include "deep/deep.h"
#include "engine/engine.h"
#include "engine/threadpool.h"
#include "../engine/live_plot.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/codecs.h"
#include "files/files.h"
#include "files/report.h"
#include "files/trailer.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"
#include "render_run.h"

namespace {

struct Outcome {
    int status = -1;
    std::string err, out;
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string slurp(const std::string& path) {
    auto b = readFile(path);
    return std::string(b.begin(), b.end());
}

class Render : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/korvo-render-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Some tests also plot in this process: each starts from a fresh process's state.
        resetFileState();
        resetSurfaceState();
        resetPaletteState();
        resetFigureState();
    }
    void TearDown() override {
        resetSurfaceState();
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    Outcome run(const std::string& args) const {
        Outcome r;
        std::string cmd = std::string(KORVO_RENDER) + " " + args + " >'" + path("out.txt") + "' 2>'" + path("err.txt") + "'";
        int s = std::system(cmd.c_str());
        r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        r.err = slurp(path("err.txt"));
        r.out = slurp(path("out.txt"));
        return r;
    }
    // The picture bytes of a BMP written by korvo-render (top row first) and its size.
    static std::vector<uint8_t> bmpBytes(const std::string& file, int& w, int& h, BmpInfo* infoOut = nullptr) {
        auto f = readFile(file);
        BmpInfo info;
        std::vector<uint8_t> out;
        if (!bmpParse(f.data(), f.size(), info)) return out;
        if (infoOut) *infoOut = info;
        // The file's own table shown at its own indices: each pixel keeps its index.
        if (!bmpDecode(f.data(), f.size(), info, info.table, kMaxPictureWidth, kMaxPictureHeight, out, w, h)) out.clear();
        return out;
    }
};

TEST_F(Render, BadArgumentsExitWithOne) {
    const char* const cases[] = {
        "",                       // no output
        "-o pic.txt",             // unknown picture kind
        "-o",                     // -o without a value
        "-o p.bmp --size 0",
        "-o p.bmp --size 6401",
        "-o p.bmp --size 12x",
        "-o p.bmp --threads many",
        "-o p.bmp --threads -1",
        "-o p.bmp --colour",
        "a.kv b.kv -o p.bmp",
        "--thumbnail 0 -o t",
        "--thumbnail 64",
        "--thumbnail 64 --size 640 -o t",
    };
    for (const char* args : cases) {
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err.rfind("korvo-render: ", 0), 0u) << args << ": " << r.err;
        EXPECT_NE(r.err.find("usage: korvo-render"), std::string::npos) << args;
    }
}

// A number outside what an option can take is refused with the range it can take, also where
// the text reads as a number that the program's numbers cannot hold.
TEST_F(Render, NumberOptionsStateTheirRealRange) {
    struct Case {
        const char* args;
        const char* message;
    };
    const char* const width = "--width takes a decimal number from 1e-323228496 to 1e323228496";
    const char* const centre = "--center takes two decimal numbers, RE IM, each 0 or of a size from 1e-323228496 to 1e323228496";
    const char* const zoom = "--zoom takes a factor from 1e-300 to 1e300";
    const Case cases[] = {
        {"--center 0 0 --width 1e-1000000000", width},
        {"--center 0 0 --width 0.9e-323228496", width},
        {"--center 0 0 --width 2e323228496", width},
        {"--center 0 0 --width 0", width},
        {"--center 1e400000000 0 --width 1", centre},
        {"--center 0 -1e-400000000 --width 1", centre},
        {"--frames 3 --zoom 1e-400 -o f.png", zoom},
        {"--frames 3 --zoom 1e400 -o f.png", zoom},
    };
    for (const Case& c : cases) {
        Outcome r = run(std::string(c.args) + " -o p.bmp");
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err.rfind(std::string("korvo-render: ") + c.message + "\n", 0), 0u) << c.args << ": " << r.err;
    }
    for (const char* edge : {"--width 1e-323228496", "--width 1e323228496"}) {
        Outcome r = run(std::string("--center 0 0 ") + edge + " --size 64 -o " + path("e.bmp"));
        EXPECT_EQ(r.status, 0) << edge << ": " << r.err;
    }
}

TEST_F(Render, UnreadableInputExitsWithTwoAndUnwritableOutputWithThree) {
    std::ofstream(path("bad.kv")) << "KORVX and more";
    std::ofstream(path("bad.pl")) << "KPAL";
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {path("missing.kv") + " -o " + path("p.bmp"), 2, "Can't locate file."},
        {path("bad.kv") + " -o " + path("p.bmp"), 2, "Can't load this file."},
        {"--palette " + path("bad.pl") + " -o " + path("p.bmp"), 2, "Can't load this file."},
        {"--size 640 -o " + path("no/such/dir/p.bmp"), 3, "I/O Error: 40"},
        {"--size 640 -o " + path("no/such/dir/p.gif"), 3, "I/O Error: 12"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("p.bmp"))) << c.args;
    }
}

TEST_F(Render, PictureKindsByExtension) {
    ASSERT_EQ(run("--size 640 -o " + path("a.bmp")).status, 0);
    ASSERT_EQ(run("--size 640 --rgb -o " + path("b.BMP")).status, 0);
    ASSERT_EQ(run("--size 640 -o " + path("c.gif")).status, 0);
    ASSERT_EQ(run("--size 640 -o " + path("d.png")).status, 0);
    int w = 0, h = 0;
    BmpInfo rle, rgb;
    auto a = bmpBytes(path("a.bmp"), w, h, &rle);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(rle.compression, 1);
    auto b = bmpBytes(path("b.BMP"), w, h, &rgb);
    EXPECT_EQ(rgb.compression, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(memcmp(readFile(path("c.gif")).data(), "GIF87a", 6), 0);
    EXPECT_EQ(memcmp(readFile(path("d.png")).data(), "\x89PNG", 4), 0);
    // The default figure: the Mandelbrot set's interior in the middle, a plotted picture.
    EXPECT_NE(a[size_t(240) * 640 + 400], a[0]);
}

TEST_F(Render, ThreadsGiveTheSamePicture) {
    ASSERT_EQ(run("--size 800 --threads 1 -o " + path("one.bmp")).status, 0);
    ASSERT_EQ(run("--size 800 --threads 4 -o " + path("four.bmp")).status, 0);
    ASSERT_EQ(run("--size 800 -o " + path("all.bmp")).status, 0);
    EXPECT_EQ(readFile(path("one.bmp")), readFile(path("four.bmp")));
    EXPECT_EQ(readFile(path("one.bmp")), readFile(path("all.bmp")));
}

// A figure set up and plotted here the way the program plots it, saved as a figure file, and
// rendered by korvo-render from that file: the same picture bytes.
TEST_F(Render, AFigureFileGivesThePictureTheProgramPlots) {
    headlessReset();
    exhandle = 1;
    fpArmFull();
    setThreadCount(1);
    ASSERT_EQ(startSurfaces(), 1);
    ASSERT_EQ(setPictureSize(640), 1);
    figurenumber = 0;
    setStartupFigure();
    fig.julia = 11;
    fig.cr = -0.75, fig.ci = 0.125;
    fig.iterations = 300;
    fig.solidflag = 2;
    fig.rsteps = 320;
    fig.isteps = 240;
    fig.sector = 1;
    switchSlot(0);
    realisePalette(0);
    store(workset.records[0]);
    apply(workset.records[0]);  // as a load leaves the figure
    ASSERT_EQ(saveParameterFile(path("fig.kv").c_str(), FileOptions{0, 0, 1}), 1);
    clearArea(0);
    clearFigureArea();
    PlotTarget t{picbits, picwidth, picheight};
    std::atomic<int> stop{0};
    PlotSettings settings;
    settings.stopflag = &stop;
    ASSERT_EQ(plotLive(t, settings), 1);
    std::vector<uint8_t> want(size_t(picwidth) * picheight);
    for (int y = 0; y < picheight; y++)
        memcpy(&want[size_t(y) * picwidth], picbits + size_t(picheight - 1 - y) * picwidth, size_t(picwidth));
    releaseSurfaces();

    Outcome r = run(path("fig.kv") + " -o " + path("fig.bmp"));
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    auto got = bmpBytes(path("fig.bmp"), w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_TRUE(got == want) << "korvo-render's picture differs from the program's";

    // --size scales the figure area with the picture.
    ASSERT_EQ(run(path("fig.kv") + " --size 1280 -o " + path("big.bmp")).status, 0);
    auto big = bmpBytes(path("big.bmp"), w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    long inside = 0, outside = 0;  // plotted bytes in the scaled figure area (top-left quarter) and beyond
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) (x < 640 && y < 480 ? inside : outside) += big[size_t(y) * w + x] != kClearByte;
    EXPECT_GT(inside, 640L * 480 / 4);
    EXPECT_EQ(outside, 0);
}

TEST_F(Render, PaletteFileColoursThePicture) {
    // A palette file whose slot 0 is a grey ramp (made distinct on loading).
    std::vector<uint8_t> pl = {'K', 'P', 'A', 'L', 0};
    for (int k = 0; k < 21; k++)
        for (int i = 0; i < 256; i++) pl.insert(pl.end(), {uint8_t(i), uint8_t(i), uint8_t(k == 0 ? i : 200), 1});
    std::ofstream(path("grey.pl"), std::ios::binary).write(reinterpret_cast<const char*>(pl.data()), long(pl.size()));
    ASSERT_EQ(run("--size 640 --palette " + path("grey.pl") + " -o " + path("g.bmp")).status, 0);
    auto f = readFile(path("g.bmp"));
    // Colour-table entry 10 + i holds palette entry i: blue, green, red.
    for (int i : {5, 100, 200}) {
        const uint8_t* e = &f[54 + 4 * (10 + i)];
        EXPECT_LE(std::abs(e[0] - i), 2) << i;
        EXPECT_LE(std::abs(e[2] - i), 2) << i;
    }
}

// The report of a figure file is the one the program prints after loading it: all four
// figures, each its own; the current one is the file's current figure.
TEST_F(Render, ReportOfAFileListsItsFourFigures) {
    headlessReset();
    ASSERT_EQ(startSurfaces(), 1);
    ASSERT_EQ(setPictureSize(640), 1);
    const char* const names[4] = {"P0", "P1", "P2", "P3"};
    for (int n = 0; n < 4; n++) {
        setStartupFigure();
        setText(fig.z, names[n]);
        fig.iterations = 100 + n;
        store(workset.records[n]);
    }
    figurenumber = 2;
    apply(workset.records[2]);
    const std::string kv = path("four figs.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1);  // a Load in the program
    TextReport want;
    ASSERT_EQ(printReport(textSink(want), kv.c_str()), 1);
    releaseSurfaces();

    Outcome r = run("'" + kv + "' --report -o " + path("four.bmp"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, want.text);
    for (int n = 0; n < 4; n++)
        EXPECT_NE(r.out.find("fun #1:" + std::string(names[n]) + "\n"), std::string::npos) << names[n];
    EXPECT_NE(r.out.find("Iterations:103"), std::string::npos);
}

// The thumbnailer entry as a file manager runs it: a figure whose name has blanks, a size,
// and an output name of the file manager's choosing; the thumbnail is a PNG of that size.
TEST_F(Render, ThumbnailerEntryWritesAPngOfTheAskedSize) {
    std::ifstream entry(KORVO_THUMBNAILER);
    std::string line, exec;
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    ASSERT_EQ(exec.rfind("korvo-render ", 0), 0u) << exec;

    headlessReset();
    ASSERT_EQ(startSurfaces(), 1);
    setStartupFigure();
    fig.julia = 11;
    fig.cr = -0.75, fig.ci = 0.125;
    store(workset.records[figurenumber]);
    const std::string kv = path("my julia.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{0, 0, 1}), 1);
    releaseSurfaces();

    for (int size : {128, 256, 1024}) {
        SCOPED_TRACE(size);
        std::string cmd = std::string(KORVO_RENDER) + exec.substr(std::string("korvo-render").size());
        auto put = [&](const std::string& field, const std::string& value) {
            const size_t at = cmd.find(field);
            ASSERT_NE(at, std::string::npos) << field;
            cmd.replace(at, 2, value);
        };
        put("%i", "'" + kv + "'");
        put("%s", std::to_string(size));
        put("%o", "'" + path("thumb") + "'");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const auto png = readFile(path("thumb"));
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        auto be32 = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
        EXPECT_EQ(be32(16), size);              // the longer side
        EXPECT_EQ(be32(20), size * 3 / 4);
    }
    // Not a figure file: status 2 and no thumbnail.
    std::filesystem::remove(path("thumb"));
    std::ofstream(path("bad.kv")) << "KORVX";
    EXPECT_EQ(run("'" + path("bad.kv") + "' --thumbnail 64 -o " + path("thumb")).status, 2);
    EXPECT_FALSE(std::filesystem::exists(path("thumb")));
}

TEST_F(Render, ReportOnStandardOutput) {
    Outcome r = run("--report");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("\n\n    \n \n    fun #1:P0\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("    Type:Mandelbrot0  Map:Abs(Z)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    Solid Guessing\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// --picture loads a picture as the program's Load does and writes it: the program's own
// pictures come back byte for byte in every kind, and a file it cannot load exits with 2.
TEST_F(Render, PictureOptionLoadsAndWritesAPicture) {
    ASSERT_EQ(run("--size 800 -o " + path("a.bmp")).status, 0);
    ASSERT_EQ(run("--size 800 -o " + path("a.gif")).status, 0);
    ASSERT_EQ(run("--size 800 -o " + path("a.png")).status, 0);
    for (const char* in : {"a.bmp", "a.gif", "a.png"}) {
        for (const char* out : {"b.bmp", "b.gif", "b.png"}) {
            SCOPED_TRACE(std::string(in) + " -> " + out);
            ASSERT_EQ(run("--picture " + path(in) + " -o " + path(out)).status, 0);
            // Same kind: the same bytes; another kind: the same picture as that kind writes it
            // (a PNG of a plot carries its figure as well, which only a PNG passes on).
            const std::string same = std::string("a") + strchr(out, '.');
            if (strcmp(out, "b.png") == 0 && strcmp(in, "a.png") != 0)
                EXPECT_TRUE(samePixels(readPng(path(out)), readPng(path(same))));
            else
                EXPECT_TRUE(readFile(path(out)) == readFile(path(same)));
        }
    }
    std::ofstream(path("bad.gif")) << "GIF89a";
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--picture " + path("bad.gif") + " -o " + path("c.bmp"), 2, "Can't load this file. (" },
        {"--picture " + path("none.bmp") + " -o " + path("c.bmp"), 2, "Can't locate file."},
        {"--picture " + path("a.bmp") + " " + path("x.kv") + " -o " + path("c.bmp"), 1, "--picture takes only"},
        {"--picture " + path("a.bmp"), 1, "no output picture"},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("c.bmp"))) << c.args;
    }
}

}  // namespace

namespace {
// A deep view from the command line, and the same view from a figure file.
TEST_F(Render, DeepViewsFromTheCommandLineAndFromFiles) {
    const std::string centre = std::string(kSpiral300Re) + " " + kSpiral300Im;
    for (const std::string& bad : {"--center 1 2 -o p.bmp", "--width 1e-9 -o p.bmp", "--center 1 -o p.bmp",
                                   "--center 1 2x --width 1 -o p.bmp", "--center 1 2 --width 0 -o p.bmp",
                                   "--center 1 2 --width -1e-5 -o p.bmp", "--iterations 0 -o p.bmp",
                                   "--iterations 2147483648 -o p.bmp", "--iterations 12x -o p.bmp",
                                   "--bla-tolerance 0 -o p.bmp", "--bla-tolerance 0.6 -o p.bmp",
                                   "--bla-tolerance 1e-3x -o p.bmp"}) {
        Outcome r = run(bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.err.find("usage: korvo-render"), std::string::npos) << bad;
    }
    Outcome r = run("--size 640 --center " + centre + " --width 1e-300 --iterations 40000 --report -o " + path("a.bmp"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("Deep Centre Real:") + std::string(kSpiral300Re).substr(0, 64)), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Deep Width:1.000000e-300"), std::string::npos);
    EXPECT_NE(r.out.find("Iterations:40000"), std::string::npos);
    int w = 0, h = 0;
    const auto fromLine = bmpBytes(path("a.bmp"), w, h);
    std::vector<int> seen(256);
    for (uint8_t b : fromLine) seen[b] = 1;
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 60) << "a sharp picture, not blocks";
    // A loose tolerance reaches the deep plot: the stretches it skips change the picture.
    ASSERT_EQ(run("--size 640 --center " + centre + " --width 1e-300 --iterations 40000 --bla-tolerance 0.25 -o " +
                  path("loose.bmp")).status, 0);
    EXPECT_FALSE(bmpBytes(path("loose.bmp"), w, h) == fromLine);

    headlessReset();
    ASSERT_EQ(startSurfaces(), 1);
    ASSERT_EQ(setPictureSize(640), 1);
    figurenumber = 0;
    setStartupFigure();
    DeepRegion region;
    ASSERT_TRUE(deepCentredRegion(kSpiral300Re, kSpiral300Im, "1e-300", fig.rsteps, fig.isteps, region));
    deepSetFigureRegion(fig, region);
    fig.iterations = 40000;
    store(workset.records[0]);
    ASSERT_EQ(saveParameterFile(path("deep.kv").c_str(), FileOptions{0, 0, 1}), 1);
    releaseSurfaces();
    ASSERT_EQ(run(path("deep.kv") + " -o " + path("b.bmp")).status, 0);
    EXPECT_TRUE(bmpBytes(path("b.bmp"), w, h) == fromLine) << "the file's deep view plots as the command line's";
    // A file re-centred on the command line reports the view given.
    Outcome c = run(path("deep.kv") + " --center -0.5 0.25 --width 1e-40 --report -o " + path("c.bmp"));
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("Deep Centre Real:-0.5\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Deep Width:1.000000e-40"), std::string::npos);
    EXPECT_NE(c.out.find("Iterations:40000"), std::string::npos) << "the file's iterations";
    // The longest count a figure keeps (a view where every pixel escapes at once).
    Outcome l = run("--center 40 40 --width 1 --iterations 2147483647 --report -o " + path("l.bmp"));
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("Iterations:2147483647"), std::string::npos) << l.out;

    // Damaged deep data: the window program's warning, and the double view its corners give.
    std::vector<uint8_t> bad = readFile(path("deep.kv"));
    bad[bad.size() - kTrailerFooterSize - (96 + 3)] = 'x';   // a centre text that is no number
    std::ofstream(path("bad.kv"), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), long(bad.size()));
    Outcome d = run(path("bad.kv") + " -o " + path("d.bmp"));
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.err, "korvo-render: " + path("bad.kv") + ": " + kDeepDataDamagedWarning + "\n");
    headlessReset();
    ASSERT_EQ(startSurfaces(), 1);
    ASSERT_EQ(setPictureSize(640), 1);
    figurenumber = 0;
    ASSERT_EQ(loadParameterFile(path("bad.kv").c_str(), FileOptions{0, 0, 1}), 1);
    ASSERT_EQ(deepRegionOf(fig), nullptr);
    store(workset.records[0]);
    ASSERT_EQ(saveParameterFile(path("double.kv").c_str(), FileOptions{0, 0, 1}), 1);
    releaseSurfaces();
    ASSERT_EQ(run(path("double.kv") + " -o " + path("e.bmp")).status, 0);
    EXPECT_TRUE(bmpBytes(path("d.bmp"), w, h) == bmpBytes(path("e.bmp"), w, h));
    EXPECT_FALSE(bmpBytes(path("d.bmp"), w, h) == fromLine);
}
}  // namespace

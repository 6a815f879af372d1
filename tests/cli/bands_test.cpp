// korvo-render's band work as a user runs it: posters in bands with the pixels of one whole
// plot, anti-aliasing, pieces joined into the whole, zoom films and their frames alone, the
// progress line, interrupted renders and the memory of a large poster.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/outfile.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"
#include "render_run.h"

#if defined(__has_feature)
// Clang answers here; a compiler without __has_feature gets 0 and is covered by the
// __SANITIZE_ADDRESS__ test that guards the memory check.
#define KORVO_HAS_ASAN __has_feature(address_sanitizer)
#else
#define KORVO_HAS_ASAN 0
#endif

namespace {

TEST_F(Bands, NewOptionsRefuseWhatDoesNotFit) {
    // Several cases sit just beyond a limit: 17 where --aa 16 is still accepted below, 6401 where
    // the largest picture size is 6400, 65536 against 65535, and frame 4 of 3.
    const char* const cases[] = {
        "--aa 2 -o p.bmp",                        // averaged colours need a PNG
        "--aa 17 -o p.png",
        "--size 7000 -o p.gif",                   // GIF and BMP stay within the picture sizes
        "--size 6401 -o p.bmp",
        "--size 65536 -o p.png",
        "--tile 3/2 -o p.png",
        "--tile 1/2 -o p.bmp",
        "--frames 5 -o f.png",                    // a film without its end
        "--frames 5 --zoom 2 --to b.kv -o f.png",
        "--zoom 2 -o f.png",                      // no film
        "--frames 3 --zoom 2 --frame 4 -o f.png",
        "--frames 3 --zoom 0 -o f.png",
        "--frames 3 --zoom 2 --tile 1/2 -o f.png",
        "--join out.bmp a.png",
        "--join out.png",
        "--join out.png a.png -o x.png",
        "--band-rows 0 -o p.png",
    };
    for (const char* args : cases) {
        Outcome r = run(args);
        EXPECT_EQ(r.status, 1) << args << ": " << r.err;
        EXPECT_NE(r.err.find("usage: korvo-render"), std::string::npos) << args;
    }
    // Known only once the size is: more plot columns than a plot can have.
    Outcome r = run("--size 6400 --aa 16 -o " + path("p.png"));
    // Each option is acceptable alone, but 6400 pixels of 16 samples make 102400 columns.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("at most 65535"), std::string::npos) << r.err;
    r = run("--frames 3 --to " + path("missing.kv") + " -o " + path("f.png"));
    // The arguments are well formed here and the end figure is missing, which is status 2 instead
    // of 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Can't locate file."), std::string::npos) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// Each scan strategy and symmetry, in bands of a few rows (not a multiple of any block), on
// the worker threads and on one, gives the picture one whole plot gives; so does a poster
// beyond the picture sizes.
TEST_F(Bands, BandsHoldThePixelsOfOneWholePlot) {
    struct Case {
        const char* name;
        std::function<void(Figure&)> edit;
    };
    const Case cases[] = {
        {"solid guessing", [](Figure&) {}},
        {"line scan", [](Figure& f) { f.solidflag = 0; }},
        {"tesseral", [](Figure& f) { f.solidflag = 2; }},
        {"line scan, XY symmetry", [](Figure& f) { f.solidflag = 0, f.symmetry = 3; }},
        {"solid guessing, X symmetry", [](Figure& f) { f.symmetry = 1; }},
        {"Julia set turned, in a quarter", [](Figure& f) {
             f.julia = 11, f.cr = -0.75, f.ci = 0.125, f.rotation = 20, f.sector = 2;
             f.rsteps = 320, f.isteps = 240;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This local name hides the global fig inside the loop; the edits reach the global one
        // through their parameter.
        const std::string fig = figure("fig.kv", c.edit);
        render(fig + " --size 1024 -o " + path("whole.png"));
        const Picture whole = readPng(path("whole.png"));
        EXPECT_EQ(whole.width, 1024);
        for (const char* threads : {"", " --threads 1"}) {
            // A height of 768 makes 109 bands of 7 rows and a last one of 5, so a short final band
            // is covered too.
            render(fig + threads + " --size 1024 --band-rows 7 -o " + path("bands.png"));
            EXPECT_TRUE(samePixels(whole, readPng(path("bands.png")))) << threads;
        }
    }
    // A width of 6600 gives 4950 rows, so the first run is a single band. The second has 14 bands
    // of 333 rows and one of 288.
    render("--size 6600 --band-rows 4950 -o " + path("one.png"));
    render("--size 6600 --band-rows 333 -o " + path("many.png"));
    const Picture one = readPng(path("one.png")), many = readPng(path("many.png"));
    EXPECT_EQ(one.height, 4950);
    EXPECT_TRUE(samePixels(one, many));
}

TEST_F(Bands, AntiAliasingAveragesTheSamplesOfEachPixel) {
    render("--size 1280 -o " + path("fine.png"));
    render("--size 640 --aa 2 --band-rows 50 -o " + path("aa.png"));
    render("--size 640 --aa 1 -o " + path("aa1.png"));
    render("--size 640 -o " + path("plain.png"));
    const Picture fine = readPng(path("fine.png")), aa = readPng(path("aa.png"));
    ASSERT_EQ(aa.width, 640);
    ASSERT_EQ(aa.height, 480);
    ASSERT_TRUE(aa.rgb);
    // In linear light: sRGB decoded, averaged, encoded again (rounded to the nearest code;
    // a mean within a rounding of the middle between two codes may go either way).
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto encoded = [](double l) { return 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055); };
    long wrong = 0, near = 0, mixed = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            for (int k = 0; k < 3; k++) {
                double sum = 0;
                int lo = 255, hi = 0;
                for (int b = 0; b < 2; b++)
                    for (int a = 0; a < 2; a++) {
                        const Rgb& c = fine.table[fine.pixels[size_t(2 * y + b) * 1280 + size_t(2 * x + a)]];
                        const int v = k == 0 ? c.r : k == 1 ? c.g : c.b;
                        sum += linear(v / 255.0);
                        lo = std::min(lo, v), hi = std::max(hi, v);
                    }
                const double want = encoded(sum / 4);
                const int got = aa.pixels[(size_t(y) * 640 + size_t(x)) * 3 + size_t(k)];
                const double off = std::abs(got - want);
                wrong += off > 0.5 + 1e-6;
                near += off > 0.5 - 1e-6 && off <= 0.5 + 1e-6;
                mixed += hi - lo > 50 && got > (lo + hi) / 2 + 5;   // light averages above the codes' mean
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(near, 10);
    EXPECT_GT(mixed, 0) << "no sample mix shows light averaged, not codes";
    EXPECT_TRUE(samePixels(readPng(path("aa1.png")), readPng(path("plain.png")))) << "--aa 1 is the usual picture";
}

TEST_F(Bands, PiecesJoinIntoTheWholePicture) {
    // 7001: a poster whose width is not whole solid-guessing blocks.
    for (const std::string size : {"--size 1024", "--size 800 --aa 2", "--size 7001"}) {
        SCOPED_TRACE(size);
        render(size + " -o " + path("whole.png"));
        for (int i = 1; i <= 3; i++) render(size + " --tile " + std::to_string(i) + "/3 -o " + path("p" + std::to_string(i) + ".png"));
        render("--join " + path("joined.png") + " " + path("p3.png") + " " + path("p1.png") + " " + path("p2.png"));
        EXPECT_TRUE(samePixels(readPng(path("whole.png")), readPng(path("joined.png"))));
        EXPECT_EQ(bytesOf(path("whole.png")), bytesOf(path("joined.png")));
    }

    // Pieces that do not make one picture: nothing is written, the old file stays.
    render("--size 800 --tile 1/3 -o " + path("other1.png"));
    render("--size 1024 --tile 1/2 -o " + path("half1.png"));
    {
        auto b = bytesOf(path("p2.png"));
        b.resize(b.size() / 2);
        std::ofstream(path("cut.png"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    }
    // Notes written by hand: every number is bounded before anything is sized by it.
    auto crafted = [&](const std::string& name, const std::string& note, int width, int height) {
        PictureOut out;
        out.kind = kPng;
        out.width = width;
        out.height = height;
        out.texts.push_back(PngText{kPngNoteKey, note, false});
        const std::vector<uint8_t> row(size_t(width), 0);
        ASSERT_EQ(out.open(path(name)), 1);
        for (int y = 0; y < height; y++) ASSERT_EQ(out.row(row.data()), 1);
        ASSERT_EQ(out.commit(), 1);
    };
    crafted("many.png", "piece 1/2000000000 rows 0+1 of 8x2000000000 check 0123456789abcdef", 8, 1);
    crafted("past.png", "piece 1/2 rows 5+3 of 8x6 check 0123456789abcdef", 8, 3);
    crafted("wide.png", "piece 1/1 rows 0+1 of 70000x1 check 0123456789abcdef", 70000, 1);
    crafted("long.png", "piece 1/99999999999 rows 0+1 of 8x1 check 0123456789abcdef", 8, 1);
    crafted("short.png", "piece 1/1 rows 0+1 of 8x1 check 0123", 8, 1);
    struct Case {
        std::string pieces, message;
    };
    const Case cases[] = {
        {"many.png", "no picture of at most 65535 x 65535 pixels has"},
        {"past.png", "no picture"},
        {"wide.png", "no picture"},
        {"long.png", "not a piece"},
        {"short.png", "not a piece"},
        {"p1.png p2.png", "piece 3 of 3 is missing"},
        {"p1.png p2.png p2.png p3.png", "piece 2 of 3 is given twice"},
        {"other1.png p2.png p3.png", "another picture"},
        {"half1.png p2.png p3.png", "another picture"},
        {"whole.png p2.png p3.png", "not a piece"},
        {"p1.png cut.png p3.png", "damaged"},
        {"p1.png nothing.png p3.png", "No such file"},
    };
    std::ofstream(path("kept.png")) << "the old picture";
    for (const Case& c : cases) {
        std::string args = "--join " + path("kept.png");
        for (const std::string& p : words(c.pieces)) args += " " + path(p);
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << c.pieces;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.pieces << ": " << r.err;
        EXPECT_EQ(r.err.find("libpng"), std::string::npos) << "libpng's own message on stderr: " << r.err;
        const auto kept = bytesOf(path("kept.png"));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the old picture") << c.pieces;
    }
    for (const std::string& f : files()) EXPECT_NE(f[0], '.') << "a temporary file was left: " << f;
}

TEST_F(Bands, FilmFramesAloneAreTheFramesOfTheRun) {
    const std::string a = figure("a.kv", [](Figure& f) { f.iterations = 60; });
    const std::string b = figure("b.kv", [](Figure& f) {
        f.iterations = 160;
        // The area is 0.10 wide and 0.075 high, the 4:3 shape of the picture.
        f.rmin = -0.80, f.rmax = f.rtl = -0.70;
        f.imax = f.itl = 0.1875, f.imin = 0.1125;
    });
    render(a + " --size 640 --frames 7 --to " + b + " -o " + path("film.png"));
    // Each frame's number goes before the extension in five digits, and no film.png itself is
    // expected. Putting four zeros before k holds only up to frame 9.
    std::vector<std::string> want;
    for (int k = 1; k <= 7; k++) want.push_back("film_0000" + std::to_string(k) + ".png");
    for (const std::string f : {"a.kv", "b.kv"}) want.push_back(f);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files(), want);
    // The first, a middle and the last frame are made alone; the output name gets the frame number
    // here as well.
    for (int k : {1, 4, 7}) {
        render(a + " --size 640 --frames 7 --to " + b + " --frame " + std::to_string(k) + " -o " + path("alone.png"));
        const std::string name = "_0000" + std::to_string(k) + ".png";
        EXPECT_EQ(bytesOf(path("alone" + name)), bytesOf(path("film" + name))) << k;
    }
    // The ends are the two figures (the last with the first's options, here the same).
    render(a + " --size 640 -o " + path("a.png"));
    render(b + " --size 640 -o " + path("b.png"));
    EXPECT_TRUE(samePixels(readPng(path("a.png")), readPng(path("film_00001.png"))));
    EXPECT_TRUE(samePixels(readPng(path("b.png")), readPng(path("film_00007.png"))));
    // Neighbouring frames must differ, or a film repeating one picture could pass the checks in
    // the middle.
    EXPECT_FALSE(samePixels(readPng(path("film_00003.png")), readPng(path("film_00004.png"))));

    // Debian's ffmpeg makes a video of them, as the documentation shows.
    const std::string cmd = "cd '" + dir + "' && ffmpeg -v error -framerate 25 -i film_%05d.png -c:v libx264 " +
                            "-pix_fmt yuv420p film.mp4 && ffprobe -v error -count_frames -select_streams v:0 " +
                            "-show_entries stream=nb_read_frames,width,height -of csv=p=0 film.mp4 > probe.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "ffmpeg refused the frames";
    const auto probe = bytesOf(path("probe.txt"));
    // The count of decoded frames comes last in the output although it is asked for first.
    EXPECT_EQ(std::string(probe.begin(), probe.end()), "640,480,7\n");
}

TEST_F(Bands, ProgressLineOnATerminalOnly) {
    const Outcome shown = onTerminal("--size 2048 --band-rows 256 -o " + path("p.png"));
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("korvo-render: 2048 x 1536  50%"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("2048 x 1536 done in"), std::string::npos) << shown.err;
    EXPECT_EQ(onTerminal("--size 2048 --band-rows 256 --quiet -o " + path("p.png")).err, "");
    EXPECT_EQ(run("--size 2048 --band-rows 256 -o " + path("p.png")).err, "") << "not a terminal";
}

// Ctrl+C in the middle: the plot stops, nothing is written, an older file stays as it was,
// and the program ends by the signal.
TEST_F(Bands, AnInterruptedRenderLeavesNoFile) {
    const std::string slow = figure("slow.kv", [](Figure& f) {
        f.iterations = 30000;
        f.solidflag = 0;
        f.rmin = -1.6, f.rmax = f.rtl = 0.4, f.imax = f.itl = 0.75, f.imin = -0.75;
    });
    struct Case {
        const char* name;
        std::string args, output;
    };
    const Case cases[] = {
        {"poster in bands", slow + " --size 8000 --band-rows 64", "p.png"},
        {"whole picture", slow + " --size 6400 --threads 2", "p.bmp"},
        {"film", slow + " --size 3200 --frames 4 --zoom 2", "f.png"},
        {"piece", slow + " --size 4096 --tile 2/3", "p.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path(c.output)) << "the old picture";
        pid_t pid = spawnRender(words(c.args + " -o " + path(c.output)), "/dev/null", path("err.txt"));
        ASSERT_GT(pid, 0);
        // Well into the plot (it has seconds of work left), then Ctrl+C.
        while (cpuSeconds(pid) >= 0 && cpuSeconds(pid) < 0.5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
        int s = 0;
        ASSERT_EQ(waitpid(pid, &s, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGINT) << "status " << s;
        fs::remove(path("err.txt"));
        std::vector<std::string> left = files();
        left.erase(std::remove(left.begin(), left.end(), "slow.kv"), left.end());
        EXPECT_EQ(left, std::vector<std::string>{c.output});
        const auto kept = bytesOf(path(c.output));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the old picture");
        fs::remove(path(c.output));
    }
}

// Targets that are not a file we may replace are refused before anything is plotted (no
// progress line), on every path, with the system's reason; what is there stays as it was.
TEST_F(Bands, OddTargetsAreRefusedBeforeAnythingIsPlotted) {
    render("--size 640 --tile 1/2 -o " + path("p1.png"));
    render("--size 640 --tile 2/2 -o " + path("p2.png"));
    struct Target {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const std::string old = "the old picture";
    const Target targets[] = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }, strerror(EISDIR)},
        {"link to a folder", [&](const std::string& p) { fs::create_directory(path("d")), fs::create_symlink(path("d"), p); },
         strerror(EISDIR)},
        {"pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, "not a regular file"},
        {"read-only file", [&](const std::string& p) { std::ofstream(p) << old, chmod(p.c_str(), 0444); },
         strerror(EACCES)},
    };
    struct Way {
        const char* what;
        std::string args;   // OUT stands for the output
        std::string file;   // the file the output names first
    };
    const Way ways[] = {
        {"whole picture", "--size 640 -o OUT", "t.png"},
        {"poster in bands", "--size 2048 --band-rows 256 -o OUT", "t.png"},
        {"anti-aliased", "--size 640 --aa 2 -o OUT", "t.png"},
        {"piece", "--size 1024 --tile 1/2 -o OUT", "t.png"},
        {"film", "--size 640 --frames 2 --zoom 2 -o OUT", "t_00001.png"},
        {"join", "--join OUT " + path("p1.png") + " " + path("p2.png"), "t.png"},
    };
    auto command = [&](const Way& w, const std::string& out) {
        std::string args = w.args;
        return args.replace(args.find("OUT"), 3, out);
    };
    for (const Way& w : ways) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(w.what) + ", " + t.what);
            const std::string target = path(w.file);
            t.make(target);
            const Outcome r = onTerminal(command(w, path("t.png")));
            EXPECT_EQ(r.status, 3);
            EXPECT_NE(r.err.find("cannot write " + target), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(t.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find('%'), std::string::npos) << "plotted first: " << r.err;
            EXPECT_EQ(r.err.find("done in"), std::string::npos) << "plotted first: " << r.err;
            struct stat st;
            EXPECT_EQ(stat(target.c_str(), &st), 0);
            if (S_ISREG(st.st_mode)) EXPECT_EQ(bytesOf(target), std::vector<uint8_t>(old.begin(), old.end()));
            for (const std::string& f : files()) EXPECT_NE(f[0], '.') << "a temporary file was left: " << f;
            fs::remove(target);
            fs::remove_all(path("d"));
        }
        SCOPED_TRACE(std::string(w.what) + ", missing folder");
        const Outcome r = onTerminal(command(w, path("no/such/t.png")));
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(strerror(ENOENT)), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("done in"), std::string::npos) << "plotted first: " << r.err;
    }

    // A link to a file is followed: the file it points to is written and the link stays.
    fs::create_directory(path("real"));
    std::ofstream(path("real/r.png")) << old;
    fs::create_symlink(path("real/r.png"), path("l.png"));
    render("--size 2048 --band-rows 256 -o " + path("l.png"));
    EXPECT_TRUE(fs::is_symlink(path("l.png")));
    EXPECT_EQ(readPng(path("real/r.png")).width, 2048);
    EXPECT_EQ(fs::directory_iterator(path("real"))->path().filename(), "r.png");
}

// A render killed outright leaves nothing; a temporary name left by a process that ended
// between naming its file and putting it in place is removed by the next run in that folder.
TEST_F(Bands, AKilledRenderLeavesNothingBehind) {
    const std::string slow = figure("slow.kv", [](Figure& f) {
        f.iterations = 30000;
        f.solidflag = 0;
    });
    pid_t pid = spawnRender(words(slow + " --size 8000 --band-rows 64 -o " + path("p.png")), "/dev/null", "/dev/null");
    ASSERT_GT(pid, 0);
    while (cpuSeconds(pid) >= 0 && cpuSeconds(pid) < 0.5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
    int s = 0;
    ASSERT_EQ(waitpid(pid, &s, 0), pid);
    EXPECT_EQ(files(), std::vector<std::string>{"slow.kv"});

    // A process that has ended, and one that is still running (this one).
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, &s, 0), gone);
    const std::string stale = ".p.png.korvo-tmp-" + std::to_string(gone) + "-0badf00d";
    const std::string live = ".q.png.korvo-tmp-" + std::to_string(getpid()) + "-0badf00d";
    std::ofstream(path(stale)) << "left by a killed render";
    std::ofstream(path(live)) << "being written";
    render("--size 640 -o " + path("p.png"));
    EXPECT_EQ(files(), (std::vector<std::string>{live, "p.png", "slow.kv"}));
}

// A 32000 x 24000 poster (768 MB of picture bytes) held to a few bands: the peak resident
// memory the kernel keeps for the process in /proc, read while it runs and at its end.
// (Sanitizer builds hold shadow memory of their own and are not measured.)
#if !defined(__SANITIZE_ADDRESS__) && !KORVO_HAS_ASAN
TEST_F(Bands, ALargePosterStaysWithinItsMemoryBound) {
    constexpr long kBoundKb = 512 * 1024;
    const std::string cheap = figure("cheap.kv", [](Figure& f) { f.iterations = 10; });
    pid_t pid = spawnRender(words(cheap + " --size 32000 -o " + path("poster.png")), "/dev/null", path("err.txt"));
    ASSERT_GT(pid, 0);
    long peak = 0;
    int s = 0;
    struct rusage use;
    for (;;) {
        peak = std::max(peak, peakKb(pid));
        pid_t done = wait4(pid, &s, WNOHANG, &use);
        if (done == pid) break;
        ASSERT_EQ(done, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0);
    peak = std::max(peak, use.ru_maxrss);
    EXPECT_LT(peak, kBoundKb) << "peak resident memory " << peak / 1024 << " MB";
    PngIn in;
    ASSERT_EQ(in.open(path("poster.png")), 1);
    EXPECT_EQ(in.width, 32000);
    EXPECT_EQ(in.height, 24000);
}
#endif

}  // namespace

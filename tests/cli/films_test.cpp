// Pictures for video makers: sizes of any aspect, the poster height rule, pieces of unequal
// height, film iteration counts, palettes and their cycling, averaging in linear light.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "cli/bands.h"
#include "cli/zoompath.h"
#include "render_run.h"

namespace {

TEST(Layout, PosterHeightIsThreeQuartersOfTheWidthRounded) {
    struct Case {
        int width, w, h;
    };
    const Case cases[] = {
        {640, 640, 480}, {700, 800, 600}, {6400, 6400, 4800},   // the program's picture sizes
        {6401, 6401, 4801}, {6402, 6402, 4802}, {7000, 7000, 5250},
        {32001, 32001, 24001}, {65535, 65535, 49151},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        posterSize(c.width, w, h);
        EXPECT_EQ(w, c.w) << c.width;
        EXPECT_EQ(h, c.h) << c.width;
    }
}

TEST(Layout, PiecesOfUnequalHeightCoverThePictureOnce) {
    for (int height : {768, 7, 49151}) {
        for (int n : {1, 5, 7}) {
            if (n > height) continue;
            int next = 0, smallest = height, largest = 0;
            for (int i = 1; i <= n; i++) {
                int first = -1, rows = -1;
                pieceRows(height, i, n, first, rows);
                EXPECT_EQ(first, next) << height << " in " << n << ", piece " << i;
                next = first + rows;
                smallest = std::min(smallest, rows);
                largest = std::max(largest, rows);
            }
            EXPECT_EQ(next, height) << height << " in " << n;
            EXPECT_LE(largest - smallest, 1) << height << " in " << n;
        }
    }
}

TEST(ZoomPath, FilmIterationCountsAreRounded) {
    Figure a{}, b{};
    a.julia = b.julia = 10;
    a.rmin = -2, a.rtl = a.rmax = 2, a.imax = a.itl = 1.5, a.imin = -1.5;
    b.rmin = -1, b.rtl = b.rmax = 0, b.imax = b.itl = 0.375, b.imin = -0.375;
    a.iterations = 100;
    b.iterations = 200;
    const Film film = filmTo(a, b, 4);
    const int want[] = {100, 133, 167, 200};
    for (int k = 1; k <= 4; k++) EXPECT_EQ(frameFigure(film, k).iterations, want[k - 1]) << "frame " << k;
}

TEST(Layout, ShapedFigureKeepsCentreAndWidth) {
    Figure f{};
    f.julia = 10;
    f.rmin = -2.5, f.rtl = f.rmax = 1.5, f.imax = f.itl = 1.5, f.imin = -1.5;
    const Figure wide = shapedFigure(f, 1920, 1080);
    EXPECT_DOUBLE_EQ(wide.rmin, -2.5);
    EXPECT_DOUBLE_EQ(wide.rtl, 1.5);
    EXPECT_DOUBLE_EQ(wide.imax, 1.125);
    EXPECT_DOUBLE_EQ(wide.imin, -1.125);
    const Figure tall = shapedFigure(f, 1080, 1920);
    EXPECT_NEAR(tall.imax - tall.imin, 4.0 * 1920 / 1080, 1e-12);
    EXPECT_NEAR(tall.imax + tall.imin, 0, 1e-12);
    // Already of the picture's aspect: the figure itself, to the last bit.
    const Figure same = shapedFigure(f, 2048, 1536);
    EXPECT_EQ(memcmp(&same.rmax, &f.rmax, 4 * sizeof(double)), 0);
    EXPECT_EQ(same.rtl, f.rtl);
    EXPECT_EQ(same.itl, f.itl);
    const Figure again = shapedFigure(wide, 1920, 1080);
    EXPECT_EQ(again.imax, wide.imax);
}

class Films : public Bands {
protected:
    // A palette file of 21 slots, slot k entry i = (i, 255 - i, 10 k).
    std::string paletteFile() const {
        std::vector<uint8_t> pl = {'K', 'P', 'A', 'L', 0};
        for (int k = 0; k < 21; k++)
            for (int i = 0; i < 256; i++) pl.insert(pl.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(10 * k), 1});
        const std::string file = path("slots.pl");
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pl.data()), long(pl.size()));
        return file;
    }
};

// Sizes of any aspect: the picture has the size asked for, and bands, pieces (of unequal
// heights where the rows do not divide: 768 in 5) joined and frames alone give the same
// pixels as the picture made at once.
TEST_F(Films, SizesOfAnyAspect) {
    const std::string line = figure("line.kv", [](Figure& f) {
        f.solidflag = 0;
        f.iterations = 60;
    });
    for (const char* size : {"1920x1080", "1080x1920", "7001x501", "1024x768"}) {
        SCOPED_TRACE(size);
        for (const std::string& fig : {std::string(), line}) {
            const std::string base = fig + " --size " + size;
            render(base + " -o " + path("whole.png"));
            const Picture whole = readPng(path("whole.png"));
            int w = 0, h = 0;
            ASSERT_EQ(sscanf(size, "%dx%d", &w, &h), 2);
            EXPECT_EQ(whole.width, w);
            EXPECT_EQ(whole.height, h);
            render(base + " --band-rows 7 -o " + path("bands.png"));
            EXPECT_TRUE(samePixels(whole, readPng(path("bands.png"))));
            std::string pieces;
            for (int i = 1; i <= 5; i++) {
                const std::string piece = path("p" + std::to_string(i) + ".png");
                render(base + " --tile " + std::to_string(i) + "/5 -o " + piece);
                pieces += " " + piece;
            }
            render("--join " + path("joined.png") + pieces);
            EXPECT_EQ(bytesOf(path("whole.png")), bytesOf(path("joined.png")));
            render(base + " --frames 3 --zoom 4 -o " + path("film.png"));
            render(base + " --frames 3 --zoom 4 --frame 2 -o " + path("alone.png"));
            EXPECT_EQ(bytesOf(path("film_00002.png")), bytesOf(path("alone_00002.png")));
            EXPECT_TRUE(samePixels(whole, readPng(path("film_00001.png"))));
        }
    }
}

// A 16:9 picture shows the middle of the 4:3 picture of the same width: same centre, same
// width, square pixels. (Line scan: each pixel is its own; its plane point is reached from
// other corners, so a very few pixels on a boundary may differ.)
TEST_F(Films, AWidePictureIsTheMiddleOfTheFourByThreeOne) {
    const std::string line = figure("line.kv", [](Figure& f) {
        f.solidflag = 0;
        f.iterations = 60;
    });
    render(line + " --size 1920x1080 -o " + path("wide.png"));
    render(line + " --size 1920x1440 -o " + path("tall.png"));
    const Picture wide = readPng(path("wide.png")), tall = readPng(path("tall.png"));
    ASSERT_EQ(wide.height, 1080);
    ASSERT_EQ(tall.height, 1440);
    long differ = 0;
    for (size_t y = 0; y < 1080; y++)
        for (size_t x = 0; x < 1920; x++) differ += wide.pixels[y * 1920 + x] != tall.pixels[(y + 180) * 1920 + x];
    EXPECT_LT(differ, 1920 * 1080 / 1000) << differ << " pixels differ";
}

TEST_F(Films, AFilmOfOddFramesSaysSoBeforeItStarts) {
    Outcome r = run("--size 1001x750 --frames 2 --zoom 2 -o " + path("odd.png"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("even sizes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1002x750"), std::string::npos) << r.err;
    r = run("--size 1920x1080 --frames 2 --zoom 2 -o " + path("even.png"));
    EXPECT_EQ(r.err, "");
    for (const char* args : {"--size 1920x -o p.png", "--size x1080 -o p.png", "--size 1920x65536 -o p.png",
                             "--size 1920x0 -o p.png", "--size 6400x4801 -o p.bmp", "--size 6401x100 -o p.gif"}) {
        r = run(args);
        EXPECT_EQ(r.status, 1) << args << ": " << r.err;
    }
    r = run("--size 6400x4800 -o " + path("big.bmp"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Films, PaletteSlotsOfAFileAndOfTheProgram) {
    const std::string pl = paletteFile();
    render("--size 640 -o " + path("plain.png"));
    render("--size 640 --palette " + pl + ":7 -o " + path("seven.png"));
    render("--size 640 --palette builtin:3 -o " + path("three.png"));
    const Picture plain = readPng(path("plain.png")), seven = readPng(path("seven.png"));
    EXPECT_EQ(plain.pixels, seven.pixels);
    for (int i : {3, 100, 200}) {   // entry i at colour 10 + i (made distinct, so near)
        const Rgb& c = seven.table[size_t(10 + i)];
        EXPECT_LE(std::abs(c.r - i), 2) << i;
        EXPECT_LE(std::abs(c.b - 70), 2) << i;
    }
    EXPECT_EQ(bytesOf(path("plain.png")), bytesOf(path("three.png"))) << "slot 3 starts with the default colours";
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--palette builtin:10", 1, "holds none"},
        {"--palette builtin:21", 1, "the slot 0 to 20"},
        {"--palette " + path("none.pl") + ":2", 2, "Can't locate file."},
    };
    for (const Case& c : cases) {
        Outcome r = run(c.args + " -o " + path("p.png"));
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// --cycle: a film whose colours move, frame after frame, by the Right key's rotation of the
// figure's colours (the inside colour stays); the picture bytes stay.
TEST_F(Films, CyclingFilmsTurnThePaletteAFrameAtATime) {
    const std::string pl = paletteFile();
    render("--size 640 --palette " + pl + ":4 --frames 4 --cycle 5 -o " + path("c.png"));
    render("--size 640 --palette " + pl + ":4 --frames 4 --cycle 5 --frame 3 -o " + path("alone.png"));
    EXPECT_EQ(bytesOf(path("c_00003.png")), bytesOf(path("alone_00003.png")));
    const Picture first = readPng(path("c_00001.png"));
    for (int k = 1; k <= 4; k++) {
        const Picture frame = readPng(path("c_0000" + std::to_string(k) + ".png"));
        EXPECT_EQ(frame.pixels, first.pixels) << k;
        // The start-up figure's colours are 0 .. 235 with 235 the inside: 0 .. 234 turn.
        for (int i = 0; i < 235; i++)
            ASSERT_EQ(frame.table[size_t(10 + (i + 5 * (k - 1)) % 235)], first.table[size_t(10 + i)]) << k << " " << i;
        EXPECT_EQ(frame.table[245], first.table[245]) << k;
    }
    // With a zoom the frames move too.
    render("--size 640 --frames 2 --zoom 2 --cycle -1 -o " + path("z.png"));
    const Picture z1 = readPng(path("z_00001.png")), z2 = readPng(path("z_00002.png"));
    EXPECT_NE(z1.pixels, z2.pixels);
    EXPECT_EQ(z2.table[10], z1.table[11]);
    for (const char* args : {"--cycle 2 -o p.png", "--frames 3 --cycle 236 -o p.png"})
        EXPECT_EQ(run(args).status, 1) << args;
}

// --rgb: the picture's colours, three bytes a pixel, whole and in bands; a GIF refuses it.
TEST_F(Films, RgbPngHoldsTheColoursOfThePicture) {
    render("--size 640 -o " + path("indexed.png"));
    const Picture indexed = readPng(path("indexed.png"));
    for (const char* bands : {"", " --band-rows 50"}) {
        render(std::string("--size 640 --rgb -o ") + path("rgb.png") + bands);
        const Picture rgb = readPng(path("rgb.png"));
        ASSERT_TRUE(rgb.rgb) << bands;
        ASSERT_EQ(rgb.pixels.size(), indexed.pixels.size() * 3);
        long wrong = 0;
        for (size_t i = 0; i < indexed.pixels.size(); i++) {
            const Rgb& c = indexed.table[indexed.pixels[i]];
            wrong += rgb.pixels[3 * i] != c.r || rgb.pixels[3 * i + 1] != c.g || rgb.pixels[3 * i + 2] != c.b;
        }
        EXPECT_EQ(wrong, 0) << bands;
    }
    EXPECT_EQ(run("--size 640 --rgb -o " + path("p.gif")).status, 1);
}

// --threads 0 (the default) takes the CPUs the process may run on, and a Slurm task's share.
TEST_F(Films, ThreadsFollowTheCpusTheProcessMayUse) {
    const std::string slow = figure("slow.kv", [](Figure& f) {
        f.iterations = 20000;   // a few tenths of a second on one thread: long enough to be seen
    });
    auto mostThreads = [&](const std::string& prefix) {
        const std::string cmd = prefix + " " + KORVO_RENDER + " " + slow + " --size 1024 -o " + path("t.png") +
                                " & echo $! > " + path("pid") + "; wait";
        std::thread runner([&] { EXPECT_EQ(std::system(cmd.c_str()), 0); });
        long most = 0;
        for (int tries = 0; tries < 5000 && bytesOf(path("pid")).empty(); tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto pid = bytesOf(path("pid"));
        const std::string status = "/proc/" + std::string(pid.begin(), pid.end() - 1) + "/status";
        for (;;) {
            std::ifstream in(status);
            if (!in) break;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("Threads:", 0) == 0) most = std::max(most, std::stol(line.substr(8)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        runner.join();
        fs::remove(path("pid"));
        return most;
    };
    EXPECT_EQ(mostThreads("taskset -c 0"), 1);
    EXPECT_EQ(mostThreads("SLURM_CPUS_PER_TASK=2"), 3) << "the plot's two workers and the main thread";
}

// A symmetric figure in bands: each band computes the rows it shows and those its mirrored rows
// come from, and the picture is the whole plot's, for even and odd heights, either scan,
// on one thread and on several.
TEST_F(Films, SymmetricFiguresInBandsAreTheWholePicture) {
    struct Case {
        const char* name;
        std::function<void(Figure&)> edit;
    };
    const Case cases[] = {
        {"solid guessing, X symmetry", [](Figure& f) { f.symmetry = 1; }},
        {"solid guessing, XY symmetry", [](Figure& f) { f.symmetry = 3; }},
        {"line scan, X symmetry", [](Figure& f) { f.symmetry = 1, f.solidflag = 0; }},
        {"line scan, Y symmetry", [](Figure& f) { f.symmetry = 2, f.solidflag = 0; }},
    };
    for (const Case& c : cases) {
        const std::string fig = figure("sym.kv", [&](Figure& f) {
            c.edit(f);
            f.iterations = 80;
            f.imax = f.itl = 1.5, f.imin = -1.5;
        });
        for (const char* size : {"1024x768", "640x481", "1000x750"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + size);
            render(fig + " --size " + size + " -o " + path("whole.png"));
            const Picture whole = readPng(path("whole.png"));
            for (const char* bands : {" --band-rows 7", " --band-rows 100 --threads 1", " --band-rows 200 --threads 3"}) {
                render(fig + " --size " + size + bands + " -o " + path("bands.png"));
                EXPECT_TRUE(samePixels(whole, readPng(path("bands.png")))) << bands;
            }
        }
    }
}

// --resume after a kill at several points: the frames (and a piece) made before are kept, the
// rest made, and every file is the one an uninterrupted run makes; a frame of another run or a
// damaged one is made again.
TEST_F(Films, AResumedFilmIsTheUninterruptedOne) {
    const std::string slow = figure("slow.kv", [](Figure& f) {
        f.iterations = 3000;
        f.solidflag = 0;
    });
    const std::string film = slow + " --size 640 --frames 6 --zoom 3 --threads 2";
    fs::create_directory(path("whole"));
    render(film + " -o " + path("whole/f.png"));
    auto frames = [&](const std::string& folder) {
        std::vector<std::vector<uint8_t>> out;
        for (int k = 1; k <= 6; k++) out.push_back(bytesOf(path(folder + "/f_0000" + std::to_string(k) + ".png")));
        return out;
    };
    const auto want = frames("whole");
    for (int killAfter : {0, 2, 5}) {
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " frames");
        fs::remove_all(path("run"));
        fs::create_directory(path("run"));
        pid_t pid = spawnRender(words(film + " -o " + path("run/f.png")), "/dev/null", "/dev/null");
        ASSERT_GT(pid, 0);
        auto made = [&] {
            int n = 0;
            for (const auto& e : fs::directory_iterator(path("run"))) n += e.path().extension() == ".png";
            return n;
        };
        while (made() < killAfter) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        kill(pid, SIGKILL);
        int s = 0;
        ASSERT_EQ(waitpid(pid, &s, 0), pid);
        std::vector<fs::file_time_type> before;
        for (int k = 1; k <= killAfter; k++) before.push_back(fs::last_write_time(path("run/f_0000" + std::to_string(k) + ".png")));
        render(film + " --resume -o " + path("run/f.png"));
        EXPECT_TRUE(frames("run") == want);
        for (int k = 1; k <= killAfter; k++)
            EXPECT_EQ(fs::last_write_time(path("run/f_0000" + std::to_string(k) + ".png")), before[size_t(k - 1)]) << k;
    }
    // Frames of another film, or damaged, are not kept.
    render(slow + " --size 640 --frames 6 --zoom 2 --frame 2 --threads 2 -o " + path("run/f.png"));
    auto cut = bytesOf(path("run/f_00004.png"));
    cut.resize(cut.size() - 100);
    std::ofstream(path("run/f_00004.png"), std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), long(cut.size()));
    render(film + " --resume -o " + path("run/f.png"));
    EXPECT_TRUE(frames("run") == want);
}

// A poster resumed after a kill: the rows its partial file holds are taken up, the rest made,
// and the poster is the bytes of an uninterrupted run; a partial file of another figure, or
// one cut inside a slice, is taken up only as far as it belongs.
TEST_F(Films, AResumedPosterIsTheUninterruptedOne) {
    const std::string slow = figure("slow.kv", [](Figure& f) {
        f.iterations = 30000;
        f.solidflag = 0;
        f.rmin = -1.6, f.rmax = f.rtl = 0.4, f.imax = f.itl = 0.75, f.imin = -0.75;
    });
    const std::string poster = slow + " --size 1024 --band-rows 40 --threads 2 --resume";
    render(poster + " -o " + path("whole.png"));
    const std::string partial = path("p.png.partial");
    for (long killAt : {200L, 20000L, 60000L}) {
        SCOPED_TRACE("killed at " + std::to_string(killAt) + " bytes");
        pid_t pid = spawnRender(words(poster + " -o " + path("p.png")), "/dev/null", "/dev/null");
        ASSERT_GT(pid, 0);
        while (!fs::exists(path("p.png")) && (!fs::exists(partial) || long(fs::file_size(partial)) < killAt))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, SIGKILL);
        int s = 0;
        ASSERT_EQ(waitpid(pid, &s, 0), pid);
        if (fs::exists(path("p.png"))) break;   // finished first: nothing more to take up
        EXPECT_TRUE(fs::exists(partial));
    }
    // A partial file cut inside a slice: its whole slices are taken up.
    if (fs::exists(partial)) fs::resize_file(partial, fs::file_size(partial) - 7);
    render(poster + " -o " + path("p.png"));
    EXPECT_EQ(bytesOf(path("whole.png")), bytesOf(path("p.png")));
    EXPECT_FALSE(fs::exists(partial));
    // One of another figure is not taken up.
    const std::string other = figure("other.kv", [](Figure& f) { f.iterations = 50; });
    render(other + " --size 1024 --band-rows 40 --tile 1/2 -o " + path("o.png"));
    fs::rename(path("o.png"), partial);
    fs::remove(path("p.png"));
    render(poster + " -o " + path("p.png"));
    EXPECT_EQ(bytesOf(path("whole.png")), bytesOf(path("p.png")));
    // A symbolic link is followed: the file it names takes the poster, the link stays.
    std::ofstream(path("real.png")) << "an older picture";
    fs::create_symlink(path("real.png"), path("link.png"));
    render(poster + " -o " + path("link.png"));
    EXPECT_TRUE(fs::is_symlink(path("link.png")));
    EXPECT_EQ(bytesOf(path("whole.png")), bytesOf(path("real.png")));
}

// Every PNG carries its figure: the PNG alone plots the same picture again, byte for byte.
TEST_F(Films, APngPlotsItsPictureAgain) {
    const std::string pl = paletteFile();
    const char* const cases[] = {
        "--size 1024",
        "--size 1920x1080 --band-rows 100",
        "--size 640 --aa 2",
        "--size 640 --rgb",
        "--size 800 --palette %PL%:6 --frames 3 --cycle 7 --frame 3",
        "--center -0.743643887037158704752191506114774 0.131825904205311970493132056385139 --width 1e-25 "
        "--iterations 2000 --size 320x200",
    };
    for (std::string args : cases) {
        const size_t at = args.find("%PL%");
        if (at != std::string::npos) args.replace(at, 4, pl);
        SCOPED_TRACE(args);
        render(args + " -o " + path("first.png"));
        std::string first = path("first.png");
        if (args.find("--frames") != std::string::npos) first = path("first_00003.png");
        render(first + " -o " + path("again.png"));
        EXPECT_TRUE(samePixels(readPng(first), readPng(path("again.png"))));
        // The figure as the program loads it (fields a load fills in) carries on unchanged.
        render(path("again.png") + " -o " + path("third.png"));
        EXPECT_EQ(bytesOf(path("again.png")), bytesOf(path("third.png")));
        PngIn in, again;
        ASSERT_EQ(in.open(first), 1);
        ASSERT_EQ(again.open(path("again.png")), 1);
        const std::string summary = in.figure.substr(0, in.figure.find('\n'));
        EXPECT_EQ(summary.rfind("centre ", 0), 0u) << summary;
        EXPECT_NE(summary.find(", width "), std::string::npos) << summary;
        EXPECT_EQ(again.figure.substr(0, again.figure.find('\n')), summary);
    }
    // A poster joined from pieces carries the whole picture's figure.
    for (int i = 1; i <= 3; i++) render("--size 700x500 --tile " + std::to_string(i) + "/3 -o " + path("p" + std::to_string(i) + ".png"));
    render("--join " + path("joined.png") + " " + path("p1.png") + " " + path("p2.png") + " " + path("p3.png"));
    render(path("joined.png") + " -o " + path("whole.png"));
    EXPECT_TRUE(samePixels(readPng(path("joined.png")), readPng(path("whole.png"))));

    // What the command line gives goes before what the picture carries.
    render(path("whole.png") + " --size 350x250 -o " + path("small.png"));
    EXPECT_EQ(readPng(path("small.png")).width, 350);
}

TEST_F(Films, APngWithoutItsFigureIsRefused) {
    render("--size 640 -o " + path("a.png"));
    render("--picture " + path("a.png") + " -o " + path("a.bmp"));
    render("--picture " + path("a.bmp") + " -o " + path("plain.png"));   // a picture alone
    auto bytes = bytesOf(path("a.png"));
    const std::string text(bytes.begin(), bytes.end());
    const size_t figure = text.find("\nfigure ");
    ASSERT_NE(figure, std::string::npos);
    bytes[figure + 20] = '*';   // not base64 (the chunk's check is not what is read)
    std::ofstream(path("damaged.png"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"plain.png", "carries no figure"},
        {"damaged.png", "damaged"},
        {"missing.png", "Can't locate file."},
    };
    for (const Case& c : cases) {
        Outcome r = run(path(c.name) + " -o " + path("again.png"));
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(path("again.png")));
}

// --save-figure writes the figure as plotted: a view from the command line, deep and with a
// long count, and a film's frame; each plots the same picture again.
TEST_F(Films, SavedFiguresPlotTheirPictureAgain) {
    const std::string view = "--center -0.7436438870371587047521915061147 0.1318259042053119704931320561 "
                             "--width 3e-22 --iterations 40000 --size 320x240";
    render(view + " --save-figure " + path("deep.kv") + " -o " + path("deep.png"));
    render(path("deep.kv") + " --size 320x240 -o " + path("again.png"));   // a figure file holds no such size
    EXPECT_TRUE(samePixels(readPng(path("deep.png")), readPng(path("again.png"))));
    ASSERT_EQ(std::system((std::string(KORVO_RENDER) + " " + path("deep.kv") + " --report > " + path("r.txt")).c_str()), 0);
    const auto report = bytesOf(path("r.txt"));
    EXPECT_NE(std::string(report.begin(), report.end()).find("Iterations:40000"), std::string::npos);

    const std::string a = figure("a.kv", [](Figure& f) { f.iterations = 80; });
    render(a + " --size 640 --frames 5 --zoom 8 --frame 4 --save-figure " + path("frame.kv") + " -o " + path("film.png"));
    render(path("frame_00004.kv") + " --size 640 -o " + path("frame.png"));
    EXPECT_TRUE(samePixels(readPng(path("film_00004.png")), readPng(path("frame.png"))));
    // A target that cannot be written is found before anything is plotted.
    Outcome r = run(a + " --save-figure " + path("no/such/folder.kv") + " -o " + path("x.png"));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(fs::exists(path("x.png")));
}

}  // namespace

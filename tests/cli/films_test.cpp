// Pictures for video makers: sizes of any aspect, the poster height rule, pieces of unequal
// height, film iteration counts, palettes and their cycling, averaging in linear light.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

class Films : public Bands {};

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

}  // namespace

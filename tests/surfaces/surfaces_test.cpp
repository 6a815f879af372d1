// Start-up, picture sizes, clearing figure areas, and failed allocations.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// The width alone picks the size. A listed width keeps its own entry, while one pixel more moves
// to the next: 1024 gives 1024 x 768 and 1025 gives 1280 x 960. Widths past the end of the list
// get the largest size, 6400 x 4800.
TEST(PictureSize, RoundsUpToTheNextListedWidth) {
    struct Case {
        int width, w, h;
    };
    const Case cases[] = {{1, 640, 480},      {640, 640, 480},     {700, 800, 600},
                          {1024, 1024, 768},  {1025, 1280, 960},   {1500, 1600, 1200},
                          {2048, 2048, 1536}, {3000, 3200, 2400},  {4096, 4096, 3072},
                          {4097, 6400, 4800}, {5000, 6400, 4800},  {99999, 6400, 4800}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        pictureSize(c.width, w, h);
        EXPECT_EQ(w, c.w) << c.width;
        EXPECT_EQ(h, c.h) << c.width;
    }
}

TEST(PictureSize, HoldsAPictureWholeUpToTheLargest) {
    struct Case {
        int width, height, w, h;
    };
    // Both dimensions have to fit, so the height can force a larger size than the width needs: 428
    // x 640 is narrow enough for 640 and 800, but 640 rows exceed 480 and 600, which leads to 1024
    // x 768. The last two cases exceed the largest size and are given it anyway.
    const Case cases[] = {{640, 480, 640, 480},    {700, 300, 800, 600},    {512, 512, 800, 600},
                          {428, 640, 1024, 768},   {640, 481, 800, 600},    {1, 4800, 6400, 4800},
                          {100, 3073, 6400, 4800}, {7000, 10, 6400, 4800},  {300, 99999, 6400, 4800}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        pictureSizeHolding(c.width, c.height, w, h);
        EXPECT_EQ(w, c.w) << c.width << " x " << c.height;
        EXPECT_EQ(h, c.h) << c.width << " x " << c.height;
    }
}

TEST_F(Started, StartsWithOneWindowAtTheLargestMenuSize) {
    EXPECT_EQ(picwidth, 1024);
    EXPECT_EQ(picheight, 768);
    EXPECT_EQ(palcolors, 236);
    EXPECT_EQ(headless().bits, picbits);
    EXPECT_EQ(headless().width, 1024);
    EXPECT_EQ(numwindows, 1);
    EXPECT_EQ(curwindow, 0);
    EXPECT_EQ(drawwin[0].recency, 50);
    EXPECT_EQ(drawwin[0].title, "New Plot");
    EXPECT_EQ(palslot, 0);
    EXPECT_EQ(realisedSlot(), 0);
    EXPECT_FALSE(slotExists(kLoadedSlot));
    // Entry 6399 belongs to the last column of the widest picture, so the table is filled for 6400
    // columns whatever the current width. The reset value is twice the picture height, here 1536.
    EXPECT_EQ(coltable1[6399], 2 * 768);
    EXPECT_EQ(coltable2[0], 0);
    EXPECT_EQ(visiblewidth, 1024);
    EXPECT_EQ(visibleheight, 768);
}

TEST_F(Started, ClearFigureAreaFillsTheSectorWithColourZero) {
    ASSERT_EQ(setPictureSize(640), 1);
    struct Case {
        int sector, x0, y0, x1, y1;  // rows counted from the top
    };
    const Case cases[] = {{0, 0, 0, 640, 480},   {1, 0, 0, 320, 240},   {2, 320, 0, 640, 240},
                          {3, 0, 240, 320, 480}, {4, 320, 240, 640, 480}};
    for (const Case& c : cases) {
        // The marker 99 lets the count below catch both a byte missed inside the sector and a
        // stray write outside it.
        std::memset(picbits, 99, 640 * 480);
        fig.sector = c.sector;
        clearFigureArea();
        int wrong = 0;
        for (int y = 0; y < 480; y++) {
            for (int x = 0; x < 640; x++) {
                bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // headlessPixel counts y from the top, whereas picbits holds the bottom row first,
                // so y = 0 here reads row 479 of the buffer.
                if (headlessPixel(x, y) != (inside ? kClearByte : 99)) wrong++;
            }
        }
        EXPECT_EQ(wrong, 0) << "sector " << c.sector;
        // Updates pile up over the cases, so the last one belongs to this call. The end corners
        // are exclusive: sector 2 gives a width of 640 - 320 = 320.
        const HeadlessRect& r = headless().updates.back();
        EXPECT_EQ(r.x, c.x0);
        EXPECT_EQ(r.y, c.y0);
        EXPECT_EQ(r.w, c.x1 - c.x0);
        EXPECT_EQ(r.h, c.y1 - c.y0);
    }
}

TEST_F(Started, SetPictureSizeReplacesAndClearsTheSurface) {
    // Starting at -1 tells a hook called with zeros from one that was never called.
    int scrolled[2] = {-1, -1};
    // Being static, the pointer can be used in the lambda without a capture, which keeps the
    // lambda convertible to a plain function pointer.
    static int* seen;
    seen = scrolled;
    surfaceScrollReset = [](int mx, int my) {
        seen[0] = mx;
        seen[1] = my;
    };
    fig.sector = 3;
    fig.continueflag = 1;
    pattern(1);
    ASSERT_EQ(setPictureSize(700), 1);
    EXPECT_EQ(picwidth, 800);
    EXPECT_EQ(picheight, 600);
    EXPECT_EQ(fig.sector, 0);
    EXPECT_EQ(fig.continueflag, 0);
    EXPECT_EQ(headless().bits, picbits);
    EXPECT_EQ(headless().height, 600);
    EXPECT_EQ(headlessPixel(799, 599), kClearByte);
    EXPECT_EQ(visiblewidth, 800);
    EXPECT_EQ(scrolled[0], 0);
    EXPECT_EQ(scrolled[1], 0);

    // A larger picture than the visible area scrolls over the difference.
    ASSERT_EQ(setPictureSize(1600), 1);
    // The visible area stays at 1024 x 768, which leaves scroll ranges of 576 and 432.
    EXPECT_EQ(scrolled[0], 1600 - 1024);
    EXPECT_EQ(scrolled[1], 1200 - 768);

    // The size in force changes nothing, not even the picture.
    pattern(2);
    std::vector<uint8_t> before(picbits, picbits + picwidth * picheight);
    ASSERT_EQ(setPictureSize(1600), 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picbits));
    // The hook writes through seen into the local array scrolled, so it must not be called once
    // this function has returned.
    surfaceScrollReset = nullptr;
}

TEST_F(Started, AnimatingThePaletteNeverChangesAPictureByte) {
    uint8_t rgb[3 * 236];
    for (int i = 0; i < 3 * 236; i++) rgb[i] = static_cast<uint8_t>(i * 5);
    // Start-up does not create kLoadedSlot, so the test makes it before installing colours.
    createSlot(kLoadedSlot, workpal, 236);
    installPalette(rgb, 236);
    fig.startcolor = 3;
    fig.endcolor = 200;
    pattern(5);
    std::vector<uint8_t> before(picbits, picbits + picwidth * picheight);
    const int keys[] = {kKeyLeft,   kKeyRight,  kKeyUp,     kKeyDown,   kKeyBackspace, kKeyEnter,
                        kKeyPageUp, kKeyPageDown, kKeyInsert, kKeyDelete, kKeyHome,    kKeyEnd,
                        kKeyTab,    kKeyF2,     kKeyF11,    kKeyF12,    '4',           '0'};
    int changes = headless().paletteChanges;
    for (int key : keys) EXPECT_EQ(cycleKey(key), 1) << key;
    // Without this check the byte comparison would also pass if the keys did nothing.
    EXPECT_GT(headless().paletteChanges, changes);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picbits));
}

TEST(StartUp, EveryFailedAllocationReleasesAndReports) {
    // Start-up takes eight blocks: surface, thumbnail, two tables, and window 0's four.
    for (int n = 1; n <= 8; n++) {
        headlessReset();
        // The n-th allocation from here fails. From n = 5 on, the surface, thumbnail and both
        // tables already exist and have to be released again.
        failAllocation(n);
        EXPECT_EQ(startSurfaces(), 0) << n;
        EXPECT_EQ(picbits, nullptr);
        EXPECT_EQ(coltable1, nullptr);
        EXPECT_EQ(numwindows, 0);
        EXPECT_EQ(drawwin[0].bits, nullptr);
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, "Out of memory");
        EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
        releaseSurfaces();  // a second release after a failed start is harmless
    }
    headlessReset();
    // One more than start-up needs, so the start succeeds, which confirms that the loop covered
    // all eight blocks.
    failAllocation(9);
    EXPECT_EQ(startSurfaces(), 1);
    // The ninth allocation never came, so the pending failure is cancelled before it can hit a
    // later one.
    failAllocation(0);
    releaseSurfaces();
    EXPECT_EQ(headless().bits, nullptr);
}

TEST(StartUp, DisplayChecksDecideTheMessagesAndThePaletteSize) {
    struct Case {
        bool palette;
        int bits;
        int started, palcolors;
        std::vector<std::string> captions;
    };
    // A missing palette only brings a message, while a depth of 1, 16 or 24 bits stops the start.
    // Captions are compared in order, and at 24 bits without a palette the depth message appears
    // alone. Four bits give 16 colours, eight give 236.
    const Case cases[] = {
        {true, 8, 1, 236, {}},
        {true, 4, 1, 16, {}},
        {false, 8, 1, 236, {}},
        {false, 4, 1, 16, {"Can't cycle system palette!"}},
        {false, 1, 0, 0, {"Can't cycle system palette!", "No colors, no picture!"}},
        {true, 16, 0, 0, {"Too many colors!"}},
        {false, 24, 0, 0, {"Too many colors!"}},
    };
    for (const Case& c : cases) {
        headlessReset();
        headless().displayPalette = c.palette;
        headless().displayBits = c.bits;
        // Zeroed so that a count left by the previous case cannot satisfy the check.
        palcolors = 0;
        EXPECT_EQ(startSurfaces(), c.started) << c.palette << " " << c.bits;
        std::vector<std::string> captions;
        for (const HeadlessBox& b : headless().boxes) {
            captions.push_back(b.caption);
            EXPECT_EQ(b.icon, kIconInfo);
        }
        EXPECT_EQ(captions, c.captions) << c.palette << " " << c.bits;
        if (c.started) {
            EXPECT_EQ(palcolors, c.palcolors);
            EXPECT_EQ(slotCount(0), c.palcolors);
        } else {
            EXPECT_EQ(picbits, nullptr);
        }
        releaseSurfaces();
    }
    headlessReset();
    // palcolors is global and the loop overwrites it, so the usual count is put back for later
    // tests.
    palcolors = 236;
}

TEST_F(Started, FailedResizeBeepsAndKeepsThePicture) {
    pattern(3);
    std::vector<uint8_t> before(picbits, picbits + picwidth * picheight);
    // The first allocation of the resize fails. The old surface must still be in place at that
    // point, so it cannot be given up before the new one is obtained.
    failAllocation(1);
    EXPECT_EQ(setPictureSize(640), 0);
    EXPECT_EQ(headless().beeps, 1);
    EXPECT_EQ(picwidth, 1024);
    EXPECT_EQ(headless().bits, picbits);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), picbits));
}

}  // namespace

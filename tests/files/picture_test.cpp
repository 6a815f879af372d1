// Picture files on disk: BMP and GIF written and loaded with their palettes, the picture size
// a file asks for, the palette of a BMP alone, and failed loads that change nothing.
#include "fixture.h"
#include "test_util.h"

namespace {

class PictureFile : public FilesTest {
protected:
    // The base class sets up first, then slot 0 is coloured, made current and realised. Starting
    // each test there means that a palslot of kLoadedSlot afterwards is the work of a load.
    void SetUp() override {
        FilesTest::SetUp();
        colourSlot(0, 9);
        switchSlot(0);
        realisePalette(0);
    }
    // Compares colours without the flags. The length is taken from a, so b must have at least as
    // many entries.
    static bool sameColours(const std::vector<PalEntry>& a, const std::vector<PalEntry>& b) {
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
        return true;
    }
    // The picture and the loaded slot as they are, to check a failed load against.
    struct Snapshot {
        std::vector<uint8_t> bits;
        int width, height, slot;
        std::vector<PalEntry> loaded;
    };
    // The values are listed in the order in which Snapshot declares its members, and both have to
    // change together.
    static Snapshot snapshot() { return {picture(), picwidth, picheight, palslot, entries(kLoadedSlot)}; }
    // Checks the size, the current slot, the pixels and the loaded slot, so a load that changed
    // some of these before it failed is noticed.
    static void expectUnchanged(const Snapshot& s, const char* what) {
        EXPECT_EQ(picwidth, s.width) << what;
        EXPECT_EQ(picheight, s.height) << what;
        EXPECT_EQ(palslot, s.slot) << what;
        EXPECT_TRUE(picture() == s.bits) << what;
        EXPECT_TRUE(sameColours(entries(kLoadedSlot), s.loaded)) << what;
    }
};

TEST_F(PictureFile, WrittenPicturesComeBackWithTheirIndicesAndColours) {
    pattern(4);
    const auto pic = picture();
    const auto colours = entries(0);
    struct Case {
        const char* name;
        const char* file;
        const char* load;  // the name handed to the loader
        int gif, rgb;
    };
    // The loader replaces the extension .xyz with the one for the requested kind, while the
    // upper-case names show that a matching extension is accepted in either case.
    for (Case c : {Case{"bmp rle8", "a.bmp", "a.xyz", 0, 0}, Case{"bmp rgb", "a.bmp", "a.xyz", 0, 1},
                   Case{"gif", "a.gif", "a.xyz", 1, 0}, Case{"upper-case bmp", "B.BMP", "B.BMP", 0, 0},
                   Case{"upper-case gif", "C.GIF", "C.GIF", 1, 0}}) {
        ASSERT_EQ(c.gif ? writeGif(path(c.file).c_str()) : writeBmp(path(c.file).c_str(), c.rgb), 1) << c.name;
        memset(picbits, 0, pic.size());
        // Gives the loaded slot other colours, so the ones compared below must come out of the
        // file.
        colourSlot(kLoadedSlot, 123);
        ASSERT_EQ(loadPictureFile(path(c.load).c_str(), c.gif), 1) << c.name << " " << fileErrorDetail();
        EXPECT_TRUE(picture() == pic) << c.name;
        EXPECT_EQ(palslot, kLoadedSlot) << c.name;
        EXPECT_EQ(realisedSlot(), kLoadedSlot) << c.name;
        EXPECT_TRUE(sameColours(entries(kLoadedSlot), colours)) << c.name;
        // The next picture must again be written with the colours of slot 0, because those are
        // what the result is compared with.
        switchSlot(0);
    }
}

TEST_F(PictureFile, TheFileWidthChoosesThePictureSize) {
    struct Case {
        int width, picw, pich;
    };
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(10 * i + 5), uint8_t(i), uint8_t(200 - i)};
    // A width of 700 does not fit in 640 and gets the 800 by 600 picture, 640 fits exactly, and
    // 5000 goes up to 6400. The image is two rows high in each case, so the height plays no part.
    for (Case c : {Case{700, 800, 600}, Case{640, 640, 480}, Case{5000, 6400, 4800}}) {
        std::vector<int> top(size_t(c.width), 3), bottom(size_t(c.width), 7);
        // The top row is all colour 3 and the bottom row all colour 7, which tells the two rows
        // apart if they come out in the wrong order.
        writeFile(path("w.bmp"), BmpBuilder(c.width, 2, 8).table(t16, 16).pixels(top.data(), bottom.data(), t16).build());
        ASSERT_EQ(loadPictureFile(path("w.bmp").c_str(), 0), 1) << c.width;
        EXPECT_EQ(picwidth, c.picw);
        EXPECT_EQ(picheight, c.pich);
        EXPECT_EQ(headlessPixel(0, 0), 10 + 3);
        EXPECT_EQ(headlessPixel(c.width - 1, 1), 10 + 7);
        // For 640 in a 640 picture there is no column to the right of the image, so column 0 is
        // used. Row 2 is below the image in any case.
        EXPECT_EQ(headlessPixel(c.width < c.picw ? c.width : 0, 2), kClearByte);  // outside the image: colour 0
    }
    // A GIF 700 wide likewise.
    std::vector<uint8_t> gif = GifBuilder().build();
    // The width stands twice in a GIF: at byte 6 for the screen, and again 5 bytes into the image
    // descriptor, which follows the 13 bytes of header and the 768 of the table. 700 is 0x2BC,
    // stored as BC 02.
    gif[6] = gif[6 + 7 + 768 + 5] = 700 & 0xFF;
    gif[7] = gif[6 + 7 + 768 + 6] = 700 >> 8;
    writeFile(path("w.gif"), gif);
    // The last argument asks for a GIF, so the name w.bmp leads to w.gif.
    ASSERT_EQ(loadPictureFile(path("w.bmp").c_str(), 1), 1) << fileErrorDetail();
    EXPECT_EQ(picwidth, 800);
    EXPECT_EQ(picheight, 600);
}

TEST_F(PictureFile, GifDataThatEndsEarlyLeavesTheColourNearestToColourZero) {
    // Image colour 0 is (0, 255, 0) in the builder's table; the nearest palette colour is
    // image colour 10 + i for the smallest distance.
    writeFile(path("e.gif"), GifBuilder().truncateData(20).build());
    ASSERT_EQ(readGif(path("e.gif").c_str()), 1) << fileErrorDetail();
    auto colours = GifBuilder().build();
    // The colour table starts at byte 13, after the signature and the screen descriptor, with
    // three bytes for each colour.
    auto colour = [&](int v) { return Rgb{colours[13 + 3 * v], colours[14 + 3 * v], colours[15 + 3 * v]}; };
    // 765 is 3 * 255, the largest distance two colours can have, so any closer colour replaces the
    // starting value.
    int best = 765, want = 10;
    for (int i = 0; i < 236; i++) {
        Rgb a = colour(10 + i), b = colour(0);
        int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        // The strict comparison keeps the first of several equally near colours, so the order of
        // the search affects the result.
        if (d < best) best = d, want = 10 + i;
        // The search stops at the first colour nearer than 5, even if a later one would be nearer
        // still. It comes after the update, so that this colour is the one kept.
        if (d < 5) break;
    }
    EXPECT_EQ(headlessPixel(7, 3), want);      // the last image pixel, not covered
    EXPECT_EQ(headlessPixel(600, 400), want);  // the rest of the picture
    EXPECT_EQ(headlessPixel(0, 0), GifBuilder::pixel(0));  // 11: a picture byte as it is
}

TEST_F(PictureFile, FailedLoadsChangeNothingAndSayWhy) {
    pattern(2);
    // Gives the loaded slot known colours, so a failed load that touched its palette would be
    // seen.
    colourSlot(kLoadedSlot, 44);
    const Snapshot before = snapshot();
    Rgb t16[16] = {};
    const int row[4] = {1, 2, 3, 4};
    auto bmp = BmpBuilder(4, 2, 8).table(t16, 16).pixels(row, row, t16).build();
    auto gif = GifBuilder().build();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int gif;
        std::string detail, reason;
    };
    // The details are the error codes as text, and the reasons give the cause in words. Byte 30
    // set to 4 is the BMP compression value for JPEG. The last GIF has 13 + 500 = 513 bytes, but
    // its table only ends at 13 + 768 = 781.
    const std::vector<Case> cases = {
        {"bmp cut", std::vector<uint8_t>(bmp.begin(), bmp.end() - 1), 0, "34",
         "the file ends after " + std::to_string(bmp.size() - 1) + " of " + std::to_string(bmp.size()) + " bytes"},
        {"not a bmp", {'P', 'K', 3, 4, 5, 6, 7, 8}, 0, "34", "not a BMP picture"},
        {"bmp jpeg", [&] { auto f = bmp; f[30] = 4; return f; }(), 0, "34", "BMP with JPEG compression: not supported"},
        {"gif signature", GifBuilder().signature("GIF90a").build(), 1, "101", "not a GIF picture"},
        {"gif cut in its table", std::vector<uint8_t>(gif.begin(), gif.begin() + 13 + 500), 1, "115",
         "the file ends after 513 of 781 bytes"},
    };
    for (const Case& c : cases) {
        // The loader is given f.kv and the kind, yet the reason must name the file that was really
        // opened.
        const std::string file = path(c.gif ? "f.gif" : "f.bmp");
        writeFile(file, c.file);
        EXPECT_EQ(loadPictureFile(path("f.kv").c_str(), c.gif), 0) << c.name;
        EXPECT_EQ(std::string(fileErrorDetail()), c.detail) << c.name;
        EXPECT_EQ(fileErrorReason(), file + ": " + c.reason) << c.name;
        // Every refusal of what a file holds is "not loadable", never a disk failure.
        EXPECT_EQ(fileErrorMark(), kMarkNotLoadable) << c.name;
        expectUnchanged(before, c.name);
    }
    EXPECT_EQ(loadPictureFile(path("nothing.kv").c_str(), 0), 0);
    EXPECT_EQ(std::string(fileErrorDetail()), path("nothing.bmp"));
    EXPECT_EQ(fileErrorReason(), path("nothing.bmp") + ": No such file or directory");
    expectUnchanged(before, "missing");
}

TEST_F(PictureFile, ColoursWithoutTheirOwnEntryAreShownAsTheyAre) {
    // A two-colour picture in a 256-entry table (entries 0 and 1, the rest black), as GIF and
    // BMP; a 16-colour GIF table; a BMP of 250 colours using entries past 235.
    std::vector<Rgb> t256(256, Rgb{0, 0, 0});
    t256[0] = Rgb{250, 10, 10};
    t256[1] = Rgb{10, 250, 10};
    // Twelve indices for the GIF of 4 by 3 pixels; the BMP takes the first eight as its two rows.
    std::vector<int> two = {0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0};
    std::vector<uint8_t> gif2;
    {
        // A screen of 4 by 3. The flag byte 0xF7 announces a global colour table of 256 entries,
        // which must follow directly.
        gif2 = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 3, 0, 0xF7, 0, 0};
        for (const Rgb& c : t256) gif2.insert(gif2.end(), {c.r, c.g, c.b});
        // The image descriptor, covering the full 4 by 3 pixels without a table of its own, and
        // then the LZW code size of 8.
        const std::vector<uint8_t> desc = {',', 0, 0, 0, 0, 4, 0, 3, 0, 0, 8};
        gif2.insert(gif2.end(), desc.begin(), desc.end());
        // Literals at 9 bits, a clear code before each.
        std::vector<uint8_t> data;
        uint32_t acc = 0;
        int nacc = 0;
        // Packs 9-bit codes with the lowest bit first. Code 256 sends out the byte 00 and keeps
        // one bit; the following code 0 makes ten bits, sends out 01 and keeps two.
        auto code = [&](int c) {
            acc |= uint32_t(c) << nacc;
            for (nacc += 9; nacc >= 8; nacc -= 8, acc >>= 8) data.push_back(uint8_t(acc));
        };
        // The clear code before every pixel keeps the decoder's table from growing, so all codes
        // stay 9 bits wide.
        for (int v : two) code(256), code(v);
        code(257);
        // The bits left over after the end code 257 still need a byte of their own.
        if (nacc) data.push_back(uint8_t(acc));
        // The length has to fit in one byte: 25 codes of 9 bits are 225 bits, or 29 bytes, so a
        // single data block is enough.
        gif2.push_back(uint8_t(data.size()));
        gif2.insert(gif2.end(), data.begin(), data.end());
        gif2.insert(gif2.end(), {0, ';'});
    }
    Rgb t250[250];
    // The red value is the index itself, so all 250 colours differ and a wrong one cannot go
    // unnoticed.
    for (int i = 0; i < 250; i++) t250[i] = Rgb{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(200 - i / 2)};
    const int top[4] = {0, 240, 249, 3}, bottom[4] = {237, 1, 2, 236};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int gif;
        std::vector<Rgb> want;  // top row then bottom row, the first 4 x 2 pixels
    };
    const std::vector<Case> cases = {
        {"gif 256-entry table, two colours", gif2, 1,
         {t256[0], t256[1], t256[1], t256[0], t256[1], t256[0], t256[0], t256[1]}},
        {"bmp 256-entry table, two colours",
         BmpBuilder(4, 2, 8).table(t256.data(), 256).pixels(two.data(), two.data() + 4, t256.data()).build(), 0,
         {t256[0], t256[1], t256[1], t256[0], t256[1], t256[0], t256[0], t256[1]}},
        {"bmp 250 colours", BmpBuilder(4, 2, 8).table(t250, 250).pixels(top, bottom, t250).build(), 0,
         {t250[0], t250[240], t250[249], t250[3], t250[237], t250[1], t250[2], t250[236]}},
    };
    for (const Case& c : cases) {
        writeFile(path(c.gif ? "c.gif" : "c.bmp"), c.file);
        ASSERT_EQ(loadPictureFile(path("c.kv").c_str(), c.gif), 1) << c.name << " " << fileErrorReason();
        for (int i = 0; i < 8; i++) {
            // Checks the colour that is shown, not the picture byte, because these pictures may be
            // given other indices on loading.
            const PalEntry got = headlessColour(i % 4, i / 4);
            EXPECT_EQ(Rgb({got.r, got.g, got.b}), c.want[size_t(i)]) << c.name << " pixel " << i;
        }
    }
}

TEST_F(PictureFile, AWrittenGifKeepsEveryPaletteEntry) {
    // Entry 0 black and two entries alike: a GIF brings them back as they were.
    PalEntry e[kPaletteEntries] = {};
    for (int i = 0; i < kDistinctEntries; i++) e[i] = PalEntry{uint8_t(i), uint8_t(i / 2), 7, kPalReserved};
    e[0] = PalEntry{0, 0, 0, kPalReserved};
    // A palette file load would pull such equal or black entries apart; a picture must keep them,
    // or its colours would change.
    e[9] = e[8];
    createSlot(0, e, kDistinctEntries);
    // Puts the exact entries into the store after createSlot, so the black one and the equal pair
    // are certain to be there when the GIF is written.
    memcpy(palstore[0], e, sizeof palstore[0]);
    switchSlot(0);
    realisePalette(0);
    pattern(5);
    const auto pic = picture();
    ASSERT_EQ(writeGif(path("k.gif").c_str()), 1);
    memset(picbits, 0, pic.size());
    ASSERT_EQ(loadPictureFile(path("k.gif").c_str(), 1), 1) << fileErrorReason();
    EXPECT_TRUE(picture() == pic);
    const auto got = entries(kLoadedSlot);
    for (int i = 0; i < kDistinctEntries; i++)
        EXPECT_TRUE(got[size_t(i)].r == e[i].r && got[size_t(i)].g == e[i].g && got[size_t(i)].b == e[i].b) << i;
}

TEST_F(PictureFile, PngPicturesLoadLikeTheOthers) {
    pattern(7);
    const auto pic = picture();
    const auto colours = entries(0);
    ASSERT_EQ(writePng(path("p.png").c_str()), 1);
    memset(picbits, 0, pic.size());
    // Asked for as a BMP, the PNG of that name is found; a PNG named .bmp is read by its content.
    ASSERT_EQ(loadPictureFile(path("p.kv").c_str(), 0), 1) << fileErrorReason();
    EXPECT_TRUE(picture() == pic);
    EXPECT_TRUE(sameColours(entries(kLoadedSlot), colours));
    // The rename leaves no p.png behind, and q.bmp is the only file of its name, so the second
    // load has to recognise PNG data under a BMP extension.
    ASSERT_EQ(rename(path("p.png").c_str(), path("q.bmp").c_str()), 0);
    // Blanked again, as the first load has already restored the picture and would hide a second
    // one that did nothing.
    memset(picbits, 0, pic.size());
    ASSERT_EQ(loadPictureFile(path("q.kv").c_str(), 0), 1) << fileErrorReason();
    EXPECT_TRUE(picture() == pic);
}

TEST_F(PictureFile, PaletteFromABmpLeavesThePicture) {
    pattern(6);
    const auto pic = picture();
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(i * 15), uint8_t(3 + i), uint8_t(99)};
    const int row[2] = {0, 1};
    writeFile(path("p.bmp"), BmpBuilder(2, 1, 4).table(t16, 16).pixels(row, row, t16).build());
    // The name ends in .gif, but the palette is taken from the BMP of the same name.
    ASSERT_EQ(loadPaletteFromPicture(path("p.gif").c_str()), 1);
    EXPECT_TRUE(picture() == pic);
    EXPECT_EQ(palslot, kLoadedSlot);
    const auto e = entries(kLoadedSlot);
    // Entry 15 comes from the last table colour: red 15 * 15 = 225 and green 3 + 15 = 18.
    EXPECT_EQ(e[15].r, 225);
    EXPECT_EQ(e[15].g, 18);
    EXPECT_TRUE(e[16].r == 0 && e[16].g == 0 && e[16].b == 0 && e[16].flags == 0);  // black, not cyclable

    // Taken after the good load, so the two failures below must leave that palette in place.
    const Snapshot before = snapshot();
    EXPECT_EQ(loadPaletteFromPicture(path("absent.bmp").c_str()), 0);
    EXPECT_EQ(std::string(fileErrorDetail()), path("absent.bmp"));
    writeFile(path("bad.bmp"), {'B', 'M', 1, 2, 3});
    EXPECT_EQ(loadPaletteFromPicture(path("bad.bmp").c_str()), 0);
    EXPECT_EQ(std::string(fileErrorDetail()), "35");
    expectUnchanged(before, "palette only");
}

TEST_F(PictureFile, PictureIndicesBlock) {
    pattern(8);
    auto block = pictureIndices();
    // A 40-byte header, 256 two-byte indices and one byte for each pixel.
    ASSERT_EQ(block.size(), 40 + 512 + size_t(picwidth) * picheight);
    EXPECT_EQ(le32(block, 0), 40u);
    EXPECT_EQ(le32(block, 4), uint32_t(picwidth));
    EXPECT_EQ(le32(block, 8), uint32_t(picheight));
    EXPECT_EQ(le16(block, 14), 8u);
    // The colour table holds numbers instead of colours, entry k being k itself; 77 stands in for
    // the rest.
    EXPECT_EQ(le16(block, 40 + 2 * 77), 77u);
    EXPECT_EQ(memcmp(&block[552], picbits, size_t(picwidth) * picheight), 0);
}

TEST_F(PictureFile, FailedPictureWritesKeepTheOldFile) {
    pattern(1);
    ASSERT_EQ(writeBmp(path("k.bmp").c_str(), 0), 1);
    ASSERT_EQ(writeGif(path("k.gif").c_str()), 1);
    const auto bmp = readFile(path("k.bmp")), gif = readFile(path("k.gif"));
    // A different picture, so that a replaced file would not match the saved bytes.
    pattern(2);
    struct Case {
        const char* name;
        // Bytes written before the failure; the code belongs to the section that the next byte
        // falls in. For the GIF the table starts at 13, the descriptor at 781, the code size at
        // 791 and the data at 792.
        long after;
        int code;
    };
    // BMP: file header 42, the rest 43. GIF: signature and screen 12, table 15, descriptor 16,
    // code size 17, data and trailer 19.
    for (Case c : {Case{"bmp", 3, 42}, Case{"bmp", 14, 43}, Case{"gif", 12, 12}, Case{"gif", 13, 15},
                   Case{"gif", 13 + 768, 16}, Case{"gif", 13 + 768 + 10, 17}, Case{"gif", 13 + 768 + 11, 19}}) {
        failWritesAfter(c.after);
        const bool isBmp = c.name[0] == 'b';
        EXPECT_EQ(isBmp ? writeBmp(path("k.bmp").c_str(), 0) : writeGif(path("k.gif").c_str()), 0) << c.after;
        EXPECT_EQ(fileErrorCode(), c.code) << c.name << " " << c.after;
        EXPECT_TRUE(readFile(path(isBmp ? "k.bmp" : "k.gif")) == (isBmp ? bmp : gif)) << c.name << " " << c.after;
    }
    failWritesAfter(-1);
    // With the failing writes off, a BMP that cannot be created has a code of its own, 40.
    EXPECT_EQ(writeBmp(path("no/dir/k.bmp").c_str(), 0), 0);
    EXPECT_EQ(fileErrorCode(), 40);
}

}  // namespace

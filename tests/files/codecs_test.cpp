// BMP, GIF and PNG codecs on memory buffers: round trips, the accepted forms, the written
// bytes, refusals, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "files/codecs.h"
#include "test_util.h"

namespace {

// A picture with long runs, short runs and noise: every RLE8 and LZW path gets used.
std::vector<uint8_t> testPicture(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t v;
            if (y % 3 == 0) v = uint8_t(10 + (x / 40) % 200);          // runs
            else if (y % 3 == 1) v = uint8_t(rng() & 0xFF);             // noise, all 256 values
            else v = uint8_t(10 + ((x / 2) % 2 ? x % 236 : 7));        // pairs and literals
            px[size_t(y) * w + x] = v;
        }
    return px;
}

void testTable(Rgb table[256]) {
    Rgb entries[236];
    for (int i = 0; i < 236; i++) entries[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    displayColours(entries, 236, table);
}

int decodeBmpBuffer(const std::vector<uint8_t>& f, const Rgb shown[256], std::vector<uint8_t>& out, int& w, int& h,
                    BmpInfo* infoOut = nullptr) {
    BmpInfo info;
    if (!bmpParse(f.data(), f.size(), info)) return 0;
    if (infoOut) *infoOut = info;
    return bmpDecode(f.data(), f.size(), info, shown, kMaxPictureWidth, kMaxPictureHeight, out, w, h);
}

// Bottom-up picture rows to top-down.
std::vector<uint8_t> flip(const std::vector<uint8_t>& px, int w, int h) {
    std::vector<uint8_t> out(px.size());
    for (int y = 0; y < h; y++) memcpy(&out[size_t(y) * w], &px[size_t(h - 1 - y) * w], size_t(w));
    return out;
}

TEST(Bmp, WrittenFilesComeBackWithTheirOwnIndices) {
    Rgb table[256];
    testTable(table);
    for (bool rgb : {false, true}) {
        for (int w : {13, 640}) {
            const int h = 9;
            auto px = testPicture(w, h, 1);
            auto f = encodeBmp(px.data(), w, h, w, table, rgb);
            std::vector<uint8_t> out;
            int ow, oh;
            BmpInfo info;
            ASSERT_EQ(decodeBmpBuffer(f, table, out, ow, oh, &info), 1) << rgb << " " << w;
            EXPECT_EQ(info.compression, rgb ? 0 : 1);
            EXPECT_EQ(ow, w);
            EXPECT_EQ(oh, h);
            EXPECT_EQ(out, flip(px, w, h)) << rgb << " " << w;
        }
    }
}

TEST(Bmp, WrittenHeaderFields) {
    Rgb table[256];
    testTable(table);
    auto px = testPicture(640, 4, 2);
    for (bool rgb : {false, true}) {
        auto f = encodeBmp(px.data(), 640, 4, 640, table, rgb);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(le32(f, 2), f.size());
        EXPECT_EQ(le32(f, 10), 14u + 40 + 1024);
        EXPECT_EQ(le32(f, 14), 40u);
        EXPECT_EQ(le32(f, 18), 640u);
        EXPECT_EQ(le32(f, 22), 4u);
        EXPECT_EQ(le16(f, 26), 1u);
        EXPECT_EQ(le16(f, 28), 8u);
        EXPECT_EQ(le32(f, 30), rgb ? 0u : 1u);
        EXPECT_EQ(le32(f, 34), f.size() - 1078);
        for (int o : {38, 42, 46, 50}) EXPECT_EQ(le32(f, o), 0u);
        // Colour table entries are blue, green, red, 0: a system colour and a palette colour.
        EXPECT_EQ(f[54 + 4 * 1 + 2], 128);
        EXPECT_EQ(f[54 + 4 * 20 + 0], table[20].b);
        EXPECT_EQ(f[54 + 4 * 20 + 1], table[20].g);
        EXPECT_EQ(f[54 + 4 * 20 + 2], table[20].r);
        EXPECT_EQ(f[54 + 4 * 20 + 3], 0);
    }
}

TEST(Bmp, AcceptedForms) {
    // Two rows of four pixels (top row first here), colours from a 16-entry table.
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(16 * i), uint8_t(200 - 8 * i), uint8_t(5 * i)};
    const int top[4] = {1, 2, 3, 4}, bottom[4] = {15, 0, 7, 7};
    struct Form {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Form> forms = {
        {"8-bit", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).build()},
        {"8-bit no file header", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).noFileHeader().build()},
        {"8-bit pixel offset", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).gap(6).build()},
        {"8-bit top-down", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).topDown().build()},
        {"8-bit image size 0", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).sizeZero().build()},
        {"core 4-bit", BmpBuilder(4, 2, 4).core().table(t16, 16).pixels(top, bottom, t16).build()},
        {"4-bit", BmpBuilder(4, 2, 4).table(t16, 16).pixels(top, bottom, t16).build()},
        {"4-bit RLE4", BmpBuilder(4, 2, 4).table(t16, 16).pixels(top, bottom, t16).rle().build()},
        {"8-bit RLE8", BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).rle().build()},
        {"16-bit", BmpBuilder(4, 2, 16).pixels(top, bottom, t16).build()},
        {"24-bit", BmpBuilder(4, 2, 24).pixels(top, bottom, t16).build()},
        {"32-bit", BmpBuilder(4, 2, 32).pixels(top, bottom, t16).build()},
    };
    for (auto& form : forms) {
        BmpInfo info;
        ASSERT_EQ(bmpParse(form.file.data(), form.file.size(), info), 1) << form.name;
        PalEntry pal[256];
        bmpPalette(info, pal);
        Rgb rgb[236], shown[256];
        for (int i = 0; i < 236; i++) rgb[i] = Rgb{pal[i].r, pal[i].g, pal[i].b};
        displayColours(rgb, 236, shown);
        std::vector<uint8_t> out;
        int w, h;
        ASSERT_EQ(bmpDecode(form.file.data(), form.file.size(), info, shown, 6400, 4800, out, w, h), 1) << form.name;
        ASSERT_EQ(w, 4);
        ASSERT_EQ(h, 2);
        for (int x = 0; x < 4; x++) {
            for (int row = 0; row < 2; row++) {
                const Rgb want = t16[row == 0 ? top[x] : bottom[x]];
                const Rgb got = shown[out[size_t(row) * 4 + x]];
                if (info.ncolors) {
                    EXPECT_EQ(got, want) << form.name << " x " << x << " row " << row;
                    continue;
                }
                // True colour goes to the nearest colour shown (16 bits: after the five-bit cut).
                Rgb c = want;
                if (info.bits == 16) c = Rgb{uint8_t((c.r >> 3) << 3 | c.r >> 5), uint8_t((c.g >> 3) << 3 | c.g >> 5),
                                             uint8_t((c.b >> 3) << 3 | c.b >> 5)};
                auto dist = [&](Rgb a) {
                    return (a.r - c.r) * (a.r - c.r) + (a.g - c.g) * (a.g - c.g) + (a.b - c.b) * (a.b - c.b);
                };
                int best = dist(shown[0]);
                for (int i = 1; i < 256; i++) best = std::min(best, dist(shown[i]));
                EXPECT_EQ(dist(got), best) << form.name << " x " << x << " row " << row;
            }
        }
        if (info.ncolors) {
            EXPECT_EQ(out[0], 10 + top[0]) << form.name;  // an exact colour: its own entry
        }
    }
}

TEST(Bmp, ExactColoursGoToTheirOwnEntryEvenWhenASystemColourMatches) {
    // Entries 0 and 1 are black and dark red, as are the system colours at bytes 0 and 1.
    Rgb t16[16] = {};
    t16[1] = Rgb{128, 0, 0};
    t16[2] = Rgb{1, 2, 3};
    const int row[3] = {0, 1, 2};
    auto f = BmpBuilder(3, 1, 4).table(t16, 16).pixels(row, row, t16).build();
    BmpInfo info;
    ASSERT_EQ(bmpParse(f.data(), f.size(), info), 1);
    PalEntry pal[256];
    bmpPalette(info, pal);
    Rgb rgb[236], shown[256];
    for (int i = 0; i < 236; i++) rgb[i] = Rgb{pal[i].r, pal[i].g, pal[i].b};
    displayColours(rgb, 236, shown);
    std::vector<uint8_t> out;
    int w, h;
    ASSERT_EQ(bmpDecode(f.data(), f.size(), info, shown, 640, 480, out, w, h), 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{10, 11, 12}));
}

TEST(Bmp, PaletteRules) {
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(i + 1), 2, 3};
    const int row[2] = {0, 0};
    PalEntry pal[256];
    BmpInfo info;

    auto f16 = BmpBuilder(2, 1, 4).table(t16, 16).pixels(row, row, t16).build();
    ASSERT_EQ(bmpParse(f16.data(), f16.size(), info), 1);
    EXPECT_EQ(bmpPalette(info, pal), 236);
    EXPECT_EQ(pal[15].r, 16);
    EXPECT_EQ(pal[15].flags, 0);
    for (int i = 16; i < 236; i++) EXPECT_TRUE(pal[i].r == 0 && pal[i].g == 0 && pal[i].b == 0 && pal[i].flags == 0);

    Rgb t256[256];
    for (int i = 0; i < 256; i++) t256[i] = Rgb{uint8_t(i), uint8_t(i / 2), 9};
    auto f256 = BmpBuilder(2, 1, 8).table(t256, 256).pixels(row, row, t256).build();
    ASSERT_EQ(bmpParse(f256.data(), f256.size(), info), 1);
    EXPECT_EQ(bmpPalette(info, pal), 236);
    EXPECT_EQ(pal[0].r, 10);
    EXPECT_EQ(pal[235].r, 245);
    EXPECT_EQ(pal[100].flags, kPalReserved);

    auto f24 = BmpBuilder(2, 1, 24).pixels(row, row, t16).build();
    ASSERT_EQ(bmpParse(f24.data(), f24.size(), info), 1);
    EXPECT_EQ(bmpPalette(info, pal), 256);
    EXPECT_EQ(pal[9].r, 32);
    EXPECT_EQ(pal[9].g, 32);
    EXPECT_EQ(pal[100].b, 64);
    EXPECT_EQ(pal[253].flags, kPalReserved);
    EXPECT_EQ(pal[254].flags, 0);
    EXPECT_EQ(pal[255].flags, 0);
}

TEST(Bmp, Refusals) {
    Rgb t16[16] = {};
    const int row[4] = {1, 1, 1, 1};
    auto base = [&] { return BmpBuilder(4, 2, 8).table(t16, 16).pixels(row, row, t16); };
    auto good = base().build();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        memcpy(&f[at], bytes.data(), bytes.size());
        return f;
    };
    // RLE8 streams with a run past the row, an absolute run past the row, a delta past the
    // picture and a run above the top row.
    std::vector<uint8_t> runPast = {5, 1, 0, 1}, absPast = {2, 1, 0, 3, 1, 2, 3, 0, 0, 1}, deltaPast = {0, 2, 0, 3, 0, 1},
                         abovePast = {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1};
    std::vector<Case> cases = {
        {"header size 64", patched(14, {64, 0, 0, 0})},
        {"3 bits", patched(28, {3, 0})},
        {"RLE8 with 4 bits", BmpBuilder(4, 2, 4).table(t16, 16).pixels(row, row, t16).compression(1).build()},
        {"compression 3", patched(30, {3, 0, 0, 0})},
        {"width 0", patched(18, {0, 0, 0, 0})},
        {"height 0", patched(22, {0, 0, 0, 0})},
        {"width 2^31-1", patched(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"300 colours", patched(46, {0x2C, 1, 0, 0})},
        {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0, 0})},
        {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"RLE run past the row", base().rawRle(runPast).build()},
        {"RLE absolute past the row", base().rawRle(absPast).build()},
        {"RLE delta past the picture", base().rawRle(deltaPast).build()},
        {"RLE above the top row", base().rawRle(abovePast).build()},
        {"empty", {}},
        {"only BM", {'B', 'M'}},
    };
    Rgb shown[256] = {};
    for (auto& c : cases) {
        BmpInfo info;
        std::vector<uint8_t> out;
        int w, h;
        int ok = bmpParse(c.file.data(), c.file.size(), info) &&
                 bmpDecode(c.file.data(), c.file.size(), info, shown, 6400, 4800, out, w, h);
        EXPECT_EQ(ok, 0) << c.name;
    }
}

TEST(Bmp, RleRunsIntoTheRowPaddingAreClipped) {
    // Width 3 pads rows to 4 pixels; some writers encode the padding as part of a run.
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(i * 16), 0, 0};
    std::vector<uint8_t> rle8 = {4, 5, 0, 0, 0, 4, 1, 2, 3, 9, 0, 1}, rle4 = {4, 0x56, 0, 0, 3, 0x12, 0, 1};
    for (auto& c : {std::pair{8, rle8}, std::pair{4, rle4}}) {
        auto f = BmpBuilder(3, 2, c.first).table(t16, 16).rawRle(c.second).build();
        std::vector<uint8_t> out;
        int w, h;
        Rgb shown[256];
        Rgb entries[236] = {};
        std::copy(t16, t16 + 16, entries);
        displayColours(entries, 236, shown);
        ASSERT_EQ(decodeBmpBuffer(f, shown, out, w, h), 1) << c.first;
        ASSERT_EQ(w, 3);
        // Bottom row first in the file: the bottom row is the first run.
        EXPECT_EQ(out[3], 10 + 5) << c.first;
        EXPECT_EQ(out[5], 10 + 5) << c.first;
        EXPECT_EQ(out[0], 10 + 1) << c.first;
        EXPECT_EQ(out[2], 10 + (c.first == 8 ? 3 : 1)) << c.first;
    }
}

TEST(Bmp, HugeRleBitmapIsClippedToTheLargestPicture) {
    Rgb t16[16] = {};
    std::vector<uint8_t> rle = {255, 3, 0, 1};  // one run, then end of bitmap
    auto f = BmpBuilder(30000, 30000, 8).table(t16, 16).rawRle(rle).build();
    BmpInfo info;
    ASSERT_EQ(bmpParse(f.data(), f.size(), info), 1);
    Rgb shown[256] = {};
    std::vector<uint8_t> out;
    int w, h;
    ASSERT_EQ(bmpDecode(f.data(), f.size(), info, shown, 6400, 4800, out, w, h), 1);
    EXPECT_EQ(w, 6400);
    EXPECT_EQ(h, 4800);
}

// ---- GIF ------------------------------------------------------------------------------

int decodeGifBuffer(const std::vector<uint8_t>& f, GifImage& img) {
    int code = 0;
    return gifDecode(f.data(), f.size(), img, code);
}

TEST(Gif, RoundTripsThroughTheEncoder) {
    Rgb table[256];
    testTable(table);
    struct Case {
        int w, h;
        unsigned seed;
        bool uniform;
    };
    // Noise fills the string table many times over (clear codes); a uniform picture makes
    // long strings; 1 x 1 is the smallest stream.
    for (Case c : {Case{640, 480, 3, false}, Case{800, 37, 4, false}, Case{333, 200, 5, true}, Case{1, 1, 6, false}}) {
        auto px = testPicture(c.w, c.h, c.seed);
        if (c.uniform) std::fill(px.begin(), px.end(), 77);
        auto f = encodeGif(px.data(), c.w, c.h, c.w, table);
        GifImage img;
        ASSERT_EQ(decodeGifBuffer(f, img), 1) << c.w;
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.covered, long(c.w) * c.h) << c.w;
        EXPECT_EQ(img.indices, flip(px, c.w, c.h)) << c.w;
    }
}

TEST(Gif, WrittenLayout) {
    Rgb table[256];
    for (int i = 0; i < 256; i++) table[i] = Rgb{uint8_t(i), 1, 2};
    auto px = testPicture(640, 480, 7);
    auto f = encodeGif(px.data(), 640, 480, 640, table);
    const uint8_t head[13] = {'G', 'I', 'F', '8', '7', 'a', 0x80, 2, 0xE0, 1, 0xF7, 0, 0};
    EXPECT_EQ(memcmp(f.data(), head, 13), 0);
    EXPECT_EQ(f[13 + 3 * 20], 20);  // table entry 20, red
    const uint8_t desc[11] = {',', 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 0, 8};
    EXPECT_EQ(memcmp(&f[13 + 768], desc, 11), 0);
    // Sub-blocks: full ones of 255 bytes, a shorter last one, the zero block and ";".
    size_t p = 13 + 768 + 11;
    int blocks = 0, last = 0;
    while (f[p] != 0) {
        if (last) {
            EXPECT_EQ(last, 255);
        }
        last = f[p];
        p += 1 + f[p];
        blocks++;
    }
    EXPECT_GT(blocks, 2);
    EXPECT_LT(last, 255);
    EXPECT_EQ(p + 2, f.size());
    EXPECT_EQ(f.back(), ';');
    // The first code is the clear code, 9 bits wide.
    EXPECT_EQ(f[13 + 768 + 12] | (f[13 + 768 + 13] & 1) << 8, 256);
}

TEST(Gif, Refusals) {
    auto gif = GifBuilder().build();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int code;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(gif.begin(), gif.begin() + long(n)); };
    std::vector<Case> cases = {
        {"signature", GifBuilder().signature("GIF88a").build(), 101},
        {"5 bytes", cut(5), 101},
        {"short screen descriptor", cut(10), 102},
        {"16-entry global table", GifBuilder().globalTable(16).build(), 103},
        {"short global table", cut(13 + 500), 115},
        {"extension without label", GifBuilder().raw({'!'}).noImage().build(), 105},
        {"short image descriptor", GifBuilder().raw({',', 0, 0, 0}).noImage().build(), 106},
        {"interlaced", GifBuilder().interlaced().build(), kGifInterlace},
        {"no image", GifBuilder().noImage().build(), 106},
        {"short local table", GifBuilder().noGlobal().localTable(64).cutLocal(10).build(), 115},
    };
    for (auto& c : cases) {
        GifImage img;
        int code = 0;
        EXPECT_EQ(gifDecode(c.file.data(), c.file.size(), img, code), 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST(Gif, AcceptedVariants) {
    GifImage img;
    // GIF89a with graphic-control, comment and application extensions before the image.
    auto ext = GifBuilder()
                   .signature("GIF89a")
                   .raw({'!', 0xF9, 4, 1, 0, 0, 5, 0, '!', 0xFE, 3, 'a', 'b', 'c', 0, '!', 0xFF, 2, 'x', 'y', 0})
                   .build();
    ASSERT_EQ(decodeGifBuffer(ext, img), 1);
    EXPECT_EQ(img.covered, 8 * 4);
    EXPECT_EQ(img.indices[5], GifBuilder::pixel(5));
    // No global table, a small local one.
    auto local = GifBuilder().noGlobal().localTable(4).build();
    ASSERT_EQ(decodeGifBuffer(local, img), 1);
    EXPECT_EQ(img.ncolours, 4);
    EXPECT_EQ(img.colours[3].r, 3 * 3);
    // Stray bytes between blocks are skipped; a later image replaces the first.
    auto two = GifBuilder().raw({'x', 'y'}).secondImage(3, 2).build();
    ASSERT_EQ(decodeGifBuffer(two, img), 1);
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.covered, 6);
    // Data that ends early leaves the rest uncovered.
    auto early = GifBuilder().truncateData(2).build();
    ASSERT_EQ(decodeGifBuffer(early, img), 1);
    EXPECT_LT(img.covered, 32);
}

TEST(Gif, CodesPastTheTableEndTheImage) {
    // Code size 2: clear 4, end 5, first free 6. Codes: clear, 1, 7 (above next free 6).
    auto f = GifBuilder().rawData(2, {0x4 | 0x1 << 3 | 0x7 << 6, 0x1}).build();
    GifImage img;
    ASSERT_EQ(decodeGifBuffer(f, img), 1);
    EXPECT_EQ(img.covered, 1);
    EXPECT_EQ(img.indices[0], 1);
}

TEST(Gif, ImagesLargerThanTheLargestPictureAreClipped) {
    // The image descriptor says 65535 x 65535; the 32 pixels of data land in the first row.
    auto f = GifBuilder().build();
    const size_t desc = 13 + 768 + 5;
    f[desc] = f[desc + 1] = f[desc + 2] = f[desc + 3] = 0xFF;
    GifImage img;
    ASSERT_EQ(decodeGifBuffer(f, img), 1);
    EXPECT_EQ(img.keptw, kMaxPictureWidth);
    EXPECT_EQ(img.kepth, kMaxPictureHeight);
    EXPECT_EQ(img.covered, 32);
    EXPECT_EQ(img.indices[31], GifBuilder::pixel(31));
}

TEST(Gif, NearestColourRule) {
    GifImage img;
    for (int i = 0; i < 256; i++) img.colours[i] = Rgb{200, 200, 200};
    img.colours[12] = Rgb{10, 20, 30};   // palette entry 2
    img.colours[15] = Rgb{12, 20, 30};   // entry 5: also within 5 of (11, 20, 30)
    img.colours[3] = Rgb{11, 20, 30};
    img.colours[250] = Rgb{199, 200, 200};
    EXPECT_EQ(gifNearest(img, 3, 236), 12);    // first entry closer than 5 wins
    EXPECT_EQ(gifNearest(img, 100, 236), 100); // 10..245 stay
    EXPECT_EQ(gifNearest(img, 250, 236), 10);  // (200,200,200) at entry 0, distance 1
    for (int i = 0; i < 256; i++) img.colours[i] = Rgb{255, 255, 255};
    img.colours[0] = Rgb{0, 0, 0};
    EXPECT_EQ(gifNearest(img, 0, 236), 10);    // nothing closer than 765
}

// ---- Damaged input --------------------------------------------------------------------

// Truncations at every length of the first bytes and random bit flips: no reader may crash
// or read out of bounds (the sanitizer build checks), and a failure gives a reader code.
TEST(Torture, TruncatedAndFlippedInput) {
    Rgb table[256];
    testTable(table);
    auto px = testPicture(40, 30, 9);
    std::vector<std::vector<uint8_t>> bmps = {encodeBmp(px.data(), 40, 30, 40, table, false),
                                              encodeBmp(px.data(), 40, 30, 40, table, true)};
    Rgb t16[16] = {};
    const int row[4] = {1, 2, 3, 4};
    bmps.push_back(BmpBuilder(4, 2, 4).core().table(t16, 16).pixels(row, row, t16).rle().build());
    bmps.push_back(BmpBuilder(4, 2, 24).pixels(row, row, t16).build());
    auto gif = encodeGif(px.data(), 40, 30, 40, table);

    auto tryBmp = [&](const std::vector<uint8_t>& f) {
        BmpInfo info;
        std::vector<uint8_t> out;
        int w, h;
        if (bmpParse(f.data(), f.size(), info)) {
            PalEntry pal[256];
            bmpPalette(info, pal);
            bmpDecode(f.data(), f.size(), info, table, 640, 480, out, w, h);
        }
    };
    auto tryGif = [&](const std::vector<uint8_t>& f) {
        GifImage img;
        int code = 0;
        if (!gifDecode(f.data(), f.size(), img, code))
            EXPECT_TRUE((code >= 101 && code <= 115) || code == kGifInterlace) << code;
        else
            EXPECT_LE(img.covered, long(img.width) * img.height);
    };
    for (auto& b : bmps) {
        for (size_t n = 0; n < b.size(); n++) {
            std::vector<uint8_t> t(b.begin(), b.begin() + long(n));
            BmpInfo info;
            std::vector<uint8_t> out;
            int w, h;
            // Every cut of a written file loses pixel data: the reader must refuse it.
            EXPECT_FALSE(bmpParse(t.data(), t.size(), info) &&
                         bmpDecode(t.data(), t.size(), info, table, 640, 480, out, w, h))
                << n;
        }
    }
    for (size_t n = 0; n < gif.size(); n++) tryGif(std::vector<uint8_t>(gif.begin(), gif.begin() + long(n)));

    std::mt19937 rng(42);
    for (int round = 0; round < 3000; round++) {
        for (auto* base : {&bmps[round % bmps.size()], &gif}) {
            auto f = *base;
            int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips; k++) f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
            if (base == &gif) tryGif(f);
            else tryBmp(f);
        }
    }
}

// ---- PNG ------------------------------------------------------------------------------

TEST(Png, SignatureAndHeader) {
    Rgb table[256];
    testTable(table);
    auto px = testPicture(64, 48, 10);
    auto f = encodePng(px.data(), 64, 48, 64, table);
    ASSERT_GT(f.size(), 33u);
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_EQ(memcmp(f.data(), sig, 8), 0);
    EXPECT_EQ(memcmp(&f[12], "IHDR", 4), 0);
    EXPECT_EQ(f[24], 8);  // bit depth
    EXPECT_EQ(f[25], 3);  // indexed colour
}

}  // namespace

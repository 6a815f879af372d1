// BMP, GIF and PNG codecs on memory buffers: round trips, the accepted forms, the written
// bytes, refusals, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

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

// The RLE8 stream of every row is the row's pixels exactly, an end-of-line mark stands only
// between rows, and the data ends with the end-of-bitmap mark 00 01 after the last row.
TEST(Bmp, Rle8RowsEndWithTheirMarks) {
    Rgb table[256] = {};
    for (int w : {1, 2, 3, 4, 5, 254, 255, 256, 257, 511, 640}) {
        const int h = 3;
        std::vector<uint8_t> bits(size_t(w) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)  // runs, then stretches of differing bytes, then pairs
                bits[size_t(y) * w + x] = uint8_t(y == 0 ? x / 300 : y == 1 ? x * 7 : x / 2);
        const std::vector<uint8_t> f = encodeBmp(bits.data(), w, h, w, table, false);
        const uint8_t* p = f.data() + le32(f, 10);
        const size_t n = le32(f, 34);
        ASSERT_EQ(le32(f, 10) + n, f.size());
        ASSERT_GE(n, 2u);
        EXPECT_EQ(p[n - 2], 0);
        EXPECT_EQ(p[n - 1], 1);
        int x = 0, y = 0;
        bool ended = false;
        for (size_t i = 0; i + 1 < n && !ended;) {
            const int count = p[i], value = p[i + 1];
            i += 2;
            if (count > 0) {
                for (int k = 0; k < count; k++) ASSERT_EQ(value, bits[size_t(y) * w + x + k]) << w;
                x += count;
            } else if (value == 0) {
                ASSERT_EQ(x, w) << "end of line inside row " << y << " of width " << w;
                ASSERT_LT(y, h - 1) << "end of line after the last row, width " << w;
                x = 0;
                y++;
            } else if (value == 1) {
                ASSERT_EQ(x, w) << w;
                ASSERT_EQ(y, h - 1) << w;
                ASSERT_EQ(i, n) << "bytes after the end of the bitmap, width " << w;
                ended = true;
            } else {
                ASSERT_NE(value, 2) << "the writer moves nowhere";
                for (int k = 0; k < value; k++) ASSERT_EQ(p[i + k], bits[size_t(y) * w + x + k]) << w;
                x += value;
                i += size_t((value + 1) & ~1);
            }
            ASSERT_LE(x, w) << "a run past its row, width " << w;
        }
        EXPECT_TRUE(ended) << w;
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
        {"108-byte header", BmpBuilder(4, 2, 8).headerSize(108).table(t16, 16).pixels(top, bottom, t16).build()},
        {"124-byte header RLE4", BmpBuilder(4, 2, 4).headerSize(124).table(t16, 16).pixels(top, bottom, t16).rle().build()},
        {"OS/2 16-byte header", BmpBuilder(4, 2, 4).headerSize(16).table(t16, 16).pixels(top, bottom, t16).build()},
        {"OS/2 64-byte header", BmpBuilder(4, 2, 4).headerSize(64).table(t16, 16).pixels(top, bottom, t16).build()},
        {"pixel offset inside the table",
         BmpBuilder(4, 2, 8).table(t16, 16).pixels(top, bottom, t16).offset(14 + 40 + 20).build()},
        {"16-bit 5-6-5 masks",
         BmpBuilder(4, 2, 16).masks(0xF800, 0x7E0, 0x1F).pixels(top, bottom, t16).build()},
        {"32-bit masks", BmpBuilder(4, 2, 32).masks(0xFF0000, 0xFF00, 0xFF).pixels(top, bottom, t16).build()},
        {"32-bit masks in a 124-byte header",
         BmpBuilder(4, 2, 32).headerSize(124).masks(0xFF0000, 0xFF00, 0xFF).pixels(top, bottom, t16).build()},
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
                if (info.bits == 16) {
                    const bool six = info.masks[1] == 0x7E0;
                    c = Rgb{uint8_t((c.r >> 3) << 3 | c.r >> 5),
                            uint8_t(six ? (c.g >> 2) << 2 | c.g >> 6 : (c.g >> 3) << 3 | c.g >> 5),
                            uint8_t((c.b >> 3) << 3 | c.b >> 5)};
                }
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
        bool unsupported;  // a valid form the reader does not take, not damage
    };
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        memcpy(&f[at], bytes.data(), bytes.size());
        return f;
    };
    // RLE8 streams with a delta past the picture and a run above the top row.
    std::vector<uint8_t> deltaPast = {0, 2, 0, 3, 0, 1}, abovePast = {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1};
    std::vector<Case> cases = {
        {"header size 70", patched(14, {70, 0, 0, 0}), true},
        {"not a BMP", {'P', 'K', 3, 4, 0, 0, 0, 0}, false},
        {"3 bits", patched(28, {3, 0}), false},
        {"2 bits", patched(28, {2, 0}), true},
        {"64 bits", patched(28, {64, 0}), true},
        {"JPEG", patched(30, {4, 0, 0, 0}), true},
        {"PNG", patched(30, {5, 0, 0, 0}), true},
        {"RLE8 with 4 bits", BmpBuilder(4, 2, 4).table(t16, 16).pixels(row, row, t16).compression(1).build(), false},
        {"masks with 8 bits", patched(30, {3, 0, 0, 0}), false},
        {"masks with gaps", BmpBuilder(4, 2, 16).masks(0xF00F, 0x7E0, 0x1F).pixels(row, row, t16).build(), false},
        {"width 0", patched(18, {0, 0, 0, 0}), false},
        {"height 0", patched(22, {0, 0, 0, 0}), false},
        {"width 40000", patched(18, {0x40, 0x9C, 0, 0}), true},
        {"300 colours", patched(46, {0x2C, 1, 0, 0}), false},
        {"pixel offset past the end", patched(10, {0xFF, 0xFF, 0, 0}), false},
        {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
        {"RLE delta past the picture", base().rawRle(deltaPast).build(), false},
        {"RLE above the top row", base().rawRle(abovePast).build(), false},
        {"empty", {}, false},
        {"only BM", {'B', 'M'}, false},
    };
    Rgb shown[256] = {};
    for (auto& c : cases) {
        BmpInfo info;
        std::vector<uint8_t> out;
        int w, h;
        ReadProblem why;
        int ok = bmpParse(c.file.data(), c.file.size(), info, &why) &&
                 bmpDecode(c.file.data(), c.file.size(), info, shown, 6400, 4800, out, w, h, &why);
        EXPECT_EQ(ok, 0) << c.name;
        EXPECT_FALSE(why.reason.empty()) << c.name;
        EXPECT_EQ(why.unsupported, c.unsupported) << c.name << ": " << why.reason;
    }
    // The reason of a cut file says how much is there.
    ReadProblem why;
    BmpInfo info;
    std::vector<uint8_t> out;
    int w, h;
    auto cut = std::vector<uint8_t>(good.begin(), good.end() - 3);
    ASSERT_EQ(bmpParse(cut.data(), cut.size(), info, &why), 1);
    EXPECT_EQ(bmpDecode(cut.data(), cut.size(), info, shown, 640, 480, out, w, h, &why), 0);
    EXPECT_EQ(why.reason, "the file ends after " + std::to_string(cut.size()) + " of " + std::to_string(good.size()) +
                              " bytes");
}

TEST(Bmp, RleRunsPastTheirRowAreCut) {
    // Width 3 pads rows to 4 pixels; some writers encode the padding as part of a run, others
    // run past the row altogether. The row ends at its width either way.
    Rgb t16[16];
    for (int i = 0; i < 16; i++) t16[i] = Rgb{uint8_t(i * 16), 0, 0};
    struct Case {
        int bits;
        std::vector<uint8_t> rle;
    };
    const Case cases[] = {
        {8, {4, 5, 0, 0, 0, 4, 1, 2, 3, 9, 0, 1}},     // into the padding
        {4, {4, 0x56, 0, 0, 3, 0x12, 0, 1}},
        {8, {9, 5, 0, 0, 0, 6, 1, 2, 3, 9, 9, 9, 0, 1}},  // far past the row
        {4, {9, 0x56, 0, 0, 0, 7, 0x12, 0x19, 0x99, 0x90, 0, 1}},
    };
    for (const Case& c : cases) {
        auto f = BmpBuilder(3, 2, c.bits).table(t16, 16).rawRle(c.rle).build();
        std::vector<uint8_t> out;
        int w, h;
        Rgb shown[256];
        Rgb entries[236] = {};
        std::copy(t16, t16 + 16, entries);
        displayColours(entries, 236, shown);
        ASSERT_EQ(decodeBmpBuffer(f, shown, out, w, h), 1) << c.bits;
        ASSERT_EQ(w, 3);
        // Bottom row first in the file: the bottom row is the first run.
        EXPECT_EQ(out[3], 10 + 5) << c.bits;
        EXPECT_EQ(out[5], 10 + (c.bits == 8 ? 5 : 5)) << c.bits;
        EXPECT_EQ(out[0], 10 + 1) << c.bits;
        EXPECT_EQ(out[2], 10 + (c.bits == 8 ? 3 : 1)) << c.bits;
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

int decodeGifBuffer(const std::vector<uint8_t>& f, GifPicture& pic, int* code = nullptr) {
    ReadProblem why;
    int ok = gifDecode(f.data(), f.size(), kMaxPictureWidth, kMaxPictureHeight, pic, why);
    if (code) *code = why.code;
    return ok;
}

// LZW data of literal codes only (code size cs): with a clear code before each literal, or
// (deferClear) one clear code at the start and none when the table fills, as some encoders do.
std::vector<uint8_t> lzwLiterals(const std::vector<int>& values, int cs, bool deferClear) {
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int nacc = 0;
    const int clear = 1 << cs;
    int width = cs + 1, avail = clear + 2;
    auto code = [&](int c) {
        acc |= uint32_t(c) << nacc;
        nacc += width;
        while (nacc >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            nacc -= 8;
        }
    };
    code(clear);
    for (size_t i = 0; i < values.size(); i++) {
        if (!deferClear && i > 0) code(clear);
        code(values[i]);
        if (deferClear && i > 0 && avail < 4096) {
            avail++;
            if (avail == (1 << width) && width < 12) width++;
        }
    }
    code(clear + 1);
    if (nacc > 0) data.push_back(uint8_t(acc));
    return data;
}

// A GIF of images given by their descriptor fields and values, with a table of n colours.
struct GifFrame {
    GifFrame(int l, int t, int wide, int high, std::vector<int> v)
        : left(l), top(t), w(wide), h(high), values(std::move(v)) {}
    int left, top, w, h;
    std::vector<int> values;
    bool interlaced = false;
    int transparent = -1;
    int disposal = 0;
    std::vector<Rgb> local;
    bool deferClear = false;
};
std::vector<uint8_t> gifFile(int sw, int sh, const std::vector<Rgb>& global, const std::vector<GifFrame>& images) {
    std::vector<uint8_t> out;
    putBytes(out, "GIF89a", 6);
    put16le(out, sw);
    put16le(out, sh);
    auto bitsOf = [](size_t n) {
        int b = 0;
        while ((2u << b) < n) b++;
        return b;
    };
    put8(out, global.empty() ? 0 : 0x80 | bitsOf(global.size()));
    put8(out, 0);
    put8(out, 0);
    auto table = [&](const std::vector<Rgb>& t) {
        for (size_t i = 0; i < (2u << bitsOf(t.size())); i++) {
            const Rgb c = i < t.size() ? t[i] : Rgb{0, 0, 0};
            put8(out, c.r), put8(out, c.g), put8(out, c.b);
        }
    };
    if (!global.empty()) table(global);
    for (const GifFrame& im : images) {
        if (im.transparent >= 0 || im.disposal) {
            const std::vector<uint8_t> gce = {'!', 0xF9, 4, uint8_t((im.transparent >= 0 ? 1 : 0) | im.disposal << 2),
                                              0, 0, uint8_t(std::max(im.transparent, 0)), 0};
            putBytes(out, gce.data(), gce.size());
        }
        put8(out, ',');
        put16le(out, im.left), put16le(out, im.top), put16le(out, im.w), put16le(out, im.h);
        put8(out, (im.local.empty() ? 0 : 0x80 | bitsOf(im.local.size())) | (im.interlaced ? 0x40 : 0));
        if (!im.local.empty()) table(im.local);
        const int cs = 8;
        put8(out, cs);
        auto data = lzwLiterals(im.values, cs, im.deferClear);
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            put8(out, int(n));
            putBytes(out, data.data() + at, n);
        }
        put8(out, 0);
    }
    put8(out, ';');
    return out;
}

std::vector<Rgb> greyTable(int n) {
    std::vector<Rgb> t;
    for (int i = 0; i < n; i++) t.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(7 * i)});
    return t;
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
        GifPicture pic;
        ASSERT_EQ(decodeGifBuffer(f, pic), 1) << c.w;
        EXPECT_EQ(pic.width, c.w);
        EXPECT_EQ(pic.height, c.h);
        EXPECT_EQ(pic.tableSize, 256);
        EXPECT_EQ(pic.drawn, long(c.w) * c.h) << c.w;
        EXPECT_EQ(std::vector<uint8_t>(pic.ids.begin(), pic.ids.end()), flip(px, c.w, c.h)) << c.w;
        EXPECT_TRUE(std::equal(table, table + 256, pic.colours.begin()));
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
        {"short global table", cut(13 + 500), 115},
        {"extension without label", GifBuilder().raw({'!'}).noImage().build(), 105},
        {"short image descriptor", GifBuilder().raw({',', 0, 0, 0}).noImage().build(), 106},
        {"no image", GifBuilder().noImage().build(), 106},
        {"short local table", GifBuilder().noGlobal().localTable(64).cutLocal(10).build(), 115},
        // Code size 2: clear 4, end 5, first free 6. Codes: clear, 1, 7 (above next free 6).
        {"code past the table", GifBuilder().rawData(2, {0x4 | 0x1 << 3 | 0x7 << 6, 0x1}).build(), 112},
    };
    for (auto& c : cases) {
        GifPicture pic;
        int code = 0;
        EXPECT_EQ(decodeGifBuffer(c.file, pic, &code), 0) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    // A file cut inside its image data keeps what the data drew, and says where it ends.
    GifPicture pic;
    ASSERT_EQ(decodeGifBuffer(cut(13 + 768 + 10 + 20), pic), 1);
    EXPECT_EQ(pic.cut, "the file ends after 811 bytes, inside an image's data");
    EXPECT_GT(pic.drawn, 0);
    EXPECT_LT(pic.drawn, 32);
}

TEST(Gif, AcceptedForms) {
    GifPicture pic;
    // GIF89a with graphic-control, comment and application extensions before the image.
    auto ext = GifBuilder()
                   .signature("GIF89a")
                   .raw({'!', 0xF9, 4, 0, 0, 0, 5, 0, '!', 0xFE, 3, 'a', 'b', 'c', 0, '!', 0xFF, 2, 'x', 'y', 0})
                   .build();
    ASSERT_EQ(decodeGifBuffer(ext, pic), 1);
    EXPECT_EQ(pic.drawn, 8 * 4);
    EXPECT_EQ(pic.ids[5], GifBuilder::pixel(5));
    // No global table, a small local one: it becomes the first table.
    ASSERT_EQ(decodeGifBuffer(GifBuilder().noGlobal().localTable(4).build(), pic), 1);
    EXPECT_EQ(pic.tableSize, 4);
    EXPECT_EQ(pic.colours[3].r, 3 * 3);
    // Global tables of 2 and 16 entries.
    for (int n : {2, 16}) {
        std::vector<int> values(12);
        for (int i = 0; i < 12; i++) values[size_t(i)] = (i * 5) % n;
        ASSERT_EQ(decodeGifBuffer(gifFile(4, 3, greyTable(n), {GifFrame(0, 0, 4, 3, values)}), pic), 1) << n;
        EXPECT_EQ(pic.tableSize, n);
        EXPECT_EQ(std::vector<int>(pic.ids.begin(), pic.ids.end()), values) << n;
    }
    // A screen of 0 x 0 takes the first image's extent.
    ASSERT_EQ(decodeGifBuffer(gifFile(0, 0, greyTable(4), {GifFrame(2, 1, 3, 2, std::vector<int>(6, 3))}), pic), 1);
    EXPECT_EQ(pic.width, 5);
    EXPECT_EQ(pic.height, 3);
    EXPECT_EQ(pic.ids[size_t(2 * 5 + 4)], 3);
    // Stray bytes between blocks are skipped; data that ends early (its zero block comes
    // first) leaves the rest not drawn.
    ASSERT_EQ(decodeGifBuffer(GifBuilder().raw({'x', 'y'}).truncateData(20).build(), pic), 1);
    EXPECT_GT(pic.drawn, 0);
    EXPECT_LT(pic.drawn, 32);
    EXPECT_EQ(pic.ids[31], kNotDrawn);
}

TEST(Gif, InterlacedRowsComeInTheirFourPasses) {
    // 11 rows: passes hold rows 0 8 | 4 | 2 6 10 | 1 3 5 7 9; value = stored row.
    const int order[11] = {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9};
    std::vector<int> values;
    for (int r = 0; r < 11; r++)
        for (int x = 0; x < 3; x++) values.push_back(r);
    GifPicture pic;
    GifFrame im{0, 0, 3, 11, values};
    im.interlaced = true;
    ASSERT_EQ(decodeGifBuffer(gifFile(3, 11, greyTable(16), {im}), pic), 1);
    for (int r = 0; r < 11; r++) EXPECT_EQ(pic.ids[size_t(order[r]) * 3 + 1], r) << "stored row " << r;
}

TEST(Gif, ImagesAreDrawnInOrderWhereTheyAreOnTheScreen) {
    // A 6 x 4 screen: a full image of value 1, then a 2 x 2 image at (3, 1) with its own
    // table whose value 0 is transparent and value 1 a new colour.
    std::vector<Rgb> global = greyTable(4), local = {Rgb{9, 9, 9}, Rgb{200, 100, 50}};
    GifFrame first{0, 0, 6, 4, std::vector<int>(24, 1)};
    GifFrame second{3, 1, 2, 2, {0, 1, 1, 0}};
    second.local = local;
    second.transparent = 0;
    GifPicture pic;
    ASSERT_EQ(decodeGifBuffer(gifFile(6, 4, global, {first, second}), pic), 1);
    ASSERT_EQ(pic.keptw, 6);
    ASSERT_EQ(pic.kepth, 4);
    ASSERT_EQ(pic.colours.size(), 258u);  // the local table's colours after the 256 first
    EXPECT_EQ(pic.colours[257], local[1]);
    std::vector<int> want(24, 1);
    want[1 * 6 + 4] = want[2 * 6 + 3] = 257;
    EXPECT_EQ(std::vector<int>(pic.ids.begin(), pic.ids.end()), want);
    // Alone, the small image leaves the rest of the screen not drawn; a transparent value
    // with nothing below it shows its colour.
    ASSERT_EQ(decodeGifBuffer(gifFile(6, 4, global, {second}), pic), 1);
    EXPECT_EQ(pic.ids[0], kNotDrawn);
    EXPECT_EQ(pic.colours[pic.ids[1 * 6 + 3]], local[0]);
    // Disposal before the next image: 2 clears the image's area, 3 puts back what was there;
    // the last image stays.
    for (int method : {2, 3}) {
        GifFrame middle{3, 1, 2, 2, {2, 2, 2, 2}};
        middle.disposal = method;
        GifFrame last{0, 0, 1, 1, {3}};
        last.disposal = 2;
        ASSERT_EQ(decodeGifBuffer(gifFile(6, 4, global, {first, middle, last}), pic), 1) << method;
        std::vector<int> after(24, 1);
        after[0] = 3;
        if (method == 2) after[1 * 6 + 3] = after[1 * 6 + 4] = after[2 * 6 + 3] = after[2 * 6 + 4] = kNotDrawn;
        EXPECT_EQ(std::vector<int>(pic.ids.begin(), pic.ids.end()), after) << method;
    }
}

TEST(Gif, StreamsThatDeferTheClearCodeDecodeToTheEnd) {
    // 5000 literals fill the 4096-entry table and go on at 12 bits without a clear code.
    std::vector<int> values(5000);
    for (int i = 0; i < 5000; i++) values[size_t(i)] = (i * 7 + i / 300) % 256;
    GifFrame im{0, 0, 100, 50, values};
    im.deferClear = true;
    GifPicture pic;
    ASSERT_EQ(decodeGifBuffer(gifFile(100, 50, greyTable(256), {im}), pic), 1);
    EXPECT_EQ(pic.drawn, 5000);
    EXPECT_EQ(std::vector<int>(pic.ids.begin(), pic.ids.end()), values);
}

TEST(Gif, WorkFollowsTheBytesAndTheKeptPicture) {
    // A 1 x 1 image followed by 2 MB of image data: decoding stops when the image is full.
    {
        std::vector<int> values(3000000, 5);
        auto f = gifFile(1, 1, greyTable(16), {GifFrame(0, 0, 1, 1, values)});
        GifPicture pic;
        ASSERT_EQ(decodeGifBuffer(f, pic), 1);
        EXPECT_EQ(pic.ids[0], 5);
        EXPECT_LT(pic.steps, 10);
    }
    // 20 000 images claiming 65535 x 65535 on a screen as large: each takes a few codes and
    // none allocates or clears its own area.
    {
        std::vector<uint8_t> f = gifFile(65535, 65535, greyTable(4), {});
        f.pop_back();  // the trailer goes after the images
        const std::vector<uint8_t> image = {',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0};
        for (int i = 0; i < 20000; i++) putBytes(f, image.data(), image.size());
        put8(f, ';');
        GifPicture pic;
        ASSERT_EQ(decodeGifBuffer(f, pic), 1);
        EXPECT_EQ(pic.keptw, kMaxPictureWidth);
        EXPECT_EQ(pic.kepth, kMaxPictureHeight);
        EXPECT_EQ(pic.ids[0], 0);
        EXPECT_LT(pic.steps, long(f.size()));
    }
}

// ---- Colours --------------------------------------------------------------------------

int bruteNearest(const Rgb shown[256], Rgb c) {
    // Palette bytes first, then 0..9, then 246..255; the first minimum wins.
    int best = -1;
    long bestd = 0;
    for (int k = 0; k < 256; k++) {
        const int b = k < 236 ? 10 + k : k < 246 ? k - 236 : k;
        const long d = long(shown[b].r - c.r) * (shown[b].r - c.r) + long(shown[b].g - c.g) * (shown[b].g - c.g) +
                       long(shown[b].b - c.b) * (shown[b].b - c.b);
        if (best < 0 || d < bestd) best = b, bestd = d;
    }
    return best;
}

TEST(Colours, MatcherIsExactIncludingTies) {
    std::mt19937 rng(5);
    // The colour cube of true-colour pictures, a palette of few colours repeated (ties
    // everywhere), and random colours.
    std::vector<std::vector<Rgb>> palettes(3, std::vector<Rgb>(236));
    for (int i = 0; i < 236; i++) {
        palettes[0][size_t(i)] = Rgb{uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * ((i / 64) % 4))};
        palettes[1][size_t(i)] = Rgb{uint8_t(85 * (i % 4)), uint8_t(i % 3 ? 0 : 255), 128};
        palettes[2][size_t(i)] = Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    }
    for (auto& p : palettes) {
        Rgb shown[256];
        displayColours(p.data(), 236, shown);
        ColourMatcher m(shown);
        for (int k = 0; k < 20000; k++) {
            const Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
            ASSERT_EQ(m.nearest(c), bruteNearest(shown, c)) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        }
        for (int b = 0; b < 256; b++) EXPECT_EQ(shown[m.nearest(shown[b])], shown[b]);
        // The work of a match stays a few candidates whatever the colours: with distinct
        // colours the whole grid lists under 8 a cell (a full search would be 256).
        if (&p != &palettes[1]) {
            m.buildAll();
            EXPECT_LT(m.candidates(), 8u * 32 * 32 * 32);
        }
    }
}

TEST(Colours, TablesFitThePalette) {
    // entries: the palette the written rule gives; colours the ids; used those shown.
    struct Case {
        const char* name;
        TableLayout layout;
        int tableSize;
        std::vector<int> used;
    };
    std::vector<Rgb> colours(256);
    for (int i = 0; i < 256; i++) colours[size_t(i)] = Rgb{uint8_t(i), uint8_t(3 * i), uint8_t(100 + i / 3)};
    const Case cases[] = {
        {"two colours of a 256-entry table", kHomeShifted, 256, {0, 1}},
        {"reserved positions used", kHomeShifted, 256, {3, 9, 20, 250, 255}},
        {"a 16-entry GIF table", kHomeShifted, 16, {0, 5, 12, 15}},
        {"a 250-entry table", kHomeDirect, 250, {1, 100, 237, 249}},
    };
    for (const Case& c : cases) {
        PalEntry entries[256] = {};
        for (int i = 0; i < 236; i++) {
            const int id = c.layout == kHomeShifted ? i + 10 : i;
            const Rgb col = id < c.tableSize ? colours[size_t(id)] : Rgb{0, 0, 0};
            entries[i] = PalEntry{col.r, col.g, col.b, 0};
        }
        ColourFit fit;
        fit.layout = c.layout;
        fit.tableSize = c.tableSize;
        std::vector<bool> used(256, false);
        for (int id : c.used) used[size_t(id)] = true;
        const auto byteOf = fitColours(fit, colours, used, entries);
        Rgb rgb[236], shown[256];
        for (int i = 0; i < 236; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
        displayColours(rgb, 236, shown);
        for (int id : c.used) {
            EXPECT_EQ(shown[byteOf[size_t(id)]], colours[size_t(id)]) << c.name << " id " << id;  // exact
            const int home = c.layout == kHomeShifted ? id - 10 : id;
            if (id < c.tableSize && home >= 0 && home < 236) {
                EXPECT_EQ(byteOf[size_t(id)], 10 + home) << c.name << " id " << id;  // at home
            }
        }
    }
    // More colours than entries (the GIF rule): those at home stay, each other one takes the
    // nearest palette colour by the sum rule.
    PalEntry entries[256] = {};
    Rgb shown[256];
    for (int i = 0; i < 236; i++) {
        const Rgb& c = colours[size_t(i + 10)];
        entries[i] = PalEntry{c.r, c.g, c.b, 0};
        shown[10 + i] = c;
    }
    ColourFit fit;
    fit.tableSize = 256;
    fit.staticBytes = false;
    fit.sumRule = true;
    const auto byteOf = fitColours(fit, colours, std::vector<bool>(256, true), entries);
    for (int id = 0; id < 256; id++) {
        const int want = id >= 10 && id < 246 ? id : nearestBySum(shown, 236, colours[size_t(id)]);
        EXPECT_EQ(byteOf[size_t(id)], want) << id;
    }
}

TEST(Colours, NearestBySumRule) {
    Rgb pal[256];
    for (auto& c : pal) c = Rgb{200, 200, 200};
    pal[12] = Rgb{10, 20, 30};   // palette entry 2
    pal[15] = Rgb{11, 20, 30};   // entry 5: exact, but entry 2 is within 5 and comes first
    EXPECT_EQ(nearestBySum(pal, 236, Rgb{11, 20, 30}), 12);
    EXPECT_EQ(nearestBySum(pal, 236, Rgb{199, 200, 200}), 10);
    for (auto& c : pal) c = Rgb{255, 255, 255};
    EXPECT_EQ(nearestBySum(pal, 236, Rgb{0, 0, 0}), 10);  // nothing closer than 765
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
        GifPicture pic;
        int code = 0;
        if (!decodeGifBuffer(f, pic, &code)) {
            EXPECT_TRUE(code >= 101 && code <= 115) << code;
        } else {
            EXPECT_LE(pic.drawn, long(pic.keptw) * pic.kepth);
        }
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
    for (size_t n = 0; n < gif.size(); n++) {
        const std::vector<uint8_t> t(gif.begin(), gif.begin() + long(n));
        tryGif(t);
        // A cut that loses pixel codes is refused, or loads saying where the file ends.
        GifPicture pic;
        if (n + 6 < gif.size() && decodeGifBuffer(t, pic)) {
            EXPECT_FALSE(pic.cut.empty()) << n;
        }
    }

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

// Slices compressed on other threads in any order, and rows written one by one, make the
// same file, and it decodes to the picture (rows bottom-up in memory, top first in the file).
TEST(Png, SlicedRunnerAndRowWriterMakeTheSameDecodablePicture) {
    Rgb table[256];
    testTable(table);
    for (const auto& [w, h] : {std::pair{1, 1}, {640, 31}, {640, 32}, {97, 65}, {1024, 768}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const auto px = testPicture(w, h, 11);
        const auto plain = encodePng(px.data(), w, h, w, table);
        const SliceRunner backwards = [](int n, const std::function<void(int)>& job) {
            std::vector<std::thread> threads;
            for (int i = n - 1; i >= 0; i--) threads.emplace_back(job, i);
            for (auto& t : threads) t.join();
        };
        EXPECT_EQ(encodePng(px.data(), w, h, w, table, &backwards), plain);
        PngRowWriter rows;
        std::vector<uint8_t> streamed;
        ASSERT_TRUE(rows.begin(w, h, table, {}, streamed));
        for (int y = h - 1; y >= 0; y--) ASSERT_TRUE(rows.add(&px[size_t(y) * w], streamed));
        EXPECT_EQ(streamed, plain);

        // A writer that takes up the slices of a stopped one goes on to the same file; the
        // last slice, and a slice with a byte changed, are not taken up.
        PngRowWriter again;
        std::vector<uint8_t> file;
        ASSERT_TRUE(again.begin(w, h, table, {}, file));
        size_t at = file.size();
        while (at + 12 <= plain.size() && memcmp(&plain[at + 4], "IDAT", 4) == 0) {
            const size_t n = size_t(plain[at]) << 24 | size_t(plain[at + 1]) << 16 | size_t(plain[at + 2]) << 8 | plain[at + 3];
            std::vector<uint8_t> chunk(plain.begin() + long(at), plain.begin() + long(at + n + 12));
            std::vector<uint8_t> flipped = chunk;
            flipped[8 + n / 2] ^= 4;
            EXPECT_FALSE(again.takeUpSlice(flipped.data(), flipped.size()));
            if (!again.takeUpSlice(chunk.data(), chunk.size())) break;
            file.insert(file.end(), chunk.begin(), chunk.end());
            at += n + 12;
        }
        EXPECT_EQ(again.rows(), (h - 1) / kPngSliceRows * kPngSliceRows);
        for (int y = h - 1 - again.rows(); y >= 0; y--) ASSERT_TRUE(again.add(&px[size_t(y) * w], file));
        EXPECT_EQ(file, plain);

        PngPicture pic;
        ReadProblem why;
        ASSERT_TRUE(pngDecode(plain.data(), plain.size(), 1 << 20, 1 << 20, pic, why)) << why.reason;
        ASSERT_EQ(pic.keptw, w);
        ASSERT_EQ(pic.kepth, h);
        for (int y = 0; y < h; y++)
            ASSERT_EQ(0, std::memcmp(&pic.pixels[size_t(y) * w], &px[size_t(h - 1 - y) * w], size_t(w))) << "row " << y;
    }
}

}  // namespace

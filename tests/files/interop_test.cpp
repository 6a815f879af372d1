// Independent decoders both ways: ImageMagick reads our BMP, GIF and PNG files to the colours
// the program shows, and the BMP and GIF forms ImageMagick writes load as they should.
#include <cmath>

#include "fixture.h"
#include "test_util.h"

namespace {

const char* const kConvert = "/usr/bin/convert";

struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // top row first
    const Rgb& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

class Interop : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        if (access(kConvert, X_OK) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
        ASSERT_EQ(setPictureSize(640), 1);
        colourSlot(0, 21);
        switchSlot(0);
        realisePalette(0);
    }
    int convert(const std::string& args) const {
        std::string cmd = std::string(kConvert) + " " + args + " 2>/dev/null";
        return std::system(cmd.c_str());
    }
    // The pixels of any picture file as ImageMagick decodes them.
    Image decode(const std::string& file) const {
        Image img;
        const std::string raw = path("decoded.ppm");
        if (convert("'" + file + "' -depth 8 ppm:'" + raw + "'") != 0) return img;
        auto f = readFile(raw);
        int maxval = 0, consumed = 0;
        if (sscanf(reinterpret_cast<const char*>(f.data()), "P6 %d %d %d%n", &img.w, &img.h, &maxval, &consumed) != 3)
            return Image();
        size_t at = size_t(consumed) + 1;
        if (f.size() < at + size_t(img.w) * img.h * 3) return Image();
        for (size_t i = 0; i < size_t(img.w) * img.h; i++, at += 3) img.px.push_back(Rgb{f[at], f[at + 1], f[at + 2]});
        return img;
    }
    // A PPM source of w x h pixels, pixel (x, y) of colour colours[index(x, y)].
    std::string source(const char* name, int w, int h, const std::vector<Rgb>& colours, int (*index)(int, int)) const {
        std::string head = "P6 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
        std::vector<uint8_t> f(head.begin(), head.end());
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const Rgb& c = colours[size_t(index(x, y))];
                f.insert(f.end(), {c.r, c.g, c.b});
            }
        writeFile(path(name), f);
        return path(name);
    }
    static PalEntry shownAt(int x, int y) { return headlessColour(x, y); }
    static bool sameRgb(const PalEntry& p, const Rgb& c) { return p.r == c.r && p.g == c.g && p.b == c.b; }
    // The view's 256 colours.
    static std::vector<Rgb> viewTable() {
        PalEntry t[256];
        viewColors(t);
        std::vector<Rgb> out;
        for (auto& e : t) out.push_back(Rgb{e.r, e.g, e.b});
        return out;
    }
};

TEST_F(Interop, ImageMagickReadsOurPictures) {
    struct Case {
        const char* name;
        const char* file;
        int lowByte;  // GIF tables hold only the palette's colours, at 10..245
    };
    for (Case c : {Case{"bmp rle8", "o.bmp", 0}, Case{"bmp rgb", "r.bmp", 0}, Case{"gif", "o.gif", 10},
                   Case{"png", "o.png", 0}}) {
        const int span = 256 - 2 * c.lowByte;
        for (int y = 0; y < picheight; y++)
            for (int x = 0; x < picwidth; x++)
                picbits[size_t(y) * picwidth + x] = uint8_t(c.lowByte + ((x / 3) * (y % 5 + 1) + y / 7) % span);
        const std::string file = path(c.file);
        int ok = c.file[0] == 'r'   ? writeBmp(file.c_str(), 1)
                 : c.file[2] == 'b' ? writeBmp(file.c_str(), 0)
                 : c.file[2] == 'g' ? writeGif(file.c_str())
                                    : writePng(file.c_str());
        ASSERT_EQ(ok, 1) << c.name;
        Image img = decode(file);
        ASSERT_EQ(img.w, picwidth) << c.name;
        ASSERT_EQ(img.h, picheight) << c.name;
        int wrong = 0;
        for (int y = 0; y < picheight; y++)
            for (int x = 0; x < picwidth; x++) wrong += !sameRgb(shownAt(x, y), img.at(x, y));
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// Sixteen colours of the colour cube (exact in every palette rule) and 43 for 8-bit forms.
std::vector<Rgb> cubeColours(int n, int step) {
    std::vector<Rgb> out;
    for (int i = 0; int(out.size()) < n; i += step)
        out.push_back(Rgb{uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * ((i / 64) % 2))});
    return out;
}

TEST_F(Interop, BmpFormsWrittenByImageMagickLoad) {
    const auto c16 = cubeColours(16, 5), c43 = cubeColours(43, 3);
    const std::string s16 = source("s16.ppm", 37, 23, c16, [](int x, int y) { return (x / 3 + y) % 16; });
    const std::string s43 = source("s43.ppm", 37, 23, c43, [](int x, int y) { return (x / 2 + 5 * y) % 43; });
    struct Case {
        const char* name;
        std::string src;
        const std::vector<Rgb>* colours;
        int (*index)(int, int);
        std::string args;
        int headerSize, bits, compression;
    };
    const Case cases[] = {
        {"24-bit", s43, &c43, [](int x, int y) { return (x / 2 + 5 * y) % 43; }, "-type TrueColor BMP3:", 40, 24, 0},
        {"4-bit", s16, &c16, [](int x, int y) { return (x / 3 + y) % 16; }, "-type Palette BMP3:", 40, 4, 0},
        {"core header", s43, &c43, [](int x, int y) { return (x / 2 + 5 * y) % 43; }, "-type Palette BMP2:", 12, 8, 0},
        {"rle8", s43, &c43, [](int x, int y) { return (x / 2 + 5 * y) % 43; }, "-type Palette -compress RLE BMP3:", 40,
         8, 1},
    };
    for (const Case& c : cases) {
        const std::string out = path("im.bmp");
        ASSERT_EQ(convert("'" + c.src + "' " + c.args + "'" + out + "'"), 0) << c.name;
        auto f = readFile(out);
        ASSERT_GT(f.size(), 30u);
        ASSERT_EQ(le32(f, 14), uint32_t(c.headerSize)) << c.name;
        ASSERT_EQ(c.headerSize == 12 ? le16(f, 24) : le16(f, 28), uint32_t(c.bits)) << c.name;
        if (c.headerSize == 40) {
            ASSERT_EQ(le32(f, 30), uint32_t(c.compression)) << c.name;
        }

        ASSERT_EQ(loadPictureFile(out.c_str(), 0), 1) << c.name << " " << fileErrorDetail();
        EXPECT_EQ(picwidth, 640);
        // Each pixel shows the colour nearest to its source colour among those shown.
        const auto shown = viewTable();
        int wrong = 0;
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++) {
                const Rgb want = (*c.colours)[size_t(c.index(x, y))];
                auto dist = [&](Rgb a) {
                    return (a.r - want.r) * (a.r - want.r) + (a.g - want.g) * (a.g - want.g) +
                           (a.b - want.b) * (a.b - want.b);
                };
                int best = dist(shown[0]);
                for (auto& s : shown) best = std::min(best, dist(s));
                const PalEntry got = shownAt(x, y);
                wrong += dist(Rgb{got.r, got.g, got.b}) != best;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        if (c.bits != 8) {
            EXPECT_TRUE(sameRgb(shownAt(0, 0), (*c.colours)[size_t(c.index(0, 0))])) << c.name;  // exact
        }
    }
}

TEST_F(Interop, GifsWrittenByImageMagick) {
    // 256 distinct colours, none black or white, so the table has 256 entries.
    std::vector<Rgb> colours;
    for (int i = 0; i < 256; i++) colours.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7 + 3) & 0xFF)});
    auto index = [](int x, int y) { return (x + 64 * y) % 256; };
    const std::string src = source("s256.ppm", 64, 32, colours, index);

    const std::string gif = path("im.gif");
    ASSERT_EQ(convert("'" + src + "' -comment 'a comment' -set delay 10 '" + gif + "'"), 0);
    auto f = readFile(gif);
    ASSERT_EQ(memcmp(f.data(), "GIF89a", 6), 0);
    ASSERT_EQ(f[10] & 0x87, 0x87) << "a global table of 256 entries";
    ASSERT_EQ(loadPictureFile(gif.c_str(), 1), 1) << fileErrorDetail();
    // Pixels whose colour is among table entries 10..245 show exactly that colour.
    std::vector<Rgb> table;
    for (int i = 0; i < 256; i++) table.push_back(Rgb{f[13 + 3 * i], f[14 + 3 * i], f[15 + 3 * i]});
    int checked = 0, wrong = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            const Rgb want = colours[size_t(index(x, y))];
            bool inPalette = false;
            for (int i = 10; i < 246; i++) inPalette |= table[size_t(i)] == want;
            if (!inPalette) continue;
            checked++;
            wrong += !sameRgb(shownAt(x, y), want);
        }
    EXPECT_GT(checked, 1500);
    EXPECT_EQ(wrong, 0);

    const std::string interlaced = path("il.gif");
    ASSERT_EQ(convert("'" + src + "' -interlace GIF '" + interlaced + "'"), 0);
    const auto before = picture();
    EXPECT_EQ(loadPictureFile(interlaced.c_str(), 1), 0);
    EXPECT_STREQ(fileErrorDetail(), "interlace not supported");
    EXPECT_TRUE(picture() == before);
}

}  // namespace

// Picture files that are huge, tall, cut, of another kind than their name says, or of more
// colours than the palette holds: each loads whole and exact where it can, clipped or filled
// with a note where it must, and is refused at once, with the bytes read bounded, when its
// header is impossible.
#include <fcntl.h>
#include <png.h>

#include "fixture.h"
#include "files/picture.h"
#include "test_util.h"

namespace {

// An RGB PNG (8 or 16 bits a channel, Adam7-interlaced or not) whose pixel (x, y) has
// colour(x, y); 16-bit channels carry the 8-bit value in both bytes.
template <class Colour>
std::vector<uint8_t> rgbPng(int w, int h, int depth, const Colour& colour, bool interlaced = false) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int bytes = depth / 8;
    std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 3 * size_t(bytes)));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const Rgb c = colour(x, y);
            const uint8_t v[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3 * bytes; k++) rows[size_t(y)][size_t((3 * x) * bytes + k)] = v[k / bytes];
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An indexed picture of w x h pixels, value (x + 2y) % 7 + 10, as an 8-bit BMP, a GIF and a PNG.
std::vector<uint8_t> indexedPicture(PictureKind kind, int w, int h) {
    std::vector<uint8_t> bits(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) bits[size_t(h - 1 - y) * size_t(w) + size_t(x)] = uint8_t((x + 2 * y) % 7 + 10);
    Rgb table[256];
    for (int i = 0; i < 256; i++) table[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 5)};
    if (kind == kGifPicture) return encodeGif(bits.data(), w, h, w, table);
    if (kind == kPngPicture) return encodePng(bits.data(), w, h, w, table);
    return encodeBmp(bits.data(), w, h, w, table, false);
}

class Hostile : public FilesTest {
protected:
    // The colour picture pixel (x, y) shows.
    static Rgb shownAt(int x, int y) {
        const int b = headlessPixel(x, y);
        if (b < 10 || b >= 246) return staticColour(b);
        const PalEntry e = palstore[palslot][b - 10];
        return Rgb{e.r, e.g, e.b};
    }
};

TEST_F(Hostile, ImpossibleHeadersOfHugeFilesAreRefusedAfterReadingTheirStart) {
    struct Case {
        const char* name;
        std::vector<uint8_t> start;
        uint64_t size;
        const char* detail;
        std::string reason;
        int mark;
    };
    const int row[4] = {0, 0, 0, 0};
    const Rgb grey[1] = {{1, 2, 3}};
    std::vector<uint8_t> claims = BmpBuilder(4, 2, 24).pixels(row, row, grey).build();
    set32le(claims, 18, 30000);  // 30000 x 30000 pixels, 2.7 GB of pixel data, in a file of 1 MB
    set32le(claims, 22, 30000);
    const std::vector<Case> cases = {
        {"huge.bmp", {'B', 'M'}, 3ull << 30, "34", "a BMP info header of 0 bytes is not a known form", kMarkNotLoadable},
        {"huge.gif", {'G', 'I', 'F', '8', '9', 'a'}, 1ull << 30, "106", "the file holds no image", kMarkNotLoadable},
        {"claims.bmp", claims, 1 << 20, "34", "the file ends after 1048576 of 2700000054 bytes", kMarkNotLoadable},
    };
    for (const Case& c : cases) {
        const std::string file = path(c.name);
        writeFile(file, c.start);
        ASSERT_EQ(truncate(file.c_str(), off_t(c.size)), 0);
        filestate.bytesRead = 0;
        EXPECT_EQ(loadPictureNamed(file.c_str()), 0) << c.name;
        EXPECT_STREQ(fileErrorDetail(), c.detail) << c.name;
        EXPECT_EQ(fileErrorReason(), file + ": " + c.reason) << c.name;
        EXPECT_EQ(fileErrorMark(), c.mark) << c.name;
        EXPECT_LE(filestate.bytesRead, 256u << 10) << c.name;
        std::remove(file.c_str());
    }
    // An RLE bitmap without an image size, followed by a gigabyte of zeros (end-of-line marks):
    // only what its 4 x 2 pixels can need is read.
    const Rgb t2[2] = {{9, 9, 9}, {200, 0, 0}};
    writeFile(path("rle.bmp"), BmpBuilder(4, 2, 8).table(t2, 2).rawRle({0, 0}).sizeZero().build());
    ASSERT_EQ(truncate(path("rle.bmp").c_str(), off_t(1) << 30), 0);
    filestate.bytesRead = 0;
    EXPECT_EQ(loadPictureNamed(path("rle.bmp").c_str()), 1) << fileErrorReason();
    EXPECT_LE(filestate.bytesRead, 8u << 10);
}

TEST_F(Hostile, PicturesLoadWholeInTheSmallestSizeThatHoldsThem) {
    struct Case {
        int w, h, picw, pich;
        bool clipped;
    };
    const Case cases[] = {
        {700, 300, 800, 600, false},   {640, 480, 640, 480, false},   {512, 512, 800, 600, false},
        {428, 640, 1024, 768, false},  {100, 3000, 4096, 3072, false}, {300, 5000, 6400, 4800, true},
        {7000, 20, 6400, 4800, true},
    };
    for (PictureKind kind : {kBmpPicture, kGifPicture, kPngPicture}) {
        const char* name = kind == kBmpPicture ? "t.bmp" : kind == kGifPicture ? "t.gif" : "t.png";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
            writeFile(path(name), indexedPicture(kind, c.w, c.h));
            ASSERT_EQ(loadPictureNamed(path(name).c_str()), 1) << fileErrorReason();
            EXPECT_EQ(picwidth, c.picw);
            EXPECT_EQ(picheight, c.pich);
            // The bottom row and the right column are there; beyond them colour 0 (a GIF's is
            // the colour nearest its image colour 0).
            const int lastx = std::min(c.w, c.picw) - 1, lasty = std::min(c.h, c.pich) - 1;
            EXPECT_EQ(headlessPixel(lastx, lasty), (lastx + 2 * lasty) % 7 + 10);
            if (c.h < c.pich && kind != kGifPicture) {
                EXPECT_EQ(headlessPixel(0, c.h), kClearByte);
            }
            const std::string note = c.clipped ? path(name) + ": " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                                     " pixels, clipped to 6400 x 4800"
                                               : "";
            EXPECT_EQ(pictureLoadNote(), note);
        }
    }
}

TEST_F(Hostile, PngSizesAreRefusedOnlyWhereAGifCouldNotHoldThem) {
    writeFile(path("wide.png"), indexedPicture(kPngPicture, 70000, 1));
    EXPECT_EQ(loadPictureNamed(path("wide.png").c_str()), 0);
    EXPECT_EQ(fileErrorReason(), path("wide.png") + ": a PNG of 70000 x 1 pixels: larger than 65535 is not supported");
    EXPECT_EQ(fileErrorMark(), kMarkNotLoadable);
    writeFile(path("wide.png"), indexedPicture(kPngPicture, 40000, 2));
    EXPECT_EQ(loadPictureNamed(path("wide.png").c_str()), 1) << fileErrorReason();
    EXPECT_EQ(pictureLoadNote(), path("wide.png") + ": 40000 x 2 pixels, clipped to 6400 x 4800");
}

TEST_F(Hostile, TrueColourPngsKeepTheirColoursOrGetAPaletteChosenForThem) {
    // 200 colours (16 bits a channel) fit the palette and come back exactly.
    auto few = [](int x, int y) { return Rgb{uint8_t(x * 12), uint8_t(y * 25), uint8_t(255 - x - y)}; };
    writeFile(path("few.png"), rgbPng(20, 10, 16, few));
    ASSERT_EQ(loadPictureNamed(path("few.png").c_str()), 1) << fileErrorReason();
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(shownAt(x, y), few(x, y)) << x << " " << y;
    // Interlaced, the same.
    writeFile(path("few.png"), rgbPng(20, 10, 8, few, true));
    ASSERT_EQ(loadPictureNamed(path("few.png").c_str()), 1) << fileErrorReason();
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(shownAt(x, y), few(x, y)) << x << " " << y;
    // A smooth ramp of 4096 colours is shown close to its colours, better than a fixed cube.
    auto many = [](int x, int y) { return Rgb{uint8_t(x * 4), uint8_t(y * 4), uint8_t(128)}; };
    writeFile(path("many.png"), rgbPng(64, 64, 8, many));
    ASSERT_EQ(loadPictureNamed(path("many.png").c_str()), 1) << fileErrorReason();
    long error = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const Rgb a = shownAt(x, y), b = many(x, y);
            error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    EXPECT_LT(double(error) / 4096, 12.0);  // the colour cube's steps of 32 give about 16
    // A true-colour BMP keeps the colour cube.
    const int row[2] = {0, 1};
    const Rgb two[2] = {{200, 10, 10}, {10, 200, 10}};
    writeFile(path("t.bmp"), BmpBuilder(2, 2, 24).pixels(row, row, two).build());
    ASSERT_EQ(loadPictureNamed(path("t.bmp").c_str()), 1);
    EXPECT_EQ(palstore[kLoadedSlot][9].r, 32);  // entry 9 of the cube: red 32, green 32
    EXPECT_EQ(palstore[kLoadedSlot][9].g, 32);
}

TEST_F(Hostile, Os2BitmapsWithShortColourTablesLoad) {
    Rgb table[252];
    for (int i = 0; i < 252; i++) table[i] = Rgb{uint8_t(i), uint8_t(i / 2), uint8_t(251 - i)};
    const int top[3] = {0, 100, 251}, bottom[3] = {7, 8, 9};
    const std::vector<uint8_t> f =
        BmpBuilder(3, 2, 8).core().table(table, 252).pixels(top, bottom, table).offset(14 + 12 + 252 * 3).build();
    writeFile(path("os2.bmp"), f);
    ASSERT_EQ(loadPictureNamed(path("os2.bmp").c_str()), 1) << fileErrorReason();
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(shownAt(x, 0), table[top[x]]) << x;
        EXPECT_EQ(shownAt(x, 1), table[bottom[x]]) << x;
    }
}

TEST_F(Hostile, AFileNotOfItsNamesKindIsNamedAsWhatItIsNot) {
    const std::vector<uint8_t> junk = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'};
    struct Case {
        const char* name;
        const char* detail;
        const char* reason;
    };
    for (const Case& c : {Case{"a.gif", "101", "not a GIF picture"}, Case{"a.GIF", "101", "not a GIF picture"},
                          Case{"a.png", "34", "not a PNG picture"}, Case{"a.bmp", "34", "not a BMP picture"}}) {
        writeFile(path(c.name), junk);
        EXPECT_EQ(loadPictureNamed(path(c.name).c_str()), 0) << c.name;
        EXPECT_STREQ(fileErrorDetail(), c.detail) << c.name;
        EXPECT_EQ(fileErrorReason(), path(c.name) + ": " + c.reason) << c.name;
        EXPECT_EQ(fileErrorMark(), kMarkNotLoadable) << c.name;
    }
    // A picture of another kind than its name loads by what it holds.
    writeFile(path("b.gif"), indexedPicture(kPngPicture, 8, 8));
    EXPECT_EQ(loadPictureNamed(path("b.gif").c_str()), 1) << fileErrorReason();
}

TEST_F(Hostile, AGifCutInsideItsDataLoadsWhatItHoldsAndSaysItEndsEarly) {
    const std::vector<uint8_t> whole = indexedPicture(kGifPicture, 64, 64);
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 100);
    writeFile(path("cut.gif"), cut);
    ASSERT_EQ(loadPictureNamed(path("cut.gif").c_str()), 1) << fileErrorReason();
    EXPECT_EQ(pictureLoadNote(), path("cut.gif") + ": the file ends after " + std::to_string(cut.size()) +
                                     " bytes, inside an image's data: the rest of the picture is in the colour "
                                     "nearest image colour 0");
    EXPECT_EQ(headlessPixel(5, 0), 15);  // the top rows the data held
    // The rest shows image colour 0, (0, 255, 0), which is given an entry no shown colour holds.
    EXPECT_EQ(shownAt(63, 63), (Rgb{0, 255, 0}));
    EXPECT_EQ(shownAt(600, 400), (Rgb{0, 255, 0}));
    // A whole file has nothing to say, nor has a load that reads no picture.
    writeFile(path("cut.gif"), whole);
    ASSERT_EQ(loadPictureNamed(path("cut.gif").c_str()), 1);
    EXPECT_EQ(pictureLoadNote(), "");
    writeFile(path("cut.gif"), cut);
    ASSERT_EQ(loadPictureNamed(path("cut.gif").c_str()), 1);
    FileOptions dataonly;
    dataonly.dataonly = 1;
    ASSERT_EQ(saveParameterFile(path("f.kv").c_str(), dataonly), 1);
    ASSERT_EQ(loadParameterFile(path("f.kv").c_str(), dataonly), 1);
    EXPECT_EQ(pictureLoadNote(), "");
}

}  // namespace

// Independent decoders both ways: ImageMagick reads our BMP, GIF and PNG files to the colours
// the program shows, and the pictures ImageMagick and Pillow write load to the pixels
// ImageMagick decodes, each colour the nearest the palette can show.
#include <cmath>
#include <cstdlib>

#include <map>
#include <random>

#include "fixture.h"
#include "test_util.h"

namespace {

// Runs the picture code against outside programs through shell commands. In one direction the
// fixture fills the picture bytes, the program's writers save them, and the file is decoded back
// through a plain PPM to compare colours pixel by pixel. In the other, seeded random colours
// become a PPM source, an outside writer turns that into a BMP, GIF or PNG, and the loaded view is
// compared with the same PPM decoding. The last test cuts files or flips bits in them and requires
// that a refused load leaves the picture and the palette slot as they were.
const char* const kConvert = "/usr/bin/convert";
const char* const kPython = "/usr/bin/python3";

// The writers are Debian's imagemagick and python3-pil; a machine without them skips these
// tests, except CI, where their absence is a failure.
bool haveTool(const std::string& check) { return std::system((check + " >/dev/null 2>&1").c_str()) == 0; }
// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in.
// Used in SetUp, either one also keeps the test body from running. CI must be exactly "true" for a
// missing tool to fail; any other value skips.
#define NEED_TOOL(check, what)                                      \
    do {                                                            \
        if (!haveTool(check)) {                                     \
            const char* ci = getenv("CI");                          \
            if (ci && std::string(ci) == "true") FAIL() << what;    \
            GTEST_SKIP() << what;                                   \
        }                                                           \
    } while (0)

// Rows are packed with no padding, so pixel (x, y) is at y * w + x. The default 0 x 0 image stands
// for a decode that failed; at() checks no bounds, so callers test the size first.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // top row first
    const Rgb& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

class Interop : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        NEED_TOOL(std::string(kConvert) + " -version", "ImageMagick's convert is not installed");
        ASSERT_EQ(setPictureSize(640), 1);
        colourSlot(0, 21);
        switchSlot(0);
        realisePalette(0);
    }
    // Returns the status of std::system, 0 for success. The arguments pass through a shell, so
    // callers put file names in single quotes.
    int convert(const std::string& args) const {
        std::string cmd = std::string(kConvert) + " " + args + " 2>/dev/null";
        return std::system(cmd.c_str());
    }
    // The pixels of any picture file as ImageMagick decodes them.
    Image decode(const std::string& file) const {
        Image img;
        const std::string raw = path("decoded.ppm");
        // Depth 8 makes every sample one byte, which the 3 bytes a pixel below rely on, whatever
        // depth the file itself has.
        if (convert("'" + file + "' -depth 8 ppm:'" + raw + "'") != 0) return img;
        auto f = readFile(raw);
        int maxval = 0, consumed = 0;
        // %n is not counted in sscanf's result, so 3 means that width, height and maximum were all
        // read; consumed is then the length of the header up to the last digit.
        if (sscanf(reinterpret_cast<const char*>(f.data()), "P6 %d %d %d%n", &img.w, &img.h, &maxval, &consumed) != 3)
            return Image();
        // Exactly one whitespace byte ends a P6 header. Skipping more could swallow samples, since
        // a sample may have the value of a space or a newline.
        size_t at = size_t(consumed) + 1;
        if (f.size() < at + size_t(img.w) * img.h * 3) return Image();
        for (size_t i = 0; i < size_t(img.w) * img.h; i++, at += 3) img.px.push_back(Rgb{f[at], f[at + 1], f[at + 2]});
        return img;
    }
    // A PPM source of w x h pixels, pixel (x, y) of colour colours[index(x, y)].
    std::string source(const char* name, int w, int h, const std::vector<Rgb>& colours, int (*index)(int, int)) const {
        // For 53 x 31 pixels the header "P6 53 31 255" and its newline take 13 bytes, and 53 * 31
        // * 3 = 4929 bytes of samples follow.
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
        // The position in the result is the byte value of a pixel, so a search over part of the
        // table can start at 10 and stop before 246.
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
        // For the GIF this is 256 - 20 = 236, so the bytes written run from 10 to 245; for the
        // others it is 256 and every byte value is allowed.
        const int span = 256 - 2 * c.lowByte;
        for (int y = 0; y < picheight; y++)
            for (int x = 0; x < picwidth; x++)
                picbits[size_t(y) * picwidth + x] = uint8_t(c.lowByte + ((x / 3) * (y % 5 + 1) + y / 7) % span);
        // x / 3 gives runs of at least three equal pixels, so the run-length BMP has runs to pack,
        // while the factor from y % 5 and the shift from y / 7 make rows differ.
        const std::string file = path(c.file);
        // The 'r' must be tested first: "r.bmp" also has 'b' at index 2, and would otherwise be
        // written the same way as "o.bmp".
        int ok = c.file[0] == 'r'   ? writeBmp(file.c_str(), 1)
                 : c.file[2] == 'b' ? writeBmp(file.c_str(), 0)
                 : c.file[2] == 'g' ? writeGif(file.c_str())
                                    : writePng(file.c_str());
        ASSERT_EQ(ok, 1) << c.name;
        Image img = decode(file);
        ASSERT_EQ(img.w, picwidth) << c.name;
        ASSERT_EQ(img.h, picheight) << c.name;
        // Mismatches are counted so that a bad file gives one failure and not one for each pixel.
        int wrong = 0;
        for (int y = 0; y < picheight; y++)
            for (int x = 0; x < picwidth; x++) wrong += !sameRgb(shownAt(x, y), img.at(x, y));
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A picture of n colours (n distinct ones, spread over the cube), w x h, as a PPM file.
std::vector<Rgb> spreadColours(int n, unsigned seed) {
    // The fixed seed and the left-to-right order of braced initialisers give the same colours on
    // every run. Duplicates are drawn again, so the result holds n distinct colours.
    std::vector<Rgb> out;
    std::mt19937 rng(seed);
    while (int(out.size()) < n) {
        Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// Pillow, from the source PPM to the file: mode is the PIL mode the picture is brought to
// ("P" quantised to the source's colours), args the keywords of save().
const char* const kPillowScript = R"(
import sys
from PIL import Image
src, out, mode, frames = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[5:]
kw = eval('dict(' + sys.argv[4] + ')')
def made(path):
    im = Image.open(path)
    if mode == 'P':
        return im.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    return im.convert(mode)
im = made(src)
if frames:
    kw['save_all'] = True
    kw['append_images'] = [made(f) for f in frames]
im.save(out, **kw)
)";

TEST_F(Interop, PicturesOfOtherWritersLoadAsImageMagickDecodesThem) {
    NEED_TOOL(std::string(kPython) + " -c 'import PIL'", "Pillow (python3-pil) is not installed");
    // The length comes from strlen, so the terminating zero stays out of the script.
    writeFile(path("pil.py"), std::vector<uint8_t>(kPillowScript, kPillowScript + strlen(kPillowScript)));
    std::map<int, std::string> sources;
    auto src = [&](int n, int w = 53, int h = 31) {
        // The key names the file and decides whether it is reused. For one n, sizes must differ in
        // w * 10 + h: 53 x 31 gives 561, and so would 50 x 61.
        const int key = n * 100000 + w * 10 + h;
        if (!sources.count(key)) {
            static std::vector<Rgb> colours;
            colours = spreadColours(n, unsigned(n));
            // source() takes a plain function pointer, so the lambda below cannot capture; it can
            // read a static. The file is written before source() returns, so a later count does
            // not touch earlier files.
            static int count;
            count = n;
            const std::string name = "src" + std::to_string(key) + ".ppm";
            sources[key] = source(name.c_str(), w, h, colours, [](int x, int y) {
                // The unsigned products wrap by definition, and the shift by 7 leaves 25 bits, so
                // the int is not negative and the index stays within 0..count - 1.
                return int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 7) % count;
            });
        }
        return sources[key];
    };
    struct Case {
        const char* name;
        std::string make;   // the shell command; OUT is the file it writes
        const char* out;
        int colours;        // distinct colours of a table picture (more than 236: not all exact); 0 true colour
        bool frames = false;
    };
    const std::string im = std::string(kConvert) + " ";
    // The keyword argument is quoted so that an empty one still fills its place in sys.argv;
    // without that the first extra frame would be taken for it. The extra frames are unquoted, so
    // none adds no argument.
    auto pil = [&](const std::string& from, const char* mode, const char* args, const std::string& more = "") {
        return std::string(kPython) + " '" + path("pil.py") + "' '" + from + "' OUT " + mode + " \"" + args + "\" " + more;
    };
    const std::vector<Case> cases = {
        {"im bmp 1-bit", im + src(2) + " -type palette OUT", "a.bmp", 2},
        {"im bmp 4-bit", im + src(16) + " -type palette OUT", "b.bmp", 16},
        {"im bmp 8-bit 100 colours", im + src(100) + " -type palette OUT", "c.bmp", 100},
        {"im bmp rle8", im + src(100) + " -type palette -compress RLE OUT", "d.bmp", 100},
        {"im bmp 40-byte header", im + src(100) + " -type palette BMP3:OUT", "e.bmp", 100},
        {"im bmp core header", im + src(16) + " -type palette BMP2:OUT", "f.bmp", 16},
        {"im bmp 24-bit", im + src(100) + " -type truecolor OUT", "g.bmp", 0},
        {"im bmp 256 colours", im + src(256) + " -type palette OUT", "h.bmp", 256},
        {"im gif 2 colours", im + src(2) + " OUT", "a.gif", 2},
        {"im gif 16 colours", im + src(16) + " OUT", "b.gif", 16},
        {"im gif 100 colours interlaced", im + src(100) + " -interlace GIF OUT", "c.gif", 100},
        {"im gif 256 colours", im + src(256) + " OUT", "d.gif", 256},
        {"im gif two frames, local table", im + src(16) + " " + src(100) + " OUT", "e.gif", 100, true},
        {"im gif frames placed, one restoring what was under it",
         im + src(16) + " -dispose Previous -page +5+5 " + src(100, 10, 8) + " -dispose None -page +20+10 " +
             src(2, 12, 6) + " OUT",
         "k.gif", 120, true},
        {"im gif 1 x 1", im + src(2, 1, 1) + " OUT", "f.gif", 2},
        {"im gif wide", im + src(16, 3000, 2) + " OUT", "g.gif", 16},
        {"im png palette", im + src(100) + " PNG8:OUT", "a.png", 100},
        {"im png true colour", im + src(100) + " PNG24:OUT", "b.png", 0},
        {"pil bmp 256 colours", pil(src(256), "P", ""), "i.bmp", 256},
        {"pil bmp 1-bit", pil(src(2), "1", ""), "j.bmp", 2},
        {"pil bmp grey", pil(src(100), "L", ""), "k.bmp", 100},
        {"pil bmp 24-bit", pil(src(100), "RGB", ""), "l.bmp", 0},
        {"pil gif interlaced", pil(src(16), "P", "interlace=True"), "h.gif", 16},
        {"pil gif transparent", pil(src(16), "P", "transparency=3"), "i.gif", 16},
        {"pil gif frames", pil(src(16), "P", "", src(100)), "j.gif", 100, true},
        {"pil png palette", pil(src(16), "P", ""), "c.png", 16},
        {"pil png grey", pil(src(100), "L", ""), "d.png", 100},
        {"pil png true colour with alpha", pil(src(100), "RGBA", ""), "e.png", 0},
        {"pil png interlaced", pil(src(100), "RGB", "interlace=1"), "f.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path(c.out);
        std::string cmd = c.make;
        // Only the first OUT is replaced. In "BMP3:OUT" the format prefix stays, and the shell
        // joins it to the quoted path.
        cmd.replace(cmd.find("OUT"), 3, "'" + out + "'");
        ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << cmd;
        Image want;
        if (c.frames) {
            // The last frame as shown: the frames drawn over each other.
            const std::string last = path("last.ppm");
            // Coalescing draws each frame onto the full canvas, and deleting 0 to -2 leaves the
            // last one. Without it the placed 12 x 6 frame would be compared alone, without what
            // lies around it.
            ASSERT_EQ(convert("'" + out + "' -coalesce -delete 0--2 '" + last + "'"), 0);
            want = decode(last);
        } else {
            want = decode(out);
        }
        ASSERT_GT(want.w, 0);

        ASSERT_EQ(loadPictureNamed(out.c_str()), 1) << fileErrorDetail() << " " << fileErrorReason();
        int pw = 0, ph = 0;
        pictureSize(want.w, pw, ph);
        // Only the width is checked, as pictureSize is given no height. The loop below therefore
        // limits y by picheight, while x runs over the full source width, at most 3000 here.
        ASSERT_EQ(picwidth, pw);
        const auto shown = viewTable();
        const bool gif = strstr(c.out, ".gif") != nullptr;
        long exact = 0, wrong = 0, total = 0;
        for (int y = 0; y < std::min(want.h, picheight); y++)
            for (int x = 0; x < want.w; x++, total++) {
                const Rgb w = want.at(x, y);
                const PalEntry g = shownAt(x, y);
                const Rgb got{g.r, g.g, g.b};
                if (got == w) {
                    exact++;
                    continue;
                }
                // Not shown exactly: the nearest colour by the reader's rule (the GIF rule's sum
                // of differences stops at the first below 5).
                long best = -1;
                // Distances follow the reader being tested: a sum of absolute differences for GIF,
                // a sum of squares for the others. They rank candidates only within one file.
                auto dist = [&](Rgb a) {
                    const long dr = a.r - w.r, dg = a.g - w.g, db = a.b - w.b;
                    return gif ? std::abs(dr) + std::abs(dg) + std::abs(db) : dr * dr + dg * dg + db * db;
                };
                for (int b = gif ? 10 : 0; b < (gif ? 246 : 256); b++)
                    if (best < 0 || dist(shown[size_t(b)]) < best) best = dist(shown[size_t(b)]);
                // A best of 0 means the table held the exact colour and the pixel did not use it,
                // which is wrong at any distance. Otherwise a GIF may miss by 4: with a best of 1,
                // a shown colour at distance 4 passes and one at 6 counts.
                wrong += best == 0 || dist(got) > best + (gif ? 4 : 0);
            }
        EXPECT_EQ(wrong, 0);
        // A table of up to 236 colours is shown as it is; true colour goes through the colour
        // cube.
        if (c.colours > 0 && c.colours <= 236) {
            // 236 is the number of entries from 10 to 245. Tables of 256 colours and true colour
            // are held only to the nearest-colour count above.
            EXPECT_EQ(exact, total) << "every colour shown as it is";
        }
    }
}

TEST_F(Interop, DamagedPicturesOfOtherWritersChangeNothing) {
    std::vector<Rgb> colours = spreadColours(40, 9);
    const std::string src = source("d.ppm", 45, 30, colours, [](int x, int y) { return (x * 7 + y * 3) % 40; });
    for (const char* name : {"x.bmp", "y.gif", "z.png"}) {
        SCOPED_TRACE(name);
        const std::string file = path(name);
        ASSERT_EQ(convert("'" + src + "' -strip -type palette '" + file + "'"), 0);
        const std::vector<uint8_t> good = readFile(file);
        pattern(3);
        // These copies are what each refused load is compared with, so every round has to start
        // from this picture and this slot.
        const auto pic = picture();
        const int slot = palslot;
        std::mt19937 rng(11);
        for (int round = 0; round < 60; round++) {
            std::vector<uint8_t> bad = good;
            if (round < 20) {
                // Round 0 keeps 1/22 of the file and round 19 keeps 20/22: of 2200 bytes, 100 up
                // to 2000. The whole file is never among the cut ones.
                bad.resize(size_t(good.size() * (round + 1) / 22));  // cut inside the pixel data or before
            } else {
                // Four single-bit flips, repeatable through the seed. Some may land where the file
                // still loads, so a load is accepted here without a check of its pixels.
                for (int k = 0; k < 4; k++) bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
            }
            writeFile(file, bad);
            // Cleared before each load, so that a reason found afterwards comes from this round
            // and not from the one before.
            clearFileError();
            if (loadPictureNamed(file.c_str())) {
                // Only a GIF cut inside its image data loads, saying so.
                if (round < 20) EXPECT_NE(pictureLoadNote().find("the file ends after"), std::string::npos) << round;
                // The load replaced the picture and may have changed the slot; both are put back,
                // or the next refused load would be compared with the wrong state.
                pattern(3);
                switchSlot(slot);
                continue;
            }
            EXPECT_FALSE(fileErrorReason().empty()) << round;
            EXPECT_NE(fileErrorReason().find(file), std::string::npos) << round;
            EXPECT_TRUE(picture() == pic) << round;
            EXPECT_EQ(palslot, slot) << round;
        }
    }
}

}  // namespace

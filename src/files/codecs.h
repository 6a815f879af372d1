// Picture codecs on memory buffers: BMP (write RLE8 or uncompressed, read every accepted
// form), GIF (write GIF87a, read GIF87a/89a), PNG (write indexed, read every form), and the
// matching of a picture's colours to those the palette can show. No file access and no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/platform.h"

struct ByteReader;

struct Rgb {
    uint8_t r, g, b;
};
inline bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Largest picture the program holds; readers never decode beyond it.
constexpr int kMaxPictureWidth = 6400, kMaxPictureHeight = 4800;

// The 20 reserved display colours shown by picture bytes 0..9 and 246..255.
const Rgb& staticColour(int byte);
// The 256 colours picture bytes show: the reserved colours at 0..9 and 246..255 and palette
// entries 0..235 at 10..245 (entries beyond n are black).
void displayColours(const Rgb* entries, int n, Rgb out[256]);

// Why a reader refused a file: the reason in plain words, whether the file is a valid form the
// reader does not take (rather than a damaged file or no picture of its kind), and the GIF
// reader's code.
struct ReadProblem {
    std::string reason;
    bool unsupported = false;
    int code = 0;
};
// The reason for a file whose last needed byte is past its end: "the file ends after n of m bytes".
std::string endsEarly(size_t have, size_t need);

// ---- Colours ---------------------------------------------------------------------------
// The nearest of the 256 shown colours by squared distance, the first minimum in the order
// picture bytes 10..245, 0..9, 246..255. Exact, and fast for millions of colours: a grid of
// 32 x 32 x 32 cells each lists the few shown colours that can be nearest inside it (built
// as the cells are first used).
struct ColourMatcher {
    explicit ColourMatcher(const Rgb shown[256]);
    int nearest(Rgb c);
    // Builds every cell, after which nearest() changes nothing and may run on several threads.
    void buildAll();
    // Candidates kept over all cells built so far: the table's size, whatever the colours asked.
    size_t candidates() const { return candidates_.size(); }

private:
    struct Candidate {
        Rgb colour;
        uint8_t byte;
        uint16_t order;   // rank in the tie order
        int32_t near;     // smallest squared distance to the cell
    };
    void buildCell(int cell);
    Rgb shown_[256];
    std::vector<uint32_t> start_;        // per cell: first candidate + 1 (0: not built)
    std::vector<uint16_t> count_;
    std::vector<Candidate> candidates_;  // each cell's, nearest to the cell first
};
// Picture byte of colour c among the palette bytes 10 + i (i < palcolors) of `palette`, by the
// smallest sum of absolute differences: the first minimum, the search ending at a sum below 5;
// 10 when nothing comes closer than 765 (the GIF reader's rule).
int nearestBySum(const Rgb palette[256], int palcolors, Rgb c);

// The picture byte of each entry of a colour table of n entries: its own byte when that shows
// its colour (byte v of a 256-entry table, as written, reserved colours included; byte 10 + v
// of a shorter one), else the nearest colour shown. Entries past n are black.
void tableBytes(const Rgb table[256], int n, const Rgb shown[256], ColourMatcher& matcher, uint8_t out[256]);

// How a picture's colour table meets the 236 palette entries. A table's entry sits at its
// home entry (entry v - 10 in a 256-colour display table, as written, and in a GIF; entry v
// in a shorter table); the colours the picture shows that have no home (table entries outside
// that range, colours of further tables) go to entries no shown colour holds, and only when
// none is left to the nearest colour.
enum TableLayout { kHomeShifted, kHomeDirect };
struct ColourFit {
    TableLayout layout = kHomeShifted;
    int tableSize = 0;        // ids below it are table entries, at their position in the table
    bool staticBytes = true;  // a colour equal to a reserved colour at its own byte stays there
    bool sumRule = false;     // nearestBySum for what does not fit, else nearest by squared distance
    int palcolors = 236;      // palette entries the sum rule searches
};
// colours[id] for every id and used[id] for those kept pixels show; entries holds the palette
// the written rule builds from the table, and receives the colours placed. Returns the picture
// byte of each id.
std::vector<uint8_t> fitColours(const ColourFit& fit, const std::vector<Rgb>& colours, const std::vector<bool>& used,
                                PalEntry entries[256]);

// ---- BMP -------------------------------------------------------------------------------
// Encodes an 8-bit picture as a BMP file: file header, 40-byte info header, the 256-entry
// colour table and the pixels (RLE8, or rows padded to 4 bytes when uncompressed).
// bits: height rows bottom-up, stride bytes apart.
std::vector<uint8_t> encodeBmp(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               bool uncompressed);

struct BmpInfo {
    int width = 0, height = 0;  // height negative: rows stored top-down
    int bits = 0, compression = 0;  // compression 0 none, 1 RLE8, 2 RLE4, 3 colour masks
    int ncolors = 0;            // colour-table entries c (0: none)
    bool core = false;          // 12-byte core header
    Rgb table[256] = {};
    uint32_t masks[3] = {};     // red, green, blue of 16- and 32-bit pixels
    size_t pixelOffset = 0;     // where the pixel data starts
    size_t imageSize = 0;       // bytes of pixel data to read
    // Uncompressed rows: bytes from one row to the next, and the stored rows the pixel data
    // holds (from firstRow on; a reader of the kept part may hold only those).
    size_t stride = 0;
    int firstRow = 0, rowCount = 0;
};
// The headers a BMP reader looks at first: with a colour table they end within these bytes.
constexpr size_t kBmpHeadBytes = 4096;
// Parses the optional file header, the info header (12-byte core, 16..64-byte OS/2, 40-, 52-,
// 56-, 108- and 124-byte forms), the colour masks and the colour table from the first `size`
// bytes of a file of fileSize bytes (at least kBmpHeadBytes of them when the file is longer;
// 0: size). 1 or 0.
int bmpParse(const uint8_t* data, size_t size, BmpInfo& info, ReadProblem* why = nullptr, uint64_t fileSize = 0);
// Checks that the pixel data is wholly in a file of fileSize bytes and, for uncompressed rows,
// keeps to the stored rows that hold the top kepth picture rows (firstRow, rowCount): a
// decode of the kept part needs only those, or the whole RLE stream. 1, or 0 with the reason.
int bmpKeptRows(BmpInfo& info, int kepth, uint64_t fileSize, ReadProblem* why = nullptr);

// The palette a bitmap's colour table gives (c entries; 256 entries with 236 used; or the
// colour cube for bitmaps without a table). Returns the number of entries built (236 or 256).
int bmpPalette(const BmpInfo& info, PalEntry out[256]);

// Decodes the pixels and matches each to the nearest of the 256 display colours `shown`
// (an indexed pixel whose colour is already shown by its own index keeps it). The result is
// min(width, clipw) x min(|height|, cliph) picture bytes, top row first. 1 or 0.
int bmpDecode(const uint8_t* data, size_t size, const BmpInfo& info, const Rgb shown[256], int clipw, int cliph,
              std::vector<uint8_t>& out, int& outw, int& outh, ReadProblem* why = nullptr);
// The colour-table entries the pixels of the min(width, clipw) x min(|height|, cliph) part
// show (bitmaps of 1 to 8 bits). 1 or 0, as bmpDecode.
int bmpUsedEntries(const uint8_t* data, size_t size, const BmpInfo& info, int clipw, int cliph,
                   std::vector<bool>& used, ReadProblem* why = nullptr);

// ---- GIF -------------------------------------------------------------------------------
// Encodes an 8-bit picture as GIF87a with a 256-entry global table (LZW minimum code size 8).
// bits: height rows bottom-up, stride bytes apart; written from the top row down.
std::vector<uint8_t> encodeGif(const uint8_t* bits, int width, int height, int stride, const Rgb table[256]);

// The picture of a GIF file: its images drawn in order on the logical screen (each where its
// descriptor places it; a transparent pixel leaves what is there; an image's disposal, clear
// or put back, done before the next one), kept up to the clip size.
struct GifPicture {
    int width = 0, height = 0;    // the logical screen (at least the first image's extent)
    int keptw = 0, kepth = 0;     // size of ids
    std::vector<uint16_t> ids;    // kept pixels, top row first: colour ids, kNotDrawn where no image drew
    std::vector<Rgb> colours;     // by id: 0..255 the first table (global, else the first local)
    int tableSize = 0;            // entries of that table (missing entries are black)
    long drawn = 0;               // kept pixels the image data delivered
    long steps = 0;               // codes decoded and pixels written: the work the file asked for
    std::string cut;              // why the image data ended early ("" when it did not)
};
constexpr uint16_t kNotDrawn = 0xFFFF;
// The screen is kept up to clipw x cliph. A file that ends inside an image's data gives what
// was drawn, with `cut` set. On failure `why` has a reader code (101..115) and the reason.
int gifDecode(const uint8_t* data, size_t size, int clipw, int cliph, GifPicture& picture, ReadProblem& why);
// The same from a reader that may read its file as it goes (fileSize for the messages).
int gifDecode(ByteReader& r, uint64_t fileSize, int clipw, int cliph, GifPicture& picture, ReadProblem& why);

// ---- PNG -------------------------------------------------------------------------------
// Indexed PNG pictures are deflated in slices of kPngSliceRows rows, each slice a stream of
// its own ended on a byte boundary and its own IDAT chunk, so that slices compressed apart (on
// several threads) and one after another (as a poster's rows arrive) make the same file.
constexpr int kPngSliceRows = 32;
constexpr const char* kPngNoteKey = "korvo piece";   // the text key of a poster piece's note
constexpr const char* kPngFigureKey = "korvo figure"; // the iTXt key of the figure a picture carries
// A text chunk, written after the colours: tEXt, or iTXt (UTF-8, uncompressed) when international.
struct PngText {
    std::string key, text;
    bool international = false;
};
// Encodes an 8-bit picture (rows bottom-up, `stride` apart) as an indexed PNG with the 256
// colours and the texts; with a runner (files.h) the slices are compressed on its threads.
// Empty on failure.
std::vector<uint8_t> encodePng(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               const SliceRunner* runner = nullptr, const std::vector<PngText>& texts = {});
// The same written row by row, top first: begin() gives the file's head, add() the bytes of
// each slice it completes (the last one ends the file). False on failure.
class PngRowWriter {
public:
    bool begin(int width, int height, const Rgb table[256], const std::vector<PngText>& texts,
               std::vector<uint8_t>& out);
    bool add(const uint8_t* row, std::vector<uint8_t>& out);
    // After begin(), for a file this writer began with the same head and stopped (an
    // interrupted poster): takes up its next slice, one whole IDAT chunk (length, type, data,
    // check), when it checks out (chunk check, deflate data, rows) and is not the last; add()
    // goes on after the slices taken up. Rows taken up: rows().
    bool takeUpSlice(const uint8_t* chunk, size_t size);
    int rows() const { return rows_; }
    // The most bytes a slice's chunk may take.
    size_t longestSlice() const { return size_t(kPngSliceRows) * (size_t(width_) + 1) * 2 + 1024; }

private:
    int width_ = 0, height_ = 0, rows_ = 0;
    uint32_t adler_ = 1;
    std::vector<uint8_t> slice_;   // the rows of the slice being gathered, each after its filter byte
};

bool isPng(const uint8_t* data, size_t size);

// The figure a PNG carries (png_figure.cpp): what korvo-render needs to plot its picture again.
struct PngFigure {
    std::string summary;            // a readable line: centre, width, iterations
    int width = 0, height = 0, aa = 1;
    bool rgb = false;               // an RGB picture (averaged samples or --rgb)
    Rgb colours[256] = {};          // the colours its picture bytes show
    std::vector<uint8_t> figure;    // the figure file's bytes
};
std::string pngFigureText(const PngFigure& f);
// 1 when the text is one pngFigureText wrote, every field in range.
int parsePngFigure(const std::string& text, PngFigure& f);
PngText pngFigureChunk(const PngFigure& f);
// A decoded PNG, kept up to min(width, clipw) x min(height, cliph): palette pictures and grey
// ones of up to 8 bits as indices into a table (a grey ramp for grey), others as their red,
// green and blue (alpha is left out). Sides above 65535 are refused.
struct PngPicture {
    int width = 0, height = 0;
    int keptw = 0, kepth = 0;
    int tableSize = 0;               // 0: true colour
    Rgb table[256] = {};
    std::vector<uint8_t> pixels;     // kept pixels, top row first: table indices or 3 bytes each
};
int pngDecode(const uint8_t* data, size_t size, int clipw, int cliph, PngPicture& picture, ReadProblem& why);
int pngDecode(ByteReader& r, uint64_t fileSize, int clipw, int cliph, PngPicture& picture, ReadProblem& why);

// A colour table of at most `most` entries for a width x height true-colour picture (3 bytes a
// pixel, top row first), which becomes one table index a pixel: the picture's own colours when
// they fit, else a palette chosen for it (libimagequant). False when memory runs out.
bool paletteForColours(std::vector<uint8_t>& pixels, int width, int height, int most, Rgb table[256], int& n);

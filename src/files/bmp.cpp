// BMP codec: the writer's fixed layout (RLE8 or uncompressed 8-bit) and a reader of every
// accepted form (optional file header, core, OS/2 and Windows headers, 1..32 bits, RLE8/RLE4,
// colour masks).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "files/bytes.h"
#include "files/codecs.h"

namespace {

// Builds 8-bit BMP files and reads BMP data back in stages that share one BmpInfo. bmpParse has to
// succeed first: it checks the headers and normalises compression, masks, colour table and pixel
// offset, and the later stages rely on that without repeating the checks. bmpUsedEntries and
// bmpDecode then confirm that the pixel data is present and run the same indexed or RLE decoders,
// differing only in the sink that receives the pixels. True-colour pixels bypass the sinks and are
// matched to the displayed colours, in parallel for large pictures.
constexpr int kMaxBmpSide = 32767;

// The order matters: staticColour serves the first ten for bytes 0 to 9 and the last ten for bytes
// 246 to 255.
const Rgb kStatic[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// One row of RLE8: runs of equal bytes as (count, value), other stretches of three or more
// bytes in absolute mode, padded to an even length.
void rle8Row(const uint8_t* row, int width, std::vector<uint8_t>& out) {
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) run++;
        // A run that reaches the row's end is written as a run even when it is only one or two
        // bytes long. Example: 5 5 5 7 8 9 9 9 9 becomes (3,5) (1,7) (1,8) (4,9).
        if (run >= 3 || x + run >= width) {
            put8(out, run);
            put8(out, row[x]);
            x += run;
            continue;
        }
        // Literal stretch: up to the next run of three equal bytes.
        int n = 0;
        // No run of three starts at x here, so n ends up at least 1 and the outer loop always
        // advances. The 255 limit is what one count byte can hold.
        while (x + n < width && n < 255) {
            if (x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
            n++;
        }
        // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and move, so
        // absolute mode cannot express fewer than three pixels. One or two bytes are written as
        // runs of length 1.
        if (n < 3) {
            for (int i = 0; i < n; i++) {
                put8(out, 1);
                put8(out, row[x + i]);
            }
        } else {
            put8(out, 0);
            put8(out, n);
            putBytes(out, row + x, size_t(n));
            if (n & 1) put8(out, 0);
        }
        x += n;
    }
}

// Returns false so that a caller can report and leave in one statement; in the functions returning
// int this becomes 0. A null why drops the reason. The unsupported flag separates valid forms that
// are not handled from damaged data.
bool fail(ReadProblem* why, const std::string& reason, bool unsupported = false) {
    if (why) {
        why->reason = reason;
        why->unsupported = unsupported;
    }
    return false;
}

// Formats with one %ld may be used too, as the surplus argument is ignored. Text beyond 127
// characters is cut.
std::string format(const char* fmt, long a, long b = 0) {
    char buf[128];
    snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// A colour mask: its lowest bit and width; 0 when it is empty or not one run of bits.
int maskShift(uint32_t m) {
    // Needs a nonzero mask, since the loop stops only at a set bit. contiguous tests for zero
    // before calling, and bmpParse refuses empty masks before a Channel is built from them.
    int s = 0;
    while (!(m & 1)) m >>= 1, s++;
    return s;
}
bool contiguous(uint32_t m) {
    if (!m) return false;
    m >>= maskShift(m);
    // Adding 1 to an unbroken run of low bits carries past all of them. 0x7C00 shifts down to
    // 0x1F, and 0x1F & 0x20 is 0; a mask with a gap such as 5 gives 5 & 6 = 4 and is refused.
    return (m & (m + 1)) == 0;
}

// A component of `width` bits widened to 8 by repeating its bits (5 bits: v << 3 | v >> 2).
struct Channel {
    uint32_t mask;
    int shift, width;
    explicit Channel(uint32_t m) : mask(m), shift(maskShift(m)), width(0) {
        for (uint32_t v = m >> shift; v; v >>= 1) width++;
    }
    uint8_t value(uint32_t px) const {
        uint32_t v = (px & mask) >> shift;
        // Components wider than eight bits keep their top eight.
        if (width >= 8) return uint8_t(v >> (width - 8));
        uint32_t out = 0;
        // Repeating the bits makes the largest value reach 255. With 5 bits, 22 (10110) gives
        // 10110000 | 00000101 = 181, and 31 gives 248 | 7 = 255.
        for (int filled = 0; filled < 8; filled += width) out |= (v << (8 - width)) >> filled;
        return uint8_t(out);
    }
};

// The indexed decoders hand each pixel's table entry to a sink: picture bytes through a map,
// or the set of entries used. y counts rows in stored order.
struct ByteSink {
    // w and h are the kept part of the picture, height is its full number of rows. The full height
    // is needed to flip bottom-up rows; clipping then happens in picture coordinates, so the
    // decoders may send pixels outside the kept part.
    std::vector<uint8_t>& px;
    const uint8_t* map;
    int w, h, height;
    bool topdown;
    void set(int x, int y, int v) {
        int row = topdown ? y : height - 1 - y;
        if (x < w && row < h && row >= 0) px[size_t(row) * size_t(w) + size_t(x)] = map[v];
    }
};
struct UsedSink {
    std::vector<bool>& used;
    int w, h, height;
    bool topdown;
    // Counts kept pixels that were set. The RLE position only moves forward, so no pixel is
    // counted twice and a total below the kept area proves that some were left out.
    long covered = 0;
    void set(int x, int y, int v) {
        int row = topdown ? y : height - 1 - y;
        if (x < w && row < h && row >= 0) {
            used[size_t(v)] = true;
            covered++;
        }
    }
};

// RLE8 (nibbles = false) or RLE4 data. A run that goes past its row is cut at the row's end,
// as other readers do; runs above the top row, deltas out of the picture and absolute runs
// whose bytes are missing are damage.
template <class Sink>
bool decodeRle(const uint8_t* p, size_t n, int width, int height, bool nibbles, Sink& sink, ReadProblem* why) {
    size_t i = 0;
    int x = 0, y = 0;
    // Codes come in pairs of bytes; a single byte left over ends the data without an error.
    while (i + 1 < n) {
        int count = p[i], val = p[i + 1];
        i += 2;
        if (count > 0) {
            if (y >= height) return fail(why, "the RLE data goes on above the top row");
            for (int k = 0; k < count && x + k < width; k++)
                sink.set(x + k, y, nibbles ? ((k & 1) ? (val & 15) : (val >> 4)) : val);
            // x stops at width, so further runs on the same row draw nothing until an end of line
            // or a move changes the row.
            x = std::min(x + count, width);
            continue;
        }
        if (val == 0) {  // end of line
            x = 0;
            // y may equal height after the last row's end of line. That is accepted here, and only
            // pixels that follow it are refused.
            y++;
        } else if (val == 1) {  // end of bitmap
            return true;
        } else if (val == 2) {  // delta
            if (i + 1 >= n) return fail(why, "the RLE data ends inside a move");
            x += p[i];
            y += p[i + 1];
            i += 2;
            // The position just after the last row, at x 0, is allowed because an end of line can
            // lead there too.
            if (x > width || y > height || (y == height && x > 0)) return fail(why, "an RLE move leaves the picture");
        } else {  // absolute run of val pixels
            // Absolute data is padded to an even number of bytes. Five RLE4 pixels fill 3 bytes
            // and take (5 + 3) / 4 * 2 = 4; three RLE8 pixels take 4.
            size_t bytes = nibbles ? size_t((val + 3) / 4 * 2) : size_t((val + 1) & ~1);
            if (y >= height) return fail(why, "the RLE data goes on above the top row");
            if (i + bytes > n) return fail(why, "the RLE data ends inside a run");
            for (int k = 0; k < val && x + k < width; k++)
                sink.set(x + k, y, nibbles ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k]);
            x = std::min(x + val, width);
            i += bytes;
        }
    }
    return true;  // the data ended without an end-of-bitmap mark
}

// Rows of 1, 4 or 8 bits; only the kept part is read.
template <class Sink>
void decodeIndexed(const uint8_t* p, const BmpInfo& info, int rows, int keptw, int kepth, Sink& sink) {
    const bool topdown = info.height < 0;
    const int per = 8 / info.bits, mask = (1 << info.bits) - 1;
    for (int y = info.firstRow; y < info.firstRow + info.rowCount; y++) {
        int row = topdown ? y : rows - 1 - y;
        if (row >= kepth) continue;
        const uint8_t* s = p + size_t(y - info.firstRow) * info.stride;
        for (int x = 0; x < keptw; x++) {
            int shift = 8 - info.bits * (x % per + 1);
            sink.set(x, y, (s[x / per] >> shift) & mask);
        }
    }
}

bool rowsUncompressed(const BmpInfo& info) { return info.compression == 0 || info.compression == 3; }

// Checks that the pixel data is in the file: 1, or 0 with the reason.
bool pixelsPresent(uint64_t size, const BmpInfo& info, ReadProblem* why) {
    const uint64_t need = rowsUncompressed(info) ? uint64_t(info.stride) * uint64_t(info.rowCount) : info.imageSize;
    if (info.pixelOffset > size || need > size - info.pixelOffset)
        return fail(why, endsEarly(size_t(std::min<uint64_t>(size, SIZE_MAX)),
                                   size_t(std::min<uint64_t>(info.pixelOffset + need, SIZE_MAX))));
    return true;
}
}  // namespace

// Bytes 10 to 245 have no static colour and give black, as do values outside a byte. 246 maps to
// index 10 and 255 to index 19.
const Rgb& staticColour(int byte) {
    static const Rgb black{0, 0, 0};
    if (byte >= 0 && byte < 10) return kStatic[byte];
    if (byte >= 246 && byte < 256) return kStatic[byte - 236];
    return black;
}

// Gives the colour seen for each picture byte: the 236 bytes between the static colours show
// entries 0 to 235, so byte 10 shows entry 0. Entries past n are black.
void displayColours(const Rgb* entries, int n, Rgb out[256]) {
    for (int b = 0; b < 256; b++) {
        if (b >= 10 && b < 246) {
            int i = b - 10;
            out[b] = i < n ? entries[i] : Rgb{0, 0, 0};
        } else {
            out[b] = staticColour(b);
        }
    }
}

// Rows are stored in the order given, and the height is written as positive, which means
// bottom-up: the first row of bits is the bottom one. The pixels are built before the headers
// because both the file size and the image size depend on their packed length.
std::vector<uint8_t> encodeBmp(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               bool uncompressed) {
    std::vector<uint8_t> pix;
    if (uncompressed) {
        // Rounds the row up to four bytes, so a width of 5 takes 8; the padding stays zero from
        // the assign.
        int padded = (width + 3) & ~3;
        pix.assign(size_t(padded) * size_t(height), 0);
        for (int y = 0; y < height; y++) memcpy(&pix[size_t(y) * padded], bits + size_t(y) * stride, size_t(width));
    } else {
        for (int y = 0; y < height; y++) {
            rle8Row(bits + size_t(y) * stride, width, pix);
            put8(pix, 0);
            put8(pix, y == height - 1 ? 1 : 0);  // end of line, end of bitmap after the last row
        }
    }
    std::vector<uint8_t> out;
    // File header, info header and 256 table entries of four bytes: the pixels start at byte 1078.
    const uint32_t offset = 14 + 40 + 4 * 256;
    out.reserve(offset + pix.size());
    put8(out, 'B');
    put8(out, 'M');
    put32le(out, uint32_t(offset + pix.size()));
    put16le(out, 0);
    put16le(out, 0);
    put32le(out, offset);
    put32le(out, 40);
    put32le(out, uint32_t(width));
    put32le(out, uint32_t(height));
    put16le(out, 1);
    put16le(out, 8);
    put32le(out, uncompressed ? 0 : 1);
    put32le(out, uint32_t(pix.size()));
    put32le(out, 0);
    put32le(out, 0);
    put32le(out, 0);
    put32le(out, 0);
    for (int i = 0; i < 256; i++) {
        put8(out, table[i].b);
        put8(out, table[i].g);
        put8(out, table[i].r);
        put8(out, 0);
    }
    putBytes(out, pix.data(), pix.size());
    return out;
}

int bmpParse(const uint8_t* data, size_t size, BmpInfo& info, ReadProblem* why, uint64_t fileSize) {
    info = BmpInfo();
    if (why) *why = ReadProblem();
    if (fileSize < size) fileSize = size;
    const size_t fsize = size_t(std::min<uint64_t>(fileSize, SIZE_MAX));
    ByteReader r{data, size};
    uint32_t fileOffset = 0;
    const bool fileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (fileHeader && (!r.skip(10) || !r.u32(fileOffset))) return fail(why, endsEarly(fsize, 18));
    const size_t headerStart = r.pos;
    uint32_t hsize;
    if (!r.u32(hsize)) return fail(why, fileHeader ? endsEarly(fsize, headerStart + 4) : "not a BMP picture");
    const bool known = hsize == 12 || (hsize >= 16 && hsize <= 64) || hsize == 108 || hsize == 124;
    if (!known) {
        if (!fileHeader) return fail(why, "not a BMP picture");
        // Below the smallest form the header is impossible; a larger unknown one may be a
        // form of its own.
        return fail(why, format("a BMP info header of %ld bytes is not a known form", long(hsize)), hsize > 12);
    }
    if (!r.has(hsize - 4)) return fail(why, endsEarly(fsize, headerStart + hsize));
    // Fields a shorter header leaves out are 0.
    uint8_t h[124] = {};
    memcpy(h, data + headerStart, std::min<size_t>(hsize, sizeof h));
    ByteReader hr{h, sizeof h, 4};
    uint32_t clrused = 0, comp = 0, isize = 0, skip;
    int planes, bits;
    if (hsize == 12) {
        int w, ht;
        hr.u16(w), hr.u16(ht), hr.u16(planes), hr.u16(bits);
        info.core = true;
        info.width = w;
        info.height = ht;
    } else {
        int32_t w, ht;
        hr.s32(w), hr.s32(ht), hr.u16(planes), hr.u16(bits), hr.u32(comp), hr.u32(isize), hr.u32(skip), hr.u32(skip);
        hr.u32(clrused);
        hr.u32(skip);
        for (uint32_t& m : info.masks) hr.u32(m);
        info.width = w;
        info.height = ht;
    }
    info.bits = bits;
    info.imageSize = isize;
    r.pos = headerStart + hsize;

    const bool os2 = hsize >= 16 && hsize <= 64 && hsize != 40 && hsize != 52 && hsize != 56;
    static const char* const kCompressions[] = {"", "", "", "Huffman", "JPEG", "PNG"};
    if (os2 && (comp == 3 || comp == 4))
        return fail(why, std::string("BMP with ") + (comp == 3 ? "Huffman" : "RLE24") + " compression: not supported",
                    true);
    if (comp == 4 || comp == 5)
        return fail(why, std::string("BMP with ") + kCompressions[comp] + " compression: not supported", true);
    if (comp > 6) return fail(why, format("BMP compression %ld: not supported", long(comp)), true);
    if (bits == 2 || bits == 64) return fail(why, format("%ld-bit BMP: not supported", bits), true);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(why, format("a BMP of %ld bits a pixel is not a valid form", bits));
    const bool masked = comp == 3 || comp == 6;
    if ((comp == 1 && bits != 8) || (comp == 2 && bits != 4) || (masked && bits != 16 && bits != 32))
        return fail(why, format("%ld-bit pixels cannot have BMP compression %ld", bits, long(comp)));
    if (info.width < 1 || info.height == 0 || info.height == INT32_MIN)
        return fail(why, format("a BMP of %ld x %ld pixels is not a valid form", info.width, info.height));
    if (info.width > kMaxBmpSide || std::abs(info.height) > kMaxBmpSide)
        return fail(why,
                    format("a BMP of %ld x %ld pixels: larger than 32767 is not supported", info.width,
                           std::abs(info.height)),
                    true);
    if (info.height < 0 && (comp == 1 || comp == 2)) return fail(why, "a top-down BMP cannot be RLE-compressed");

    // Masks after a 40-byte header; the defaults of 16 and 32 bits without them.
    if (masked && hsize < 52) {
        const size_t n = comp == 6 ? 16 : 12;
        if (!r.has(n)) return fail(why, endsEarly(fsize, r.pos + n));
        ByteReader mr{data, size, r.pos};
        for (uint32_t& m : info.masks) mr.u32(m);
        r.pos += n;
    }
    if (!masked) {
        info.masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
        info.masks[1] = bits == 16 ? 0x3E0 : 0xFF00;
        info.masks[2] = bits == 16 ? 0x1F : 0xFF;
    }
    if (bits == 16 || bits == 32) {
        for (uint32_t m : info.masks)
            if (!contiguous(m) || (bits == 16 && m > 0xFFFF)) return fail(why, "the BMP colour masks are not valid");
        comp = 3;
    }
    info.compression = int(comp);

    size_t tableEntries = 0;
    const size_t entry = info.core ? 3 : 4;
    if (bits <= 8) {
        if (clrused > 256) return fail(why, format("a BMP colour table of %ld entries is not a valid form", long(clrused)));
        info.ncolors = clrused ? int(clrused) : 1 << bits;
        tableEntries = size_t(info.ncolors);
        // A table whose size the depth implies ends at a pixel offset inside it: OS/2 bitmaps
        // often carry fewer entries than their depth has.
        if (clrused == 0 && fileHeader && fileOffset > r.pos && fileOffset < r.pos + tableEntries * entry) {
            tableEntries = (fileOffset - r.pos) / entry;
            info.ncolors = int(tableEntries);
        }
    } else {
        tableEntries = clrused;  // an optional table of a true-colour bitmap is skipped
    }
    if (tableEntries > fsize / entry || uint64_t(r.pos) + tableEntries * entry > fileSize)
        return fail(why, endsEarly(fsize, r.pos + std::min(tableEntries, fsize) * entry));
    if (info.ncolors > 0 && !r.has(size_t(info.ncolors) * entry))
        return fail(why, endsEarly(fsize, r.pos + size_t(info.ncolors) * entry));
    for (int i = 0; i < info.ncolors; i++) {
        info.table[i].b = data[r.pos];
        info.table[i].g = data[r.pos + 1];
        info.table[i].r = data[r.pos + 2];
        r.pos += entry;
    }
    if (bits > 8) r.pos += tableEntries * entry;
    // An offset into the headers is taken as the end of the table.
    info.pixelOffset = fileHeader && fileOffset ? std::max<size_t>(fileOffset, r.pos) : r.pos;

    const uint64_t stride = (uint64_t(bits) * uint64_t(info.width) + 31) / 32 * 4;
    info.stride = size_t(stride);
    info.rowCount = std::abs(info.height);
    if (rowsUncompressed(info) || info.imageSize == 0) {
        if (!rowsUncompressed(info) && info.pixelOffset <= fileSize)
            info.imageSize = size_t(fileSize - info.pixelOffset);  // RLE without a size: the rest of the file
        else if (rowsUncompressed(info))
            info.imageSize = size_t(std::min<uint64_t>(stride * uint64_t(info.rowCount), uint64_t(SIZE_MAX)));
    }
    return 1;
}

int bmpKeptRows(BmpInfo& info, int kepth, uint64_t fileSize, ReadProblem* why) {
    const int rows = std::abs(info.height);
    kepth = std::clamp(kepth, 0, rows);
    if (rowsUncompressed(info)) {
        // Bottom-up, the top picture rows are the last ones stored.
        info.firstRow = info.height < 0 ? 0 : rows - kepth;
        info.rowCount = kepth;
        info.pixelOffset += size_t(info.firstRow) * info.stride;
    } else {
        // An RLE stream takes at most two bytes a pixel, with some writers' rows padded and
        // their marks: what the header or the rest of the file claims beyond twice that is
        // not read.
        const uint64_t most = 4 * (uint64_t(info.width) + 8) * uint64_t(rows) + 16;
        info.imageSize = size_t(std::min<uint64_t>(info.imageSize, most));
    }
    return pixelsPresent(fileSize, info, why);
}

// Fills all 256 slots, zero where nothing applies, and returns how many entries the palette is to
// have.
int bmpPalette(const BmpInfo& info, PalEntry out[256]) {
    for (int i = 0; i < 256; i++) out[i] = PalEntry{0, 0, 0, 0};
    int c = info.ncolors;
    // A full table is taken to hold the static colours at both ends, so entries 10 to 245 become 0
    // to 235. This is the inverse of the shift in displayColours.
    if (c == 256) {
        for (int i = 0; i < 236; i++)
            out[i] = PalEntry{info.table[i + 10].r, info.table[i + 10].g, info.table[i + 10].b, kPalReserved};
        return 236;
    }
    // Smaller tables are copied from the start without a shift. The result is still 236 entries,
    // the rest black.
    if (c != 0) {
        for (int i = 0; i < c && i < 236; i++) out[i] = PalEntry{info.table[i].r, info.table[i].g, info.table[i].b, 0};
        return 236;
    }
    // Without a table, a colour cube of 8 reds, 8 greens and 4 blues is made. Entry 77 gives red
    // 32 * 5 = 160, green 32 * 1 = 32 and blue 64 * 1 = 64.
    for (int i = 0; i < 256; i++)
        out[i] = PalEntry{uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * ((i / 64) % 4)),
                          uint8_t(i < 254 ? kPalReserved : 0)};
    return 256;
}

int bmpUsedEntries(const uint8_t* data, size_t size, const BmpInfo& info, int clipw, int cliph,
                   std::vector<bool>& used, ReadProblem* why) {
    const int rows = std::abs(info.height);
    const int keptw = std::min(info.width, std::max(clipw, 0)), kepth = std::min(rows, std::max(cliph, 0));
    used.assign(256, false);
    if (info.bits > 8) return 1;
    if (!pixelsPresent(size, info, why)) return 0;
    UsedSink sink{used, keptw, kepth, rows, info.height < 0};
    const uint8_t* p = data + info.pixelOffset;
    if (info.compression == 1 || info.compression == 2) {
        if (!decodeRle(p, info.imageSize, info.width, rows, info.compression == 2, sink, why)) return 0;
        // Pixels the runs leave out show palette entry 0.
        if (sink.covered < long(keptw) * kepth) used[info.ncolors == 256 ? 10 : 0] = true;
        return 1;
    }
    decodeIndexed(p, info, rows, keptw, kepth, sink);
    return 1;
}

int bmpDecode(const uint8_t* data, size_t size, const BmpInfo& info, const Rgb shown[256], int clipw, int cliph,
              std::vector<uint8_t>& out, int& outw, int& outh, ReadProblem* why) {
    const int rows = std::abs(info.height);
    const bool topdown = info.height < 0;
    outw = std::min(info.width, std::max(clipw, 0));
    outh = std::min(rows, std::max(cliph, 0));
    if (!pixelsPresent(size, info, why)) return 0;
    const uint8_t* p = data + info.pixelOffset;
    out.assign(size_t(outw) * size_t(outh), 10);
    ColourMatcher matcher(shown);

    if (info.bits <= 8) {
        uint8_t map[256];
        tableBytes(info.table, info.ncolors, shown, matcher, map);
        ByteSink sink{out, map, outw, outh, rows, topdown};
        if (info.compression == 1 || info.compression == 2)
            return decodeRle(p, info.imageSize, info.width, rows, info.compression == 2, sink, why) ? 1 : 0;
        decodeIndexed(p, info, rows, outw, outh, sink);
        return 1;
    }

    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]);
    auto rowsOf = [&](int from, int to) {
        for (int y = info.firstRow + from; y < info.firstRow + to; y++) {
            const int row = topdown ? y : rows - 1 - y;
            if (row >= outh) continue;
            const uint8_t* s = p + size_t(y - info.firstRow) * info.stride;
            uint8_t* o = &out[size_t(row) * size_t(outw)];
            for (int x = 0; x < outw; x++) {
                Rgb c;
                if (info.bits == 24) {
                    const uint8_t* q = s + size_t(x) * 3;
                    c = Rgb{q[2], q[1], q[0]};
                } else {
                    uint32_t v;
                    if (info.bits == 16) {
                        v = uint32_t(s[2 * x]) | uint32_t(s[2 * x + 1]) << 8;
                    } else {
                        const uint8_t* q = s + size_t(x) * 4;
                        v = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
                    }
                    c = Rgb{red.value(v), green.value(v), blue.value(v)};
                }
                o[x] = uint8_t(matcher.nearest(c));
            }
        }
    };
    // Large pictures are matched in bands on all cores, once every cell is built.
    const long pixels = long(outw) * outh;
    const int bands = pixels < (1L << 20) ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const long count = info.rowCount;
    if (bands == 1) {
        rowsOf(0, int(count));
        return 1;
    }
    matcher.buildAll();
    std::vector<std::thread> workers;
    try {
        for (int b = 1; b < bands; b++) workers.emplace_back(rowsOf, int(count * b / bands), int(count * (b + 1) / bands));
    } catch (const std::system_error&) {
        // Fewer threads than asked for: this one does the bands that were not started.
        rowsOf(int(count * (long(workers.size()) + 1) / bands), int(count));
    }
    rowsOf(0, int(count / bands));
    for (std::thread& t : workers) t.join();
    return 1;
}

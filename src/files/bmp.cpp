// BMP codec: the writer's fixed layout (RLE8 or uncompressed 8-bit) and a reader of every
// accepted form (optional file header, 40- or 12-byte header, 1..32 bits, RLE8/RLE4).
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "files/bytes.h"
#include "files/codecs.h"

namespace {

constexpr int kMaxBmpSide = 32767;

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
        if (run >= 3 || x + run >= width) {
            put8(out, run);
            put8(out, row[x]);
            x += run;
            continue;
        }
        // Literal stretch: up to the next run of three equal bytes.
        int n = 0;
        while (x + n < width && n < 255) {
            if (x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
            n++;
        }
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

int nearestShown(const Rgb shown[256], Rgb c) {
    // Palette entries first, so a colour both shown by an entry and a reserved colour goes
    // to the entry.
    long best = -1;
    int besti = 10;
    auto probe = [&](int i) {
        long dr = long(shown[i].r) - c.r, dg = long(shown[i].g) - c.g, db = long(shown[i].b) - c.b;
        long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            besti = i;
        }
        return d == 0;
    };
    for (int i = 10; i < 246; i++)
        if (probe(i)) return i;
    for (int i = 0; i < 10; i++)
        if (probe(i)) return i;
    for (int i = 246; i < 256; i++)
        if (probe(i)) return i;
    return besti;
}

// Output of the decoders: picture bytes clipped to w x h, row 0 at the top.
struct Canvas {
    std::vector<uint8_t>& px;
    int w, h;          // kept size
    int height;        // rows of the bitmap
    bool topdown;
    void set(int x, int y, uint8_t v) {  // y counted in stored order
        int row = topdown ? y : height - 1 - y;
        if (x < w && row < h && row >= 0) px[size_t(row) * size_t(w) + size_t(x)] = v;
    }
};

// RLE8 (nibbles = false) or RLE4 data. Runs may reach into the row's padding (some writers
// encode the padding too); those pixels are dropped. Fails on runs past the padded row and on
// rows past the top.
bool decodeRle(const uint8_t* p, size_t n, int width, int height, bool nibbles, const uint8_t map[256],
               Canvas& cv) {
    const int bits = nibbles ? 4 : 8;
    const int padded = (bits * width + 31) / 32 * 32 / bits;
    size_t i = 0;
    int x = 0, y = 0;
    while (i + 1 < n) {
        int count = p[i], val = p[i + 1];
        i += 2;
        if (count > 0) {
            if (y >= height || x + count > padded) return false;
            for (int k = 0; k < count && x + k < width; k++) {
                int v = nibbles ? ((k & 1) ? (val & 15) : (val >> 4)) : val;
                cv.set(x + k, y, map[v]);
            }
            x += count;
            continue;
        }
        if (val == 0) {  // end of line
            x = 0;
            y++;
        } else if (val == 1) {  // end of bitmap
            return true;
        } else if (val == 2) {  // delta
            if (i + 1 >= n) return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
            if (x > width || y > height || (y == height && x > 0)) return false;
        } else {  // absolute run of val pixels
            size_t bytes = nibbles ? size_t((val + 3) / 4 * 2) : size_t((val + 1) & ~1);
            if (y >= height || x + val > padded || i + bytes > n) return false;
            for (int k = 0; k < val && x + k < width; k++) {
                int v = nibbles ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k];
                cv.set(x + k, y, map[v]);
            }
            x += val;
            i += bytes;
        }
    }
    return true;  // the data ended without an end-of-bitmap mark
}

}  // namespace

const Rgb& staticColour(int byte) {
    static const Rgb black{0, 0, 0};
    if (byte >= 0 && byte < 10) return kStatic[byte];
    if (byte >= 246 && byte < 256) return kStatic[byte - 236];
    return black;
}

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

std::vector<uint8_t> encodeBmp(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               bool uncompressed) {
    std::vector<uint8_t> pix;
    if (uncompressed) {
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

int bmpParse(const uint8_t* data, size_t size, BmpInfo& info) {
    info = BmpInfo();
    ByteReader r{data, size};
    uint32_t fileOffset = 0;
    bool fileHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (fileHeader) {
        if (!r.skip(10) || !r.u32(fileOffset)) return 0;
    }
    size_t headerStart = r.pos;
    uint32_t hsize;
    if (!r.u32(hsize)) return 0;
    uint32_t clrused = 0;
    if (hsize == 40) {
        int32_t w, h;
        int planes, bits;
        uint32_t comp, isize, skip;
        if (!r.s32(w) || !r.s32(h) || !r.u16(planes) || !r.u16(bits) || !r.u32(comp) || !r.u32(isize) ||
            !r.u32(skip) || !r.u32(skip) || !r.u32(clrused) || !r.u32(skip))
            return 0;
        if (comp > 2) return 0;
        info.width = w;
        info.height = h;
        info.bits = bits;
        info.compression = int(comp);
        info.imageSize = isize;
    } else if (hsize == 12) {
        int w, h, planes, bits;
        if (!r.u16(w) || !r.u16(h) || !r.u16(planes) || !r.u16(bits)) return 0;
        info.core = true;
        info.width = w;
        info.height = h;
        info.bits = bits;
    } else {
        return 0;
    }
    int b = info.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return 0;
    if ((info.compression == 1 && b != 8) || (info.compression == 2 && b != 4)) return 0;
    if (info.width < 1 || info.width > kMaxBmpSide || info.height == 0 || info.height < -kMaxBmpSide ||
        info.height > kMaxBmpSide)
        return 0;
    if (info.height < 0 && info.compression != 0) return 0;

    size_t tableEntries = 0;
    if (b <= 8) {
        info.ncolors = clrused ? int(std::min<uint32_t>(clrused, 257)) : 1 << b;
        if (info.ncolors > 256) return 0;
        tableEntries = size_t(info.ncolors);
    } else {
        tableEntries = clrused;  // an optional table of a true-colour bitmap is skipped
    }
    const size_t entry = info.core ? 3 : 4;
    r.pos = headerStart + hsize;
    if (tableEntries > size / entry || !r.has(tableEntries * entry)) return 0;
    for (int i = 0; i < info.ncolors; i++) {
        info.table[i].b = data[r.pos];
        info.table[i].g = data[r.pos + 1];
        info.table[i].r = data[r.pos + 2];
        r.pos += entry;
    }
    if (b > 8) r.pos += tableEntries * entry;
    info.pixelOffset = fileHeader && fileOffset ? fileOffset : r.pos;

    uint64_t stride = (uint64_t(b) * uint64_t(info.width) + 31) / 32 * 4;
    uint64_t rows = uint64_t(info.height < 0 ? -int64_t(info.height) : info.height);
    if (info.compression == 0 || info.imageSize == 0) {
        if (info.compression != 0 && info.pixelOffset <= size)
            info.imageSize = size - info.pixelOffset;  // RLE without a size: the rest of the file
        else if (info.compression == 0)
            info.imageSize = size_t(std::min<uint64_t>(stride * rows, uint64_t(SIZE_MAX)));
    }
    return 1;
}

int bmpPalette(const BmpInfo& info, PalEntry out[256]) {
    for (int i = 0; i < 256; i++) out[i] = PalEntry{0, 0, 0, 0};
    int c = info.ncolors;
    if (c == 256) {
        for (int i = 0; i < 236; i++)
            out[i] = PalEntry{info.table[i + 10].r, info.table[i + 10].g, info.table[i + 10].b, kPalReserved};
        return 236;
    }
    if (c != 0) {
        for (int i = 0; i < c && i < 236; i++) out[i] = PalEntry{info.table[i].r, info.table[i].g, info.table[i].b, 0};
        return 236;
    }
    for (int i = 0; i < 256; i++)
        out[i] = PalEntry{uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * ((i / 64) % 4)),
                          uint8_t(i < 254 ? kPalReserved : 0)};
    return 256;
}

int bmpDecode(const uint8_t* data, size_t size, const BmpInfo& info, const Rgb shown[256], int clipw, int cliph,
              std::vector<uint8_t>& out, int& outw, int& outh) {
    const int rows = info.height < 0 ? -info.height : info.height;
    const bool topdown = info.height < 0;
    outw = std::min(info.width, std::max(clipw, 0));
    outh = std::min(rows, std::max(cliph, 0));
    if (info.pixelOffset > size || info.imageSize > size - info.pixelOffset) return 0;
    const uint8_t* p = data + info.pixelOffset;
    const size_t n = info.imageSize;
    out.assign(size_t(outw) * size_t(outh), 10);
    Canvas cv{out, outw, outh, rows, topdown};

    // A colour-table entry keeps its own picture byte when that byte shows its colour: byte v
    // of a full 256-entry table (as written, system colours included), byte 10 + v (palette
    // entry v) of a shorter one.
    uint8_t map[256];
    for (int v = 0; v < 256; v++) {
        Rgb c = v < info.ncolors ? info.table[v] : Rgb{0, 0, 0};
        int own = info.ncolors == 256 ? v : 10 + v;
        const bool shownByOwn = (info.ncolors == 256 || own < 246) && shown[own] == c;
        map[v] = uint8_t(shownByOwn ? own : nearestShown(shown, c));
    }
    if (info.compression == 1 || info.compression == 2)
        return decodeRle(p, n, info.width, rows, info.compression == 2, map, cv) ? 1 : 0;

    const size_t stride = (size_t(info.bits) * size_t(info.width) + 31) / 32 * 4;
    if (stride * size_t(rows) > n) return 0;
    std::unordered_map<uint32_t, uint8_t> cache;
    for (int y = 0; y < rows; y++) {
        int row = topdown ? y : rows - 1 - y;
        if (row >= outh) continue;
        const uint8_t* s = p + size_t(y) * stride;
        for (int x = 0; x < outw; x++) {
            if (info.bits <= 8) {
                int per = 8 / info.bits;
                int byte = s[x / per];
                int shift = 8 - info.bits * (x % per + 1);
                cv.set(x, y, map[(byte >> shift) & ((1 << info.bits) - 1)]);
                continue;
            }
            Rgb c;
            if (info.bits == 16) {
                int v = s[2 * x] | s[2 * x + 1] << 8;
                int r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                c = Rgb{uint8_t(r5 << 3 | r5 >> 2), uint8_t(g5 << 3 | g5 >> 2), uint8_t(b5 << 3 | b5 >> 2)};
            } else {
                const uint8_t* q = s + size_t(x) * size_t(info.bits / 8);
                c = Rgb{q[2], q[1], q[0]};
            }
            uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            auto it = cache.find(key);
            uint8_t v;
            if (it != cache.end()) {
                v = it->second;
            } else {
                v = uint8_t(nearestShown(shown, c));
                cache.emplace(key, v);
            }
            cv.set(x, y, v);
        }
    }
    return 1;
}

// GIF codec: a GIF87a writer (LZW with a 9973-slot hash table, clear code when the table
// is full) and a reader of GIF87a/89a that draws the file's images on its logical screen.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "files/bytes.h"
#include "files/codecs.h"

namespace {

constexpr int kHashSize = 9973, kHashStep = 2039, kMaxCodes = 4096;

// Packs codes least-significant bit first and cuts the bytes into 255-byte sub-blocks.
struct CodeWriter {
    std::vector<uint8_t>& out;
    std::vector<uint8_t> block;
    uint32_t acc = 0;
    int nacc = 0;
    void put(int code, int bits) {
        acc |= uint32_t(code) << nacc;
        nacc += bits;
        while (nacc >= 8) {
            byte(acc & 0xFF);
            acc >>= 8;
            nacc -= 8;
        }
    }
    void byte(uint32_t b) {
        block.push_back(uint8_t(b));
        if (block.size() == 255) flushBlock();
    }
    void flushBlock() {
        if (block.empty()) return;
        put8(out, int(block.size()));
        putBytes(out, block.data(), block.size());
        block.clear();
    }
    void finish() {
        if (nacc > 0) byte(acc & 0xFF);
        acc = 0;
        nacc = 0;
        flushBlock();
    }
};

void lzwEncode(const uint8_t* bits, int width, int height, int stride, std::vector<uint8_t>& out) {
    const int clear = 256, eoi = 257;
    std::vector<int32_t> htab(kHashSize, -1);
    std::vector<int16_t> codetab(kHashSize, 0);
    CodeWriter w{out, {}};
    int nbits = 9, maxcode = 511, freeEnt = clear + 2;
    bool clearFlag = false;
    auto output = [&](int code) {
        w.put(code, nbits);
        // The width follows the next code to be assigned, as the decoder sees it.
        if (clearFlag) {
            nbits = 9;
            maxcode = 511;
            clearFlag = false;
        } else if (freeEnt > maxcode) {
            nbits++;
            maxcode = nbits == 12 ? kMaxCodes : (1 << nbits) - 1;
        }
    };
    output(clear);
    long total = long(width) * height;
    if (total > 0) {
        auto pixel = [&](long p) { return bits[size_t(height - 1 - p / width) * stride + size_t(p % width)]; };
        int ent = pixel(0);
        for (long p = 1; p < total; p++) {
            int c = pixel(p);
            int32_t fcode = (int32_t(c) << 12) + ent;
            int i = (ent ^ (c << 8)) % kHashSize;
            bool found = false;
            while (htab[i] != -1) {
                if (htab[i] == fcode) {
                    found = true;
                    break;
                }
                i = (i + kHashStep) % kHashSize;
            }
            if (found) {
                ent = codetab[i];
                continue;
            }
            output(ent);
            if (freeEnt < kMaxCodes) {
                codetab[i] = int16_t(freeEnt++);
                htab[i] = fcode;
            } else {
                std::fill(htab.begin(), htab.end(), -1);
                freeEnt = clear + 2;
                clearFlag = true;
                output(clear);
            }
            ent = c;
        }
        output(ent);
    }
    output(eoi);
    w.finish();
}

// Reads codes from the data sub-blocks of one image.
struct CodeReader {
    ByteReader& r;
    int blockLeft = 0;
    bool done = false;       // the sub-blocks ended (zero-length block or end of file)
    bool cut = false;        // the file ended inside them
    uint32_t acc = 0;
    int nacc = 0;
    bool nextByte(int& b) {
        while (blockLeft == 0) {
            int len;
            if (done) return false;
            if (!r.u8(len)) {
                done = cut = true;
                return false;
            }
            if (len == 0) {
                done = true;
                return false;
            }
            blockLeft = len;
        }
        if (!r.u8(b)) {
            done = cut = true;
            return false;
        }
        blockLeft--;
        return true;
    }
    bool get(int bits, int& code) {
        while (nacc < bits) {
            int b;
            if (!nextByte(b)) return false;
            acc |= uint32_t(b) << nacc;
            nacc += 8;
        }
        code = int(acc & ((1u << bits) - 1));
        acc >>= bits;
        nacc -= bits;
        return true;
    }
    // Skips what is left of the image data up to its zero-length block.
    void skipRest() {
        if (done) return;
        if (!r.skip(size_t(blockLeft))) {
            r.pos = r.size;
            done = cut = true;
            return;
        }
        blockLeft = 0;
        for (;;) {
            int len;
            if (!r.u8(len) || !r.skip(size_t(len))) {
                r.pos = r.size;
                cut = true;
                break;
            }
            if (len == 0) break;
        }
        done = true;
    }
};

// Skips sub-blocks up to the zero-length one; false when the file ends first.
bool skipSubBlocks(ByteReader& r) {
    for (;;) {
        int len;
        if (!r.u8(len)) return false;
        if (len == 0) return true;
        if (!r.skip(size_t(len))) {
            r.pos = r.size;
            return false;
        }
    }
}

// One image's pixels on the kept canvas: the image at (left, top), rows in stored order
// (interlaced: the rows of the four passes). Strings that fall wholly outside the canvas are
// passed over without being spelt out, so the work follows the codes and the kept pixels.
struct ImagePlacer {
    GifPicture& pic;
    int left, top, w, h;
    bool interlaced;
    int transparent;           // value that leaves a drawn pixel as it is, or -1
    const uint16_t* lut;       // image value -> colour id, for values below lutSize
    int lutSize;
    uint16_t outside;          // the id of values past the table (black)
    // Rows of the canvas the image reaches, each listed once (stamped with the image's
    // number), and with keepPrevious their part under the image as it was before.
    struct Touched {
        std::vector<uint32_t> stamp;
        uint32_t image = 0;
        std::vector<int> rows;
        std::vector<uint16_t> before;
    }* touched;
    bool keepPrevious;
    long pos = 0, total = 0;
    int pass1 = 0, pass2 = 0, pass3 = 0;  // first stored row of passes 2, 3 and 4

    void start() {
        total = long(w) * h;
        pass1 = (h + 7) / 8;
        pass2 = pass1 + (h + 3) / 8;
        pass3 = pass2 + (h + 1) / 4;
    }
    int rowOf(long r) const {
        if (!interlaced) return int(r);
        if (r < pass1) return int(8 * r);
        if (r < pass2) return int(4 + 8 * (r - pass1));
        if (r < pass3) return int(2 + 4 * (r - pass2));
        return int(1 + 2 * (r - pass3));
    }
    bool keptRow(long r) const { return top + rowOf(r) < pic.kepth; }
    long segmentEnd() const { return std::min<long>(long(left) + w, pic.keptw); }
    // Nothing more can reach the canvas: the image is full, or the rows left are below it.
    bool finished() const {
        if (pos >= total) return true;
        const long r = pos / w;
        return !keptRow(r) && (!interlaced || r >= pass3);
    }
    bool touches(long from, long n) const {
        while (n > 0) {
            pic.steps++;
            const long r = from / w, x = from % w, seg = std::min<long>(n, w - x);
            if (keptRow(r) && left + x < pic.keptw) return true;
            from += seg;
            n -= seg;
        }
        return false;
    }
    // The n first values of a string (spelt out in `s`).
    void put(const uint16_t* s, long n) {
        long at = pos;
        while (n > 0) {
            const long r = at / w, x = at % w, seg = std::min<long>(n, w - x);
            if (keptRow(r)) {
                const long y = top + rowOf(r);
                uint16_t* row = &pic.ids[size_t(y) * size_t(pic.keptw)];
                if (touched->stamp[size_t(y)] != touched->image) {
                    touched->stamp[size_t(y)] = touched->image;
                    touched->rows.push_back(int(y));
                    if (keepPrevious) touched->before.insert(touched->before.end(), row + left, row + segmentEnd());
                }
                for (long k = 0; k < seg && left + x + k < pic.keptw; k++) {
                    uint16_t& id = row[left + x + k];
                    if (s[k] == transparent && id != kNotDrawn) continue;
                    if (id == kNotDrawn) pic.drawn++;
                    id = s[k] < lutSize ? lut[s[k]] : outside;
                    pic.steps++;
                }
            }
            s += seg;
            at += seg;
            n -= seg;
        }
    }
};

struct LzwTable {
    uint16_t prefix[kMaxCodes];
    uint16_t suffix[kMaxCodes];
    uint16_t first[kMaxCodes];
    uint16_t length[kMaxCodes];
    uint16_t spelt[kMaxCodes + 1];
};

enum LzwEnd { kLzwDone, kLzwDamaged, kLzwCut };

// Decodes one image's LZW data onto the canvas. Decoding stops at the end code, when the
// image is full or can reach the canvas no more, or when the sub-blocks end; a table that
// is full without a clear code stays as it is (encoders may defer the clear code).
LzwEnd lzwDecode(ByteReader& r, ImagePlacer& im, LzwTable& t) {
    int cs;
    if (!r.u8(cs)) return kLzwCut;
    CodeReader in{r};
    if (cs < 1 || cs > 11 || im.finished()) {
        in.skipRest();
        return in.cut ? kLzwCut : cs < 1 || cs > 11 ? kLzwDamaged : kLzwDone;
    }
    const int clear = 1 << cs, eoi = clear + 1;
    int width = cs + 1, avail = clear + 2, old = -1;
    auto firstOf = [&](int c) { return c < clear ? c : t.first[c]; };
    auto lengthOf = [&](int c) { return c < clear ? 1 : int(t.length[c]); };
    auto emit = [&](int c) {
        const long n = std::min<long>(lengthOf(c), im.total - im.pos);
        if (im.touches(im.pos, n)) {
            int k = lengthOf(c) - 1;
            while (c >= clear) {
                t.spelt[k--] = t.suffix[c];
                c = t.prefix[c];
            }
            t.spelt[0] = uint16_t(c);
            im.put(t.spelt, n);
        }
        im.pos += n;
    };
    LzwEnd end = kLzwDone;
    int code;
    while (!im.finished()) {
        if (!in.get(width, code)) break;
        im.pic.steps++;
        if (code == clear) {
            width = cs + 1;
            avail = clear + 2;
            old = -1;
            continue;
        }
        if (code == eoi) break;
        if (old < 0) {
            if (code >= clear) {
                end = kLzwDamaged;
                break;
            }
            emit(code);
            old = code;
            continue;
        }
        if (code > avail || (code == avail && avail >= kMaxCodes)) {
            end = kLzwDamaged;
            break;
        }
        if (avail < kMaxCodes) {
            t.prefix[avail] = uint16_t(old);
            t.suffix[avail] = uint16_t(firstOf(code == avail ? old : code));
            t.first[avail] = uint16_t(firstOf(old));
            t.length[avail] = uint16_t(lengthOf(old) + 1);
            avail++;
            if (avail == (1 << width) && width < 12) width++;
        }
        emit(code);
        old = code;
    }
    in.skipRest();
    if (in.cut && !im.finished()) return kLzwCut;
    return end;
}

bool readTable(ByteReader& r, int entries, Rgb* out) {
    if (!r.has(size_t(entries) * 3)) return false;
    for (int i = 0; i < entries; i++) {
        out[i] = Rgb{r.data[r.pos], r.data[r.pos + 1], r.data[r.pos + 2]};
        r.pos += 3;
    }
    return true;
}

std::string cutInside(uint64_t size, const char* what) {
    char buf[96];
    snprintf(buf, sizeof buf, "the file ends after %llu bytes, inside %s", (unsigned long long)size, what);
    return buf;
}

// Bytes between blocks that begin none are skipped; this many in a row end the blocks, so
// that a file padded with a long run of them is not read to its end.
constexpr int kMostJunk = 1 << 16;

int refuse(ReadProblem& why, int code, const std::string& reason) {
    why.code = code;
    why.reason = reason;
    return 0;
}

// Colour ids: the first table's entries at their own positions, then every further colour once.
struct ColourIds {
    GifPicture& pic;
    std::unordered_map<uint32_t, uint16_t> byColour;
    static uint32_t key(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
    void setFirst(const Rgb* table, int n) {
        pic.colours.assign(256, Rgb{0, 0, 0});
        std::copy(table, table + n, pic.colours.begin());
        pic.tableSize = n;
    }
    // -1 when the ids are used up.
    int of(Rgb c) {
        if (byColour.empty())
            for (int i = 255; i >= 0; i--) byColour[key(pic.colours[size_t(i)])] = uint16_t(i);
        auto it = byColour.find(key(c));
        if (it != byColour.end()) return it->second;
        if (pic.colours.size() >= kNotDrawn) return -1;
        pic.colours.push_back(c);
        byColour.emplace(key(c), uint16_t(pic.colours.size() - 1));
        return int(pic.colours.size() - 1);
    }
};
}  // namespace

std::vector<uint8_t> encodeGif(const uint8_t* bits, int width, int height, int stride, const Rgb table[256]) {
    std::vector<uint8_t> out;
    putBytes(out, "GIF87a", 6);
    put16le(out, width);
    put16le(out, height);
    put8(out, 0xF7);
    put8(out, 0);
    put8(out, 0);
    for (int i = 0; i < 256; i++) {
        put8(out, table[i].r);
        put8(out, table[i].g);
        put8(out, table[i].b);
    }
    put8(out, ',');
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    put8(out, 0);
    put8(out, 8);
    lzwEncode(bits, width, height, stride, out);
    put8(out, 0);
    put8(out, ';');
    return out;
}

int gifDecode(const uint8_t* data, size_t size, int clipw, int cliph, GifPicture& pic, ReadProblem& why) {
    ByteReader r{data, size};
    return gifDecode(r, size, clipw, cliph, pic, why);
}

int gifDecode(ByteReader& r, uint64_t size, int clipw, int cliph, GifPicture& pic, ReadProblem& why) {
    pic = GifPicture();
    why = ReadProblem();
    const size_t fsize = size_t(std::min<uint64_t>(size, SIZE_MAX));
    uint8_t sig[6];
    if (!r.bytes(sig, 6) || (memcmp(sig, "GIF87a", 6) != 0 && memcmp(sig, "GIF89a", 6) != 0))
        return refuse(why, 101, "not a GIF picture");
    int sw, sh, packed, bg, aspect;
    if (!r.u16(sw) || !r.u16(sh) || !r.u8(packed) || !r.u8(bg) || !r.u8(aspect))
        return refuse(why, 102, endsEarly(fsize, 13));
    Rgb global[256] = {};
    int nglobal = 0;
    if (packed & 0x80) {
        nglobal = 2 << (packed & 7);
        if (!readTable(r, nglobal, global)) return refuse(why, 115, endsEarly(fsize, r.offset() + 3 * size_t(nglobal)));
    }
    ColourIds ids{pic, {}};
    bool based = false;
    if (nglobal) {
        ids.setFirst(global, nglobal);
        based = true;
    }
    auto table = std::make_unique<LzwTable>();
    std::vector<uint16_t> baseLut(256), localLut(256);
    for (int v = 0; v < 256; v++) baseLut[size_t(v)] = uint16_t(v);
    int transparent = -1, disposal = 0;
    ImagePlacer::Touched touched;
    // The image shown last: its disposal (2 clears its area to not drawn, 3 puts back what was
    // under it, in the rows it reached) comes before the next image is drawn.
    int shownDisposal = 0, shownLeft = 0;
    size_t shownWidth = 0;
    auto dispose = [&] {
        for (size_t i = 0; i < touched.rows.size() && shownDisposal; i++) {
            uint16_t* row = &pic.ids[size_t(touched.rows[i]) * size_t(pic.keptw) + size_t(shownLeft)];
            if (shownDisposal == 2) std::fill(row, row + shownWidth, kNotDrawn);
            if (shownDisposal == 3) std::copy_n(&touched.before[i * shownWidth], shownWidth, row);
        }
        shownDisposal = 0;
    };
    bool any = false;
    int junk = 0;
    while (r.has(1) && junk < kMostJunk) {
        int b = 0;
        r.u8(b);
        if (b == ';') break;
        junk = b == '!' || b == ',' ? 0 : junk + 1;
        if (b == '!') {
            int label;
            if (!r.u8(label)) return refuse(why, 105, cutInside(size, "an extension"));
            // A graphic control block gives the next image's transparent value and disposal.
            if (label == 0xF9 && r.has(6) && r.data[r.pos] >= 4) {
                transparent = (r.data[r.pos + 1] & 1) ? r.data[r.pos + 4] : -1;
                disposal = (r.data[r.pos + 1] >> 2) & 7;
            }
            if (!skipSubBlocks(r) && !any) return refuse(why, 115, cutInside(size, "an extension"));
            continue;
        }
        if (b != ',') continue;
        int left, top, w, h, ip;
        const size_t at = r.offset();
        if (!r.u16(left) || !r.u16(top) || !r.u16(w) || !r.u16(h) || !r.u8(ip))
            return refuse(why, 106, endsEarly(fsize, at + 9));
        Rgb local[256];
        int nlocal = 0;
        if (ip & 0x80) {
            nlocal = 2 << (ip & 7);
            if (!readTable(r, nlocal, local)) return refuse(why, 115, endsEarly(fsize, r.offset() + 3 * size_t(nlocal)));
        }
        if (!any) {
            // The canvas: the logical screen, grown to the first image when that goes past it
            // (some writers leave the screen 0 x 0).
            pic.width = std::max(sw, left + w);
            pic.height = std::max(sh, top + h);
            pic.keptw = std::min(pic.width, clipw);
            pic.kepth = std::min(pic.height, cliph);
            pic.ids.assign(size_t(pic.keptw) * size_t(pic.kepth), kNotDrawn);
            touched.stamp.assign(size_t(pic.kepth), 0);
        }
        any = true;
        // The image's values as colour ids; an image whose colours no longer fit is left out.
        bool fits = true;
        if (!based) {
            ids.setFirst(local, nlocal);
            based = true;
            nlocal = 0;
        }
        const int blackId = ids.of(Rgb{0, 0, 0});
        fits = blackId >= 0;
        for (int v = 0; v < nlocal && fits; v++) {
            const int id = ids.of(local[v]);
            fits = id >= 0;
            localLut[size_t(v)] = uint16_t(id);
        }
        const uint16_t* lut = nlocal ? localLut.data() : baseLut.data();
        ImagePlacer im{pic, left, top, w, h, (ip & 0x40) != 0, transparent, lut, nlocal ? nlocal : 256,
                       uint16_t(std::max(blackId, 0)), &touched, disposal == 3};
        im.start();
        dispose();
        touched.image++;
        touched.rows.clear();
        touched.before.clear();
        const int method = disposal;
        transparent = -1;
        disposal = 0;
        if (!fits || w == 0 || h == 0 || left >= pic.keptw || top >= pic.kepth) im.pos = im.total;
        const LzwEnd end = lzwDecode(r, im, *table);
        if (end == kLzwCut) {
            // What the data held is drawn; the rest of the picture shows value 0.
            pic.cut = cutInside(size, "an image's data");
            break;
        }
        if (end == kLzwDamaged) return refuse(why, 112, "the image data is damaged");
        if (method == 2 || method == 3) {
            shownDisposal = method;
            shownLeft = left;
            shownWidth = size_t(std::max<long>(0, im.segmentEnd() - left));
        }
    }
    if (!any) return refuse(why, 106, "the file holds no image");
    return 1;
}

// GIF codec: a GIF87a writer (LZW with a 9973-slot hash table, clear code when the table
// is full) and a reader of GIF87a/89a that keeps the last image of the file.
#include <algorithm>
#include <cstdlib>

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
    bool done = false;  // the sub-blocks ran out (terminator or end of file)
    uint32_t acc = 0;
    int nacc = 0;
    bool nextByte(int& b) {
        while (blockLeft == 0) {
            int len;
            if (done || !r.u8(len) || len == 0) {
                done = true;
                return false;
            }
            blockLeft = len;
        }
        if (!r.u8(b)) {
            done = true;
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
        r.skip(std::min<size_t>(size_t(blockLeft), r.left()));
        blockLeft = 0;
        for (;;) {
            int len;
            if (!r.u8(len) || len == 0) break;
            if (!r.skip(size_t(len))) {
                r.pos = r.size;
                break;
            }
        }
        done = true;
    }
};

void skipSubBlocks(ByteReader& r) {
    for (;;) {
        int len;
        if (!r.u8(len) || len == 0) return;
        if (!r.skip(size_t(len))) {
            r.pos = r.size;
            return;
        }
    }
}

// Decodes one image's LZW data into image.indices; never fails (bad data ends the image).
void lzwDecode(ByteReader& r, GifImage& image) {
    const long total = long(image.width) * image.height;
    long pos = 0;
    auto emit = [&](int v) {
        if (pos >= total) return;
        long x = pos % image.width, y = pos / image.width;
        if (x < image.keptw && y < image.kepth) image.indices[size_t(y) * image.keptw + size_t(x)] = uint8_t(v);
        pos++;
    };
    int cs;
    if (!r.u8(cs)) return;
    CodeReader in{r, 0, false, 0, 0};
    if (cs < 1 || cs > 11) {
        in.skipRest();
        return;
    }
    static thread_local uint16_t prefix[kMaxCodes];
    static thread_local uint8_t suffix[kMaxCodes];
    static thread_local uint8_t stack[kMaxCodes + 1];
    const int clear = 1 << cs, eoi = clear + 1;
    int width = cs + 1, avail = clear + 2, old = -1, first = 0;
    int code;
    while (in.get(width, code)) {
        if (code == clear) {
            width = cs + 1;
            avail = clear + 2;
            old = -1;
            continue;
        }
        if (code == eoi) break;
        if (old < 0) {
            if (code >= clear) break;
            emit(code);
            old = first = code;
            continue;
        }
        if (code > avail || (code == avail && avail >= kMaxCodes)) break;
        // Expand the code's string (for code == avail: old's string plus its first byte).
        int sp = 0, c = code;
        if (code == avail) {
            stack[sp++] = uint8_t(first);
            c = old;
        }
        while (c >= clear) {
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        stack[sp++] = uint8_t(c);
        first = c;
        while (sp > 0) emit(stack[--sp]);
        if (avail >= kMaxCodes) break;  // the table is full and no clear came: cut here
        prefix[avail] = uint16_t(old);
        suffix[avail] = uint8_t(first);
        avail++;
        if (avail >= (1 << width) && width < 12) width++;
        old = code;
    }
    image.covered = pos;
    in.skipRest();
}

bool readTable(ByteReader& r, int entries, Rgb* out) {
    if (!r.has(size_t(entries) * 3)) return false;
    for (int i = 0; i < entries; i++) {
        out[i] = Rgb{r.data[r.pos], r.data[r.pos + 1], r.data[r.pos + 2]};
        r.pos += 3;
    }
    return true;
}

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

int gifDecode(const uint8_t* data, size_t size, GifImage& image, int& code) {
    ByteReader r{data, size};
    code = 0;
    uint8_t sig[6];
    if (!r.bytes(sig, 6) || (memcmp(sig, "GIF87a", 6) != 0 && memcmp(sig, "GIF89a", 6) != 0)) {
        code = 101;
        return 0;
    }
    int sw, sh, packed, bg, aspect;
    if (!r.u16(sw) || !r.u16(sh) || !r.u8(packed) || !r.u8(bg) || !r.u8(aspect)) {
        code = 102;
        return 0;
    }
    Rgb global[256] = {};
    int nglobal = 0;
    if (packed & 0x80) {
        if ((packed & 7) != 7) {
            code = 103;
            return 0;
        }
        nglobal = 256;
        if (!readTable(r, 256, global)) {
            code = 115;
            return 0;
        }
    }
    bool any = false;
    while (r.left() > 0) {
        int b;
        r.u8(b);
        if (b == ';') break;
        if (b == '!') {
            int label;
            if (!r.u8(label)) {
                code = 105;
                return 0;
            }
            skipSubBlocks(r);
        } else if (b == ',') {
            int left, top, w, h, ip;
            if (!r.u16(left) || !r.u16(top) || !r.u16(w) || !r.u16(h) || !r.u8(ip)) {
                code = 106;
                return 0;
            }
            if (ip & 0x40) {
                code = kGifInterlace;
                return 0;
            }
            GifImage img;
            img.width = w;
            img.height = h;
            if (ip & 0x80) {
                img.ncolours = 2 << (ip & 7);
                if (!readTable(r, img.ncolours, img.colours)) {
                    code = 115;
                    return 0;
                }
            } else {
                img.ncolours = nglobal;
                std::copy(global, global + 256, img.colours);
            }
            img.keptw = std::min(w, kMaxPictureWidth);
            img.kepth = std::min(h, kMaxPictureHeight);
            img.indices.assign(size_t(img.keptw) * size_t(img.kepth), 0);
            lzwDecode(r, img);
            image = std::move(img);
            any = true;
        }
    }
    if (!any) {
        code = 106;  // no image in the file
        return 0;
    }
    return 1;
}

int gifNearest(const GifImage& image, int v, int palcolors) {
    if (v >= 10 && v <= 245) return v;
    const Rgb& c = image.colours[v & 255];
    int best = 765, byte = 10;
    for (int i = 0; i < palcolors && 10 + i < 256; i++) {
        const Rgb& e = image.colours[10 + i];
        int d = std::abs(int(e.r) - c.r) + std::abs(int(e.g) - c.g) + std::abs(int(e.b) - c.b);
        if (d < best) {
            best = d;
            byte = 10 + i;
            if (d < 5) break;
        }
    }
    return byte;
}

// Small builders of BMP and GIF files for the reader tests, and little-endian peeks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "files/codecs.h"

// Reads little-endian numbers out of byte vectors and builds small BMP and GIF files in memory.
// Both builders work alike: chained calls just record choices, and build() turns them into bytes,
// so a test names what differs from a plain file. Nothing is checked on the way, which lets a test
// ask for headers that contradict the data. BmpBuilder makes its pixel data first because the
// headers state its size; GifBuilder writes straight through from signature to end mark. The peeks
// do no bounds check, so the caller makes sure that the bytes at `at` and after it exist.
inline uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
inline uint32_t le16(const std::vector<uint8_t>& f, size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8; }

// A BMP of two rows (top, bottom) or of raw RLE data, in any of the accepted forms.
class BmpBuilder {
public:
    // The height goes into the header as given, but at most two rows are stored: a height of 1
    // takes the top row, and one above 2 promises more rows than follow.
    BmpBuilder(int w, int h, int bits) : w_(w), h_(h), bits_(bits) {}
    BmpBuilder& table(const Rgb* t, int n) {
        table_.assign(t, t + n);
        return *this;
    }
    // Pixel indices of the top and the bottom row (w each); true-colour pixels take t[index].
    BmpBuilder& pixels(const int* top, const int* bottom, const Rgb* t) {
        // Both rows are copied, w_ entries each, but of the colours just the pointer is kept, so
        // the array must live until build() has run. Indices must lie inside it even for palette
        // images, as each uncompressed pixel looks its colour up.
        top_.assign(top, top + w_);
        bottom_.assign(bottom, bottom + w_);
        colours_ = t;
        return *this;
    }
    BmpBuilder& noFileHeader() { fileHeader_ = false; return *this; }
    // Puts n filler bytes between the colour table and the pixels, and makes the file header state
    // the true pixel offset, which is otherwise left 0.
    BmpBuilder& gap(int n) { gap_ = n; return *this; }
    BmpBuilder& topDown() { topDown_ = true; return *this; }
    BmpBuilder& sizeZero() { sizeZero_ = true; return *this; }
    // The 12-byte header has no compression field, so rle(), compression() and masks() add nothing
    // to it, and its table entries take three bytes instead of four.
    BmpBuilder& core() { core_ = true; return *this; }
    BmpBuilder& rle() { rle_ = true; return *this; }
    // Changes the header field alone; the pixel data keeps the form chosen by the other calls.
    BmpBuilder& compression(int c) { compression_ = c; return *this; }
    // An info header of n bytes (16..124): the 40-byte fields, cut or padded with zeros.
    BmpBuilder& headerSize(int n) { headerSize_ = n; return *this; }
    // Colour masks (compression 3): after a 40-byte header, inside a longer one.
    BmpBuilder& masks(uint32_t r, uint32_t g, uint32_t b) {
        // For 16-bit pixels the mere presence of masks switches the packing to 5-6-5; their values
        // are not consulted there, so they should be F800, 07E0 and 001F for header and data to
        // agree.
        masks_ = {r, g, b};
        return *this;
    }
    // The file header's pixel offset, whatever the layout.
    BmpBuilder& offset(uint32_t at) { offset_ = at; return *this; }
    // The bytes become the pixel data as they are, so pixels() need not be called.
    BmpBuilder& rawRle(const std::vector<uint8_t>& data) {
        raw_ = data;
        hasRaw_ = true;
        return *this;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> pix = pixelData();
        // An explicit compression() wins, then masks give 3, then RLE gives 2 for 4 bits and 1 for
        // other depths, else 0. An 8-bit image with rle() gets 1.
        int comp = compression_ >= 0 ? compression_ : !masks_.empty() ? 3 : (rle_ || hasRaw_) && !core_ ? (bits_ == 4 ? 2 : 1) : 0;
        std::vector<uint8_t> info;
        if (core_) {
            put32le(info, 12);
            put16le(info, w_);
            put16le(info, h_);
            put16le(info, 1);
            put16le(info, bits_);
        } else {
            put32le(info, 40);
            put32le(info, uint32_t(w_));
            put32le(info, uint32_t(topDown_ ? -h_ : h_));
            put16le(info, 1);
            put16le(info, bits_);
            put32le(info, uint32_t(comp));
            put32le(info, sizeZero_ ? 0 : uint32_t(pix.size()));
            put32le(info, 0);
            put32le(info, 0);
            // 0 stands for a full table: 256 entries at 8 bits write 0, while 16 entries at 8 bits
            // write 16.
            put32le(info, uint32_t(bits_ <= 8 && table_.size() == size_t(1) << bits_ ? 0 : table_.size()));
            put32le(info, 0);
            // Inside the header the three masks take bytes 40 to 51, so it must have at least 52
            // bytes to hold them.
            if (headerSize_ >= 52)
                for (uint32_t m : masks_) put32le(info, m);
            info.resize(size_t(headerSize_), 0);
            // The length was written as 40 and is corrected here; one byte is enough because the
            // lengths in use stay below 256.
            info[0] = uint8_t(headerSize_);
            // Appended after the resize, which would otherwise cut them off, and before the colour
            // table.
            if (headerSize_ == 40)
                for (uint32_t m : masks_) put32le(info, m);
        }
        for (const Rgb& c : table_) {
            put8(info, c.b);
            put8(info, c.g);
            put8(info, c.r);
            if (!core_) put8(info, 0);
        }
        std::vector<uint8_t> out;
        if (fileHeader_) {
            // 14 is the length of the file header written below (2 + 4 + 4 + 4). With a 40-byte
            // header, 256 colours and no gap the pixels start at 14 + 40 + 1024 = 1078.
            const uint32_t offset = uint32_t(14 + info.size() + size_t(gap_));
            put8(out, 'B');
            put8(out, 'M');
            put32le(out, uint32_t(offset + pix.size()));
            put32le(out, 0);
            // A value from offset() goes in even if it is wrong; offset(0) counts as not set.
            put32le(out, offset_ ? offset_ : gap_ ? offset : 0);
        }
        putBytes(out, info.data(), info.size());
        out.insert(out.end(), size_t(gap_), 0xEE);
        putBytes(out, pix.data(), pix.size());
        return out;
    }

private:
    // Row 0 is the top of the picture, whatever order the rows are stored in.
    int index(int row, int x) const { return row == 0 ? top_[size_t(x)] : bottom_[size_t(x)]; }

    std::vector<uint8_t> pixelData() const {
        if (hasRaw_) return raw_;
        std::vector<uint8_t> pix;
        // Stored row order: bottom-up unless top-down.
        const int order[2] = {topDown_ ? 0 : 1, topDown_ ? 1 : 0};
        if (rle_ && !core_) {
            for (int k = 0; k < 2; k++) {
                int row = order[k];
                // A zero, a count, the indices, then a padding byte when the count is odd. Counts
                // 0 to 2 are escape codes in this format, so w_ must be 3 to 255.
                if (bits_ == 8) {  // absolute mode
                    put8(pix, 0);
                    put8(pix, w_);
                    for (int x = 0; x < w_; x++) put8(pix, index(row, x));
                    if (w_ & 1) put8(pix, 0);
                } else {  // runs of two nibbles
                    for (int x = 0; x < w_; x += 2) {
                        // An odd width ends in a run of one: width 5 gives runs of 2, 2 and 1. The
                        // left pixel sits in the high nibble, so indices 3 and 10 make 0x3A.
                        int n = x + 1 < w_ ? 2 : 1;
                        put8(pix, n);
                        put8(pix, index(row, x) << 4 | (n == 2 ? index(row, x + 1) : 0));
                    }
                }
                // 0 0 ends the first stored row, 0 1 after the second ends the bitmap.
                put8(pix, 0);
                put8(pix, k == 1 ? 1 : 0);
            }
            return pix;
        }
        // Rows are padded to multiples of four bytes: 5 pixels of 24 bits need 15 bytes, and (120
        // + 31) / 32 * 4 gives 16.
        const size_t stride = (size_t(bits_) * size_t(w_) + 31) / 32 * 4;
        for (int k = 0; k < h_ && k < 2; k++) {
            int row = h_ == 1 ? 0 : order[k];
            std::vector<uint8_t> line(stride, 0);
            for (int x = 0; x < w_; x++) {
                int v = index(row, x);
                const Rgb c = colours_ ? colours_[v] : Rgb{0, 0, 0};
                switch (bits_) {
                    // The leftmost pixel takes the highest bit: x = 9 goes to byte 1, shifted by
                    // 6.
                    case 1: line[size_t(x / 8)] |= uint8_t((v & 1) << (7 - x % 8)); break;
                    case 4: line[size_t(x / 2)] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                    case 8: line[size_t(x)] = uint8_t(v); break;
                    case 16: {
                        // Pure red becomes 0x7C00 in 5-5-5 and 0xF800 in 5-6-5; the low byte is
                        // stored first.
                        int u = masks_.empty() ? (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)
                                               : (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);  // 5-6-5
                        line[size_t(2 * x)] = uint8_t(u);
                        line[size_t(2 * x + 1)] = uint8_t(u >> 8);
                        break;
                    }
                    default: {
                        // Serves 24 and 32 bits; at 32 the fourth byte keeps the zero the line was
                        // filled with.
                        size_t at = size_t(x) * size_t(bits_ / 8);
                        line[at] = c.b;
                        line[at + 1] = c.g;
                        line[at + 2] = c.r;
                    }
                }
            }
            putBytes(pix, line.data(), line.size());
        }
        return pix;
    }

    int w_, h_, bits_;
    std::vector<Rgb> table_;
    std::vector<int> top_, bottom_;
    const Rgb* colours_ = nullptr;
    bool fileHeader_ = true, topDown_ = false, sizeZero_ = false, core_ = false, rle_ = false, hasRaw_ = false;
    // -1 means that build() derives the compression; 0 could not say so, being a valid value of
    // the field.
    int gap_ = 0, compression_ = -1, headerSize_ = 40;
    std::vector<uint32_t> masks_;
    uint32_t offset_ = 0;
    std::vector<uint8_t> raw_;
};

// A GIF of one 8 x 4 image (or variants) whose pixel i is pixel(i), LZW-coded with a clear
// code before every literal so the code width stays 9 bits.
class GifBuilder {
public:
    // Static, so a test can work out the expected pixels itself. As 37 is odd, 256 successive
    // values of i give 256 different results: 11, 48, 85 and so on, with pixel(7) = 270 & 255 =
    // 14.
    static int pixel(int i) { return (i * 37 + 11) & 0xFF; }

    GifBuilder& signature(const char* s) { sig_ = s; return *this; }
    // Writes exactly n entries, but the header can only announce a power of two: n = 100 announces
    // 128, leaving the table short.
    GifBuilder& globalTable(int n) { global_ = n; return *this; }
    GifBuilder& noGlobal() { global_ = 0; return *this; }
    GifBuilder& localTable(int n) { local_ = n; return *this; }
    // Works together with localTable(). Entries are written whole, so 10 bytes become 12; the file
    // then ends without image data or end mark.
    GifBuilder& cutLocal(int bytes) { cutLocal_ = bytes; return *this; }
    // Goes between the global table and the first image. Repeated calls add up, whereas rawData()
    // replaces what was set before.
    GifBuilder& raw(const std::vector<int>& bytes) {
        for (int b : bytes) raw_.push_back(uint8_t(b));
        return *this;
    }
    GifBuilder& noImage() { image_ = false; return *this; }
    // Sets the flag alone; the pixels stay in the same order in the data, so a reader has to place
    // the rows.
    GifBuilder& interlaced() { interlaced_ = true; return *this; }
    GifBuilder& secondImage(int w, int h) { w2_ = w, h2_ = h; return *this; }
    GifBuilder& truncateData(int bytes) { truncate_ = bytes; return *this; }
    // Replaces the coded data of the first image and takes effect for a codeSize above 0. The
    // bytes form a single block whose length is one byte, so 255 is the limit.
    GifBuilder& rawData(int codeSize, const std::vector<int>& bytes) {
        rawCodeSize_ = codeSize;
        rawData_.clear();
        for (int b : bytes) rawData_.push_back(uint8_t(b));
        return *this;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        // Exactly six bytes are copied, so a signature must have at least that many characters.
        putBytes(out, sig_.data(), 6);
        put16le(out, 8);
        put16le(out, 4);
        int bitsOfGlobal = 0;
        while (global_ > 0 && (2 << bitsOfGlobal) < global_) bitsOfGlobal++;
        put8(out, global_ > 0 ? 0x80 | 0x70 | bitsOfGlobal : 0x70);
        put8(out, 0);
        put8(out, 0);
        for (int i = 0; i < global_; i++) {
            // Entry 10 is (10, 245, 5). Local tables follow another formula, so a colour shows
            // which table a reader used: entry 1 is (1, 254, 0) here and (3, 1, 254) there.
            put8(out, i);
            put8(out, 255 - i);
            put8(out, i / 2);
        }
        putBytes(out, raw_.data(), raw_.size());
        if (!image_) return out;
        image(out, 8, 4, true);
        if (cutLocal_ >= 0) return out;
        if (w2_ > 0) image(out, w2_, h2_, false);
        put8(out, ';');
        return out;
    }

private:
    void image(std::vector<uint8_t>& out, int w, int h, bool first) const {
        put8(out, ',');
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, w);
        put16le(out, h);
        int bitsOfLocal = 0;
        while (local_ > 0 && (2 << bitsOfLocal) < local_) bitsOfLocal++;
        put8(out, (local_ > 0 && first ? 0x80 | bitsOfLocal : 0) | (interlaced_ ? 0x40 : 0));
        if (local_ > 0 && first) {
            // Unlike the global table, a local one is filled up to the announced size: 5 becomes 8
            // entries.
            int n = 2 << bitsOfLocal;
            for (int i = 0; i < n; i++) {
                if (cutLocal_ >= 0 && 3 * i >= cutLocal_) return;
                put8(out, 3 * i);
                put8(out, i);
                put8(out, 255 - i);
            }
        }
        if (first && rawCodeSize_ > 0) {
            put8(out, rawCodeSize_);
            put8(out, int(rawData_.size()));
            putBytes(out, rawData_.data(), rawData_.size());
            put8(out, 0);
            return;
        }
        std::vector<uint8_t> data;
        uint32_t acc = 0;
        int nacc = 0;
        auto code = [&](int c) {
            // Codes are packed from the lowest bit up. 256 followed by 11 gives the bytes 0x00 and
            // 0x17, with two bits left over for the next code.
            acc |= uint32_t(c) << nacc;
            nacc += 9;
            while (nacc >= 8) {
                data.push_back(uint8_t(acc));
                acc >>= 8;
                nacc -= 8;
            }
        };
        for (int i = 0; i < w * h; i++) {
            code(256);
            code(pixel(i));
        }
        // 257 ends the data. An 8 x 4 image has 65 codes of 9 bits, 585 in all, so the flush below
        // adds a 74th byte for the last bit.
        code(257);
        if (nacc > 0) data.push_back(uint8_t(acc));
        if (first && truncate_ >= 0) data.resize(size_t(truncate_));
        // A minimum code size of 8 makes 256 the clear code and 257 the end code, and starts codes
        // at 9 bits.
        put8(out, 8);
        // A block holds at most 255 bytes because its length is one byte: 542 bytes are split into
        // 255, 255 and 32. Data cut to nothing leaves just the closing zero.
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            put8(out, int(n));
            putBytes(out, data.data() + at, n);
        }
        put8(out, 0);
    }

    std::string sig_ = "GIF87a";
    int global_ = 256, local_ = 0, cutLocal_ = -1;
    std::vector<uint8_t> raw_;
    bool image_ = true, interlaced_ = false;
    // -1 means no cut, since truncating to 0 bytes is a valid request.
    int w2_ = 0, h2_ = 0, truncate_ = -1;
    int rawCodeSize_ = 0;
    std::vector<uint8_t> rawData_;
};

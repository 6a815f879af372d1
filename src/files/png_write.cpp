// Export of an 8-bit indexed picture as PNG, in slices of rows deflated apart (see codecs.h).
// No row filter (indexed pictures gain little from them) and run-length matching at the
// fastest level keep the encode a small part of a render; run-length matching reaches back
// one byte only, so cutting the stream into slices costs next to nothing in size.
#include <zlib.h>

#include <cstring>

#include "files/codecs.h"

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk: its length, type and data, and the CRC of type and data.
void chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n) {
    put32(out, uint32_t(n));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    put32(out, uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
}

void head(int width, int height, const Rgb table[256], const std::vector<PngText>& texts, std::vector<uint8_t>& out) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> d;
    put32(d, uint32_t(width));
    put32(d, uint32_t(height));
    d.insert(d.end(), {8, 3, 0, 0, 0});   // 8 bits, indexed, deflate, no filter, no interlace
    chunk(out, "IHDR", d.data(), d.size());
    d.clear();
    for (int i = 0; i < 256; i++) d.insert(d.end(), {table[i].r, table[i].g, table[i].b});
    chunk(out, "PLTE", d.data(), d.size());
    for (const PngText& t : texts) {
        d.assign(t.key.begin(), t.key.end());   // key, its zero, (iTXt: uncompressed, no language), text
        d.insert(d.end(), {0, 0, 0, 0, 0});
        d.resize(d.size() - (t.international ? 0 : 4));
        d.insert(d.end(), t.text.begin(), t.text.end());
        chunk(out, t.international ? "iTXt" : "tEXt", d.data(), d.size());
    }
}

// The deflated bytes of one slice (its rows, each after its filter byte), ended on a byte
// boundary, or with the stream's end when it is the last.
bool deflateSlice(const uint8_t* data, size_t n, bool last, std::vector<uint8_t>& out) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
    out.resize(deflateBound(&z, uLong(n)) + 16);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(n);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = z.avail_in == 0 && (last ? rc == Z_STREAM_END : rc == Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// The IDAT chunk of slice `index`: the zlib header before the first, the checksum of all the
// picture's bytes after the last.
void sliceChunk(const std::vector<uint8_t>& deflated, bool first, bool last, uint32_t adler, std::vector<uint8_t>& out) {
    std::vector<uint8_t> d;
    d.reserve(deflated.size() + 6);
    if (first) d.insert(d.end(), {0x78, 0x01});   // deflate, 32 KB window, fastest level
    d.insert(d.end(), deflated.begin(), deflated.end());
    if (last) put32(d, adler);
    chunk(out, "IDAT", d.data(), d.size());
}

void tail(std::vector<uint8_t>& out) { chunk(out, "IEND", nullptr, 0); }

}  // namespace

std::vector<uint8_t> encodePng(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               const SliceRunner* runner, const std::vector<PngText>& texts) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || !bits) return out;
    const int slices = (height + kPngSliceRows - 1) / kPngSliceRows;
    struct Slice {
        std::vector<uint8_t> deflated;
        uint32_t adler = 1;
        size_t length = 0;
        bool ok = false;
    };
    std::vector<Slice> parts(static_cast<size_t>(slices));
    auto job = [&](int i) {
        Slice& s = parts[size_t(i)];
        const int first = i * kPngSliceRows;
        const int rows = height - first < kPngSliceRows ? height - first : kPngSliceRows;
        std::vector<uint8_t> data(size_t(rows) * (size_t(width) + 1), 0);
        for (int r = 0; r < rows; r++) {   // file rows top first; the picture's rows are bottom-up
            const uint8_t* row = bits + size_t(height - 1 - (first + r)) * size_t(stride);
            std::memcpy(&data[size_t(r) * (size_t(width) + 1) + 1], row, size_t(width));
        }
        s.length = data.size();
        s.adler = uint32_t(adler32(1, data.data(), uInt(data.size())));
        s.ok = deflateSlice(data.data(), data.size(), i + 1 == slices, s.deflated);
    };
    if (runner && slices > 1)
        (*runner)(slices, job);
    else
        for (int i = 0; i < slices; i++) job(i);

    uLong adler = 1;
    for (const Slice& s : parts) {
        if (!s.ok) return {};
        adler = adler32_combine(adler, s.adler, z_off_t(s.length));
    }
    head(width, height, table, texts, out);
    for (int i = 0; i < slices; i++) sliceChunk(parts[size_t(i)].deflated, i == 0, i + 1 == slices, uint32_t(adler), out);
    tail(out);
    return out;
}

bool PngRowWriter::begin(int width, int height, const Rgb table[256], const std::vector<PngText>& texts,
                         std::vector<uint8_t>& out) {
    if (width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    rows_ = 0;
    adler_ = 1;
    slice_.clear();
    slice_.reserve(size_t(kPngSliceRows) * (size_t(width) + 1));
    head(width, height, table, texts, out);
    return true;
}

bool PngRowWriter::add(const uint8_t* row, std::vector<uint8_t>& out) {
    if (rows_ >= height_) return false;
    slice_.push_back(0);
    slice_.insert(slice_.end(), row, row + width_);
    rows_++;
    const bool last = rows_ == height_;
    if (!last && rows_ % kPngSliceRows) return true;
    adler_ = uint32_t(adler32(adler_, slice_.data(), uInt(slice_.size())));
    std::vector<uint8_t> deflated;
    if (!deflateSlice(slice_.data(), slice_.size(), last, deflated)) return false;
    sliceChunk(deflated, rows_ <= kPngSliceRows, last, adler_, out);
    if (last) tail(out);
    slice_.clear();
    return true;
}

bool PngRowWriter::takeUpSlice(const uint8_t* chunk, size_t size) {
    const size_t sliceBytes = size_t(kPngSliceRows) * (size_t(width_) + 1);
    auto be32 = [&](size_t i) {
        return uint32_t(chunk[i]) << 24 | uint32_t(chunk[i + 1]) << 16 | uint32_t(chunk[i + 2]) << 8 | chunk[i + 3];
    };
    // Whole slices only, never the last (which ends the file): its rows are made again.
    if (rows_ + kPngSliceRows >= height_ || size < 12) return false;
    const size_t n = be32(0);
    const size_t skip = rows_ == 0 ? 2 : 0;   // the zlib header before the first slice
    if (n + 12 != size || n < skip || memcmp(chunk + 4, "IDAT", 4) != 0 ||
        be32(8 + n) != uint32_t(crc32(0, chunk + 4, uInt(n) + 4)))
        return false;
    std::vector<uint8_t> rows(sliceBytes + 64);   // room to see a slice holds no more
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<uint8_t*>(chunk + 8 + skip);
    z.avail_in = uInt(n - skip);
    z.next_out = rows.data();
    z.avail_out = uInt(rows.size());
    const int rc = inflate(&z, Z_SYNC_FLUSH);
    const bool whole = (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0 && z.total_out == sliceBytes;
    inflateEnd(&z);
    if (!whole) return false;
    adler_ = uint32_t(adler32(adler_, rows.data(), uInt(sliceBytes)));
    rows_ += kPngSliceRows;
    return true;
}

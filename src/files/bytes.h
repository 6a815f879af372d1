// Little-endian byte helpers for the file codecs: a bounds-checked reader over a memory
// buffer (or over a window a file is read into as it goes) and an appending writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct ByteReader;
// Gives a reader more of the file it reads: at least `need` bytes from its position, in a new
// window (data, size, pos and base change). False at the end of the file or on a read failure.
struct ByteSource {
    virtual bool fill(ByteReader& r, size_t need) = 0;

protected:
    ~ByteSource() = default;
};

// Reads from [data, data + size); every read reports whether the bytes were there. With a
// source the buffer is a window on a file, data[0] being its byte `base`.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    ByteSource* source = nullptr;
    size_t base = 0;

    size_t left() const { return pos <= size ? size - pos : 0; }
    size_t offset() const { return base + pos; }
    bool has(size_t n) { return n <= left() || (source && source->fill(*this, n)); }
    bool u8(int& v) {
        if (!has(1)) return false;
        v = data[pos++];
        return true;
    }
    bool u16(int& v) {
        if (!has(2)) return false;
        v = data[pos] | data[pos + 1] << 8;
        pos += 2;
        return true;
    }
    bool s16(int& v) {
        if (!u16(v)) return false;
        v = int16_t(uint16_t(v));
        return true;
    }
    bool u32(uint32_t& v) {
        if (!has(4)) return false;
        v = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
            uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool s32(int32_t& v) {
        uint32_t u;
        if (!u32(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool bytes(void* dst, size_t n) {
        if (!has(n)) return false;
        memcpy(dst, data + pos, n);
        pos += n;
        return true;
    }
    bool skip(size_t n) {
        if (!has(n)) return false;
        pos += n;
        return true;
    }
};

inline void put8(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v)); }
inline void put16le(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(unsigned(v) >> 8));
}
inline void put32le(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
inline void putBytes(std::vector<uint8_t>& out, const void* src, size_t n) {
    // An empty source may be null, which memcpy does not allow even for zero bytes.
    if (n == 0) return;
    size_t at = out.size();
    // Growing may move the buffer, so src must not point into out.
    out.resize(at + n);
    memcpy(out.data() + at, src, n);
}
// Overwrites in place without growing out, so at + 4 must not exceed its size.
inline void set32le(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

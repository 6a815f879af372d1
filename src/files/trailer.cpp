/*
 * Packs tagged blocks behind a figure's records and unpacks them again. Writing runs front to
 * back, while reading starts from the footer at the file's end, whose stored length tells where
 * the blocks begin. A caller then picks a block by its tag from the list that was read.
 */
#include "files/trailer.h"

#include <cstring>

#include "files/bytes.h"

namespace {
constexpr char kMagic[6] = {'K', 'V', 'T', 'R', 'L', 'R'};
}

bool readTrailer(const uint8_t* data, size_t size, size_t layoutEnd, std::vector<TrailerBlock>& blocks) {
    blocks.clear();
    // Testing layoutEnd first keeps the unsigned subtraction from wrapping. Past this line footer
    // is at least layoutEnd, which the check of total relies on.
    if (!data || layoutEnd > size || size - layoutEnd < kTrailerFooterSize) return false;
    const size_t footer = size - kTrailerFooterSize;
    ByteReader f{data + footer, kTrailerFooterSize};
    uint32_t total;
    int version;
    f.u32(total);
    f.u16(version);
    if (version != kTrailerVersion || memcmp(data + footer + 6, kMagic, sizeof kMagic) != 0) return false;
    if (total > footer - layoutEnd) return false;

    ByteReader r{data + footer - total, total};
    // Collected apart from blocks, so a bad block midway leaves the caller's list empty.
    std::vector<TrailerBlock> found;
    while (r.left() > 0) {
        TrailerBlock b;
        int v;
        uint32_t length;
        if (!r.bytes(b.tag, 4) || !r.u16(v) || !r.u32(length) || !r.has(length)) return false;
        b.version = uint16_t(v);
        b.payload.assign(r.data + r.pos, r.data + r.pos + length);
        r.pos += length;
        found.push_back(std::move(b));
    }
    blocks = std::move(found);
    return true;
}

void appendTrailer(std::vector<uint8_t>& out, const std::vector<TrailerBlock>& blocks) {
    if (blocks.empty()) return;
    const size_t start = out.size();
    for (const TrailerBlock& b : blocks) {
        putBytes(out, b.tag, 4);
        put16le(out, b.version);
        put32le(out, uint32_t(b.payload.size()));
        putBytes(out, b.payload.data(), b.payload.size());
    }
    // The length is taken before the footer goes in: one block with a 5-byte payload stores 15 and
    // adds 27 bytes.
    put32le(out, uint32_t(out.size() - start));
    put16le(out, kTrailerVersion);
    putBytes(out, kMagic, sizeof kMagic);
}

const TrailerBlock* findBlock(const std::vector<TrailerBlock>& blocks, const char tag[4]) {
    for (const TrailerBlock& b : blocks)
        if (memcmp(b.tag, tag, 4) == 0) return &b;
    return nullptr;
}

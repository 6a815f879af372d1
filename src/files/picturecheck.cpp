// The check a figure file carries of the picture saved with it: the picture file's length and
// a 64-bit FNV-1a hash of its bytes, in the trailer block "PICK". A figure file saved without a
// picture carries length 0, so that an older picture of the same name is not taken for its own.
#include <algorithm>

#include "files/bytes.h"
#include "files/internal.h"

namespace {
constexpr char kTag[4] = {'P', 'I', 'C', 'K'};
constexpr uint16_t kVersion = 1;

constexpr uint64_t kHashStart = 0xcbf29ce484222325ull;

uint64_t hashOn(uint64_t h, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

bool fileHash(const std::string& file, uint64_t& h) {
    FileReader f;
    if (!f.open(file)) return false;
    std::vector<uint8_t> piece(size_t(1) << 20);
    h = kHashStart;
    for (uint64_t at = 0; at < f.size(); at += piece.size()) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), f.size() - at));
        if (!f.read(at, n, piece.data())) return false;
        h = hashOn(h, piece.data(), n);
    }
    return true;
}
}  // namespace

uint64_t contentHash(const uint8_t* data, size_t n) { return hashOn(kHashStart, data, n); }

TrailerBlock pictureCheckBlock(const uint8_t* picture, size_t n) {
    TrailerBlock b;
    memcpy(b.tag, kTag, 4);
    b.version = kVersion;
    const uint64_t values[2] = {n, n ? contentHash(picture, n) : 0};
    for (uint64_t v : values) {
        put32le(b.payload, uint32_t(v));
        put32le(b.payload, uint32_t(v >> 32));
    }
    return b;
}

namespace {

// The picture length and hash a check block holds; false for a damaged block.
bool checkedValues(const TrailerBlock& b, uint64_t& size, uint64_t& hash) {
    ByteReader r{b.payload.data(), b.payload.size()};
    uint32_t v[4];
    for (uint32_t& x : v)
        if (!r.u32(x)) return false;
    size = uint64_t(v[1]) << 32 | v[0];
    hash = uint64_t(v[3]) << 32 | v[2];
    return true;
}

}  // namespace

bool checkedPictureSize(const std::vector<TrailerBlock>& blocks, uint64_t& size) {
    const TrailerBlock* b = findBlock(blocks, kTag);
    uint64_t hash = 0;
    return b && b->version == kVersion && checkedValues(*b, size, hash);
}

bool pictureBelongs(const std::vector<TrailerBlock>& blocks, uint64_t size, const std::string& file) {
    const TrailerBlock* b = findBlock(blocks, kTag);
    // Files without the check load as they always did; a later kind of check is not ours to judge.
    if (!b || b->version != kVersion) return true;
    uint64_t want = 0, wantHash = 0, hash = 0;
    return checkedValues(*b, want, wantHash) && want == size && fileHash(file, hash) && wantHash == hash;
}

// The figure file's deep data (trailer block "DEEP", version 1): for each figure that has a
// full-precision region or an iteration count beyond its record's field, one entry:
//   u16 figure number (0..3), u32 iterations (0: the record's own),
//   u8 1 when a region follows, then u32 length + centre real part (decimal text),
//   u32 length + imaginary part, and six corner offsets as f64 mantissa + i64 exponent of 2
//   (rmin, imax, rtl, itl, rmax, imin minus the centre).
// The block starts with the u16 number of entries. The region belongs to the corners of its
// record, which the file holds beside it.
#include <cstring>

#include "figure/record.h"
#include "files/bytes.h"
#include "files/internal.h"

namespace {
constexpr char kDeepTag[4] = {'D', 'E', 'E', 'P'};
constexpr uint16_t kDeepVersion = 1;
// Longest centre text a file may hold (about 1e-1000000 deep).
constexpr uint32_t kLongestText = 1u << 20;

void put64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; i++) out.push_back(uint8_t(v >> (8 * i)));
}

bool read64(ByteReader& r, uint64_t& v) {
    uint32_t lo, hi;
    if (!r.u32(lo) || !r.u32(hi)) return false;
    v = uint64_t(lo) | uint64_t(hi) << 32;
    return true;
}

void putText(std::vector<uint8_t>& out, const std::string& s) {
    put32le(out, uint32_t(s.size()));
    putBytes(out, s.data(), s.size());
}

bool readText(ByteReader& r, std::string& s) {
    uint32_t n;
    if (!r.u32(n) || n > kLongestText || !r.has(n)) return false;
    s.assign(reinterpret_cast<const char*>(r.data + r.pos), n);
    r.pos += n;
    return deepNumberText(s);
}
}  // namespace

bool deepDataBlock(const FigureRecord* const records[4], TrailerBlock& block) {
    std::vector<uint8_t> out;
    int count = 0;
    put16le(out, 0);
    for (int n = 0; n < 4; n++) {
        const FigureRecord& rec = *records[n];
        if (!rec.deep && rec.longiterations <= kRecordIterationsMax) continue;
        count++;
        put16le(out, n);
        put32le(out, rec.longiterations > kRecordIterationsMax ? uint32_t(rec.longiterations) : 0);
        put8(out, rec.deep ? 1 : 0);
        if (!rec.deep) continue;
        putText(out, rec.deep->re);
        putText(out, rec.deep->im);
        for (const DeepPart& p : rec.deep->off) {
            uint64_t m;
            memcpy(&m, &p.m, 8);
            put64(out, m);
            put64(out, uint64_t(p.e));
        }
    }
    if (count == 0) return false;
    out[0] = uint8_t(count);
    out[1] = uint8_t(count >> 8);
    memcpy(block.tag, kDeepTag, 4);
    block.version = kDeepVersion;
    block.payload = std::move(out);
    return true;
}

int readDeepData(const std::vector<TrailerBlock>& blocks, FigureRecord* const records[4]) {
    const TrailerBlock* b = findBlock(blocks, kDeepTag);
    if (!b) return 1;
    if (b->version != kDeepVersion) return 0;
    ByteReader r{b->payload.data(), b->payload.size()};
    struct Entry {
        int n = 0;
        uint32_t iterations = 0;
        bool region = false;
        DeepRegion deep;
    };
    std::vector<Entry> entries;
    int count;
    if (!r.u16(count) || count > 4) return 0;
    for (int k = 0; k < count; k++) {
        Entry e;
        int has;
        if (!r.u16(e.n) || e.n > 3 || !r.u32(e.iterations) || !r.u8(has) || has > 1) return 0;
        if (e.iterations > 0x7fffffffu || (e.iterations != 0 && e.iterations <= uint32_t(kRecordIterationsMax)))
            return 0;
        for (const Entry& seen : entries)
            if (seen.n == e.n) return 0;
        e.region = has == 1;
        if (e.region) {
            if (!readText(r, e.deep.re) || !readText(r, e.deep.im)) return 0;
            for (DeepPart& p : e.deep.off) {
                uint64_t m, x;
                if (!read64(r, m) || !read64(r, x)) return 0;
                memcpy(&p.m, &m, 8);
                p.e = int64_t(x);
                if (!deepPartValid(p)) return 0;
                if (p.m == 0) p.e = 0;
            }
        }
        entries.push_back(std::move(e));
    }
    if (r.left() != 0) return 0;
    for (Entry& e : entries) {
        FigureRecord& rec = *records[e.n];
        rec.longiterations = int(e.iterations);
        if (!e.region) continue;
        // The region belongs to the corners its record holds.
        const int at[6] = {off::rmin, off::imax, off::rtl, off::itl, off::rmax, off::imin};
        for (int k = 0; k < 6; k++) e.deep.stamp[k] = getD(rec, at[k]);
        rec.deep = keepDeepRegion(e.deep);
    }
    return 1;
}

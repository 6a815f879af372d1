// The figure-file trailer: what is written, what is found from the end, and every damaged
// trailer read as no trailer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/bytes.h"
#include "files/trailer.h"

namespace {

// Builds small figure files in memory, a filler layout with tagged blocks and a footer behind it,
// and checks what readTrailer makes of them. Tests compare the bytes, read them back, or damage
// them first. The offsets used for damage rest on a 10-byte block header (tag, version, length)
// and a 12-byte footer, so a change of format must be carried into them by hand.
TrailerBlock block(const char* tag, uint16_t version, const std::string& payload) {
    TrailerBlock b;
    memcpy(b.tag, tag, 4);
    b.version = version;
    b.payload.assign(payload.begin(), payload.end());
    return b;
}

// A stand-in record layout of n bytes, then the trailer.
std::vector<uint8_t> fileWith(size_t n, const std::vector<TrailerBlock>& blocks) {
    std::vector<uint8_t> f(n, 0x5a);
    appendTrailer(f, blocks);
    return f;
}

// A block is 4 tag bytes, a 16-bit version and a 32-bit length, low byte first, then the payload.
// The footer's 22 counts the blocks alone: 10 + 2 for PICK and 10 + 0 for DEEP.
TEST(Trailer, WritesBlocksThenFooterByteForByte) {
    std::vector<uint8_t> f = fileWith(3, {block("PICK", 2, "ab"), block("DEEP", 1, "")});
    const std::vector<uint8_t> want = {
        0x5a, 0x5a, 0x5a,
        'P', 'I', 'C', 'K', 2, 0, 2, 0, 0, 0, 'a', 'b',
        'D', 'E', 'E', 'P', 1, 0, 0, 0, 0, 0,
        22, 0, 0, 0, 1, 0, 'K', 'V', 'T', 'R', 'L', 'R'};
    EXPECT_EQ(f, want);

    // With no blocks not even a footer is written, so the file keeps its 3 layout bytes.
    std::vector<uint8_t> none = fileWith(3, {});
    EXPECT_EQ(none.size(), 3u);
}

TEST(Trailer, ReadsBackEveryBlockAndFindsByTag) {
    // 70000 is more than 16 bits can hold, so a length cut to two bytes would show here.
    std::string big(70000, 'x');
    std::vector<uint8_t> f = fileWith(100, {block("ZZZZ", 9, "unknown"), block("PICK", 1, big), block("DEEP", 3, "")});
    std::vector<TrailerBlock> got;
    ASSERT_TRUE(readTrailer(f.data(), f.size(), 100, got));
    ASSERT_EQ(got.size(), 3u);
    const TrailerBlock* pick = findBlock(got, "PICK");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->version, 1);
    EXPECT_EQ(std::string(pick->payload.begin(), pick->payload.end()), big);
    const TrailerBlock* deep = findBlock(got, "DEEP");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->version, 3);
    EXPECT_TRUE(deep->payload.empty());
    EXPECT_EQ(findBlock(got, "NONE"), nullptr);

    // A layout end anywhere before the blocks is fine: the blocks are found from the footer.
    EXPECT_TRUE(readTrailer(f.data(), f.size(), 0, got));
    // Still 3 and not 6: a second read into the same vector replaces its contents.
    EXPECT_EQ(got.size(), 3u);
}

TEST(Trailer, DamagedOrAbsentTrailerIsNoTrailer) {
    const std::vector<uint8_t> good = fileWith(20, {block("PICK", 1, "abcd"), block("DEEP", 1, "xy")});
    const size_t footer = good.size() - kTrailerFooterSize;
    struct Case {
        const char* what;
        size_t layoutEnd;
        void (*damage)(std::vector<uint8_t>&, size_t footer);
    };
    const Case cases[] = {
        {"plain file", 20, [](std::vector<uint8_t>& f, size_t) { f.resize(20); }},
        {"shorter than a footer", 0, [](std::vector<uint8_t>& f, size_t) { f.erase(f.begin(), f.end() - 11); }},
        {"magic changed", 20, [](std::vector<uint8_t>& f, size_t) { f.back() = 'X'; }},
        {"other trailer version", 20, [](std::vector<uint8_t>& f, size_t at) { f[at + 4] = 2; }},
        {"blocks reach into the layout", 21, [](std::vector<uint8_t>&, size_t) {}},
        {"blocks longer than the file", 0, [](std::vector<uint8_t>& f, size_t at) { set32le(f, at, 0xfffffff0u); }},
        {"layout end past the file", 1000, [](std::vector<uint8_t>&, size_t) {}},
        {"block length past the footer", 20, [](std::vector<uint8_t>& f, size_t) { set32le(f, 20 + 6, 5); }},
        {"block length huge", 20, [](std::vector<uint8_t>& f, size_t) { set32le(f, 20 + 6, 0xffffffffu); }},
        {"total cuts a block header", 20,
         [](std::vector<uint8_t>& f, size_t at) {
             // Only the second block's first 4 bytes are counted: the first block is layout.
             f.erase(f.begin() + 20 + 14 + 4, f.begin() + long(at));
             // The erase moved the footer down from 46 to 38, so its place is worked out again
             // from the new size; at no longer points to it.
             set32le(f, f.size() - kTrailerFooterSize, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f, footer);
        // A leftover block goes in first, to show that a failed read also empties the output.
        std::vector<TrailerBlock> got = {block("OLD!", 1, "")};
        EXPECT_FALSE(readTrailer(f.data(), f.size(), c.layoutEnd, got)) << c.what;
        EXPECT_TRUE(got.empty()) << c.what;
    }
    std::vector<TrailerBlock> got;
    EXPECT_FALSE(readTrailer(nullptr, 0, 0, got));
}

}  // namespace

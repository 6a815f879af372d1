// The trailer of a figure file: data the record layout has no room for, kept after its last
// byte where a reader of the layout never looks.
//
// Layout: zero or more blocks, then a 12-byte footer at the very end of the file.
//   block:  tag (4 ASCII bytes), block version (u16 LE), payload length (u32 LE), payload
//   footer: byte length of all blocks (u32 LE), trailer version (u16 LE, 1), "KVTRLR"
// A file with no such data has no trailer at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint16_t kTrailerVersion = 1;
constexpr size_t kTrailerFooterSize = 12;
constexpr size_t kTrailerBlockHeaderSize = 10;
// Readers take in at most this much trailer after the longest record layout.
constexpr size_t kLongestTrailer = size_t(1) << 20;

struct TrailerBlock {
    char tag[4];
    uint16_t version;
    std::vector<uint8_t> payload;
};

// Finds the trailer at the end of data[0, size) whose record layout ends at layoutEnd. False,
// with blocks empty, when there is none: the magic or version differs, the blocks would not
// fit between layoutEnd and the footer, or a block's length runs past them. Every block is
// returned in file order, whatever its tag.
bool readTrailer(const uint8_t* data, size_t size, size_t layoutEnd, std::vector<TrailerBlock>& blocks);
// Appends the blocks and the footer to out; nothing at all for no blocks.
void appendTrailer(std::vector<uint8_t>& out, const std::vector<TrailerBlock>& blocks);
// The first block with this tag, or null.
const TrailerBlock* findBlock(const std::vector<TrailerBlock>& blocks, const char tag[4]);

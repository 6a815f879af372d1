// --join's piece reader: the bytes as a piece's note, and as a piece (its PNG header, note and
// rows) read from a file in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/bands.h"
#include "cli/outfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Piece p;
    std::string why;
    parsePieceNote(std::string(reinterpret_cast<const char*>(data), size), p, why);

    static const int fd = memfd_create("piece", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (!readPiece(path, p, why)) return 0;
    PngIn in;
    if (!in.open(path)) return 0;
    std::vector<uint8_t> row(size_t(in.width) * (in.rgb ? 3 : 1));
    for (int y = 0; y < in.height && in.row(row.data()); y++) {
    }
    return 0;
}

// Picture files of the working picture: writing BMP, GIF and PNG with the current palette, and
// the picture as an 8-bit block of palette indices.
#include <cstring>
#include <new>

#include "files/codecs.h"
#include "files/internal.h"
#include "files/picture.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

namespace {

// The colours the working picture is shown with: the current slot's entries at 10..245.
bool currentColours(Rgb shown[256], Rgb* gifTable) {
    // Zeroed first, so entries the call does not fill have defined values when copied below.
    PalEntry entries[kPaletteEntries] = {};
    int n = getPaletteEntries(palslot, 0, kDistinctEntries, entries);
    Rgb rgb[kDistinctEntries];
    for (int i = 0; i < kDistinctEntries; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
    displayColours(rgb, n, shown);
    if (gifTable) {
        // Indices outside 10..245 are written as black in a GIF, whatever displayColours gave for
        // them.
        for (int b = 0; b < 256; b++) gifTable[b] = (b >= 10 && b < 246) ? shown[b] : Rgb{0, 0, 0};
    }
    // With no entries there are no colours to save; each encoder turns this into its own error
    // code.
    return n > 0;
}

// Code of a short write at `done` bytes, by the section it fell in.
int sectionCode(long done, const EncodedPicture& e) {
    // Needs ends in ascending order, each with its code at the same index. A count equal to an end
    // belongs to the next section, since the earlier one was written whole.
    for (size_t i = 0; i < e.ends.size(); i++)
        if (done < e.ends[i]) return e.codes[i];
    return e.codes.back();
}

}  // namespace

// On failure the error code is already set and nothing has been written, so a caller can give up
// at once with its old files intact.
int encodeBmpPicture(int uncompressed, EncodedPicture& e) {
    if (!picbits) {
        setFileError(50);
        return 0;
    }
    Rgb shown[256];
    if (!currentColours(shown, nullptr)) {
        setFileError(52);
        return 0;
    }
    try {
        e.data = encodeBmp(picbits, picwidth, picheight, picwidth, shown, uncompressed != 0);
    } catch (const std::bad_alloc&) {
        setFileError(41, kMarkNoMemory);
        return 0;
    }
    // A write cut inside the 14-byte BMP file header gives 42, and a later cut gives 43.
    e.ends = {14, long(e.data.size())};
    e.codes = {42, 43};
    e.createCode = 40;
    return 1;
}

int encodeGifPicture(EncodedPicture& e) {
    if (!picbits) {
        setFileError(10);
        return 0;
    }
    Rgb shown[256], table[256];
    if (!currentColours(shown, table)) {
        setFileError(13);
        return 0;
    }
    try {
        e.data = encodeGif(picbits, picwidth, picheight, picwidth, table);
    } catch (const std::bad_alloc&) {
        setFileError(20, kMarkNoMemory);
        return 0;
    }
    // Signature and screen descriptor, colour table, image descriptor, code size, the rest.
    e.ends = {13, 13 + 768, 13 + 768 + 10, 13 + 768 + 11, long(e.data.size())};
    // One code per end above, in the same order. The ends begin 13, 781, 791, 792, so a write cut
    // at 785 bytes gives 16 and one cut at 800 gives 19.
    e.codes = {12, 15, 16, 17, 19};
    e.createCode = 12;
    return 1;
}

// Always returns 0, so that callers, saveParameterFile among them, can return its result directly.
// A negative count means the file was never created and no section applies.
int failedPictureWrite(long done, const EncodedPicture& e) {
    setDiskError(done < 0 ? e.createCode : sectionCode(done, e));
    return 0;
}

namespace {

int writeEncoded(const char* path, const EncodedPicture& e) {
    long done = writeFileAtomic(path, e.data.data(), e.data.size());
    return done == long(e.data.size()) ? 1 : failedPictureWrite(done, e);
}

}  // namespace

int writeBmp(const char* path, int uncompressed) {
    EncodedPicture e;
    // The && keeps the disk untouched when encoding fails.
    return encodeBmpPicture(uncompressed, e) && writeEncoded(path, e);
}

int writeGif(const char* path) {
    EncodedPicture e;
    return encodeGifPicture(e) && writeEncoded(path, e);
}

int encodePngPicture(EncodedPicture& e, const SliceRunner* runner, const std::vector<PngText>* texts) {
    if (!picbits) {
        setFileError(50);
        return 0;
    }
    Rgb shown[256];
    if (!currentColours(shown, nullptr)) {
        setFileError(52);
        return 0;
    }
    try {
        e.data = encodePng(picbits, picwidth, picheight, picwidth, shown, runner, texts ? *texts : std::vector<PngText>());
    } catch (const std::bad_alloc&) {
        // Emptied so that running out of memory takes the same exit as an encoder that returns no
        // data, with code 57.
        e.data.clear();
    }
    if (e.data.empty()) {
        setFileError(57);
        return 0;
    }
    // The PNG counts as one section, so a short write gives 43 wherever it stops.
    e.ends = {long(e.data.size())};
    e.codes = {43};
    e.createCode = 40;
    return 1;
}

int writePng(const char* path, const SliceRunner* runner, const std::vector<PngText>* texts) {
    EncodedPicture e;
    return encodePngPicture(e, runner, texts) && writeEncoded(path, e);
}

// The block is a 40-byte header, 256 two-byte table entries and one byte per pixel: 640 by 480
// gives 40 + 512 + 307200 = 307752 bytes. The result is empty when there is no picture.
std::vector<uint8_t> pictureIndices() {
    std::vector<uint8_t> out;
    if (!picbits) return out;
    // Widened before multiplying, so a large picture does not overflow int.
    const size_t n = size_t(picwidth) * size_t(picheight);
    out.reserve(40 + 512 + n);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(40);
    put32(uint32_t(picwidth));
    put32(uint32_t(picheight));
    // Two 16-bit values, low byte first: 1 plane and 8 bits per pixel.
    out.push_back(1);
    out.push_back(0);
    out.push_back(8);
    out.push_back(0);
    put32(0);
    put32(uint32_t(n));
    put32(0);
    put32(0);
    put32(256);
    put32(0);
    // Entry i holds the number i as 16 bits, low byte first, not a colour, so the block carries no
    // palette colours of its own.
    for (int i = 0; i < 256; i++) {
        out.push_back(uint8_t(i));
        out.push_back(0);
    }
    out.insert(out.end(), picbits, picbits + n);
    return out;
}

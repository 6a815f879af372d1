// Picture files of the working picture: writing BMP, GIF and PNG with the current palette,
// and loading BMP and GIF pictures (decoded in full before anything is replaced).
#include <algorithm>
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
    PalEntry entries[kPaletteEntries] = {};
    int n = getPaletteEntries(palslot, 0, kDistinctEntries, entries);
    Rgb rgb[kDistinctEntries];
    for (int i = 0; i < kDistinctEntries; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
    displayColours(rgb, n, shown);
    if (gifTable) {
        for (int b = 0; b < 256; b++) gifTable[b] = (b >= 10 && b < 246) ? shown[b] : Rgb{0, 0, 0};
    }
    return n > 0;
}

// Code of a short write at `done` bytes, by the section it fell in.
int sectionCode(long done, const EncodedPicture& e) {
    for (size_t i = 0; i < e.ends.size(); i++)
        if (done < e.ends[i]) return e.codes[i];
    return e.codes.back();
}

}  // namespace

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
    e.ends = {14, long(e.data.size())};
    e.codes = {42, 43};
    e.createCode = 40;
    return 1;
}

int encodeGifPicture(EncodedPicture& e) {
    if (!picbits) {
        beep();
        setFileError(10);
        return 0;
    }
    Rgb shown[256], table[256];
    if (!currentColours(shown, table)) {
        beep();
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
    e.codes = {12, 15, 16, 17, 19};
    e.createCode = 12;
    return 1;
}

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
    return encodeBmpPicture(uncompressed, e) && writeEncoded(path, e);
}

int writeGif(const char* path) {
    EncodedPicture e;
    return encodeGifPicture(e) && writeEncoded(path, e);
}

int writePng(const char* path) {
    if (!picbits) {
        setFileError(50);
        return 0;
    }
    Rgb shown[256];
    if (!currentColours(shown, nullptr)) {
        setFileError(52);
        return 0;
    }
    EncodedPicture e;
    try {
        e.data = encodePng(picbits, picwidth, picheight, picwidth, shown);
    } catch (const std::bad_alloc&) {
        e.data.clear();
    }
    if (e.data.empty()) {
        setFileError(57);
        return 0;
    }
    e.ends = {long(e.data.size())};
    e.codes = {43};
    e.createCode = 40;
    return writeEncoded(path, e);
}

int preparePicture(const std::string& name, bool gif, PreparedPicture& pic) {
    std::vector<uint8_t> file;
    pic.gif = gif;
    try {
        if (!readWholeFile(name, file)) {
            setDiskErrorName(name);
            return 0;
        }
        pic.fileSize = file.size();
        pic.fileHash = contentHash(file.data(), file.size());
        if (gif) {
            GifImage image;
            int code = 0;
            if (!gifDecode(file.data(), file.size(), image, code)) {
                setFileError(code == kGifInterlace ? kErrInterlace : code);
                return 0;
            }
            pictureSize(image.width, pic.width, pic.height);
            uint8_t map[256];
            for (int v = 0; v < 256; v++) map[v] = uint8_t(gifNearest(image, v, palcolors));
            pic.bits.assign(size_t(pic.width) * size_t(pic.height), map[0]);
            const int w = std::min(image.keptw, pic.width), h = std::min(image.kepth, pic.height);
            for (int y = 0; y < h; y++) {
                uint8_t* row = &pic.bits[size_t(pic.height - 1 - y) * pic.width];
                for (int x = 0; x < w; x++) {
                    long p = long(y) * image.width + x;
                    if (p < image.covered) row[x] = map[image.indices[size_t(y) * image.keptw + size_t(x)]];
                }
            }
            pic.count = palcolors;
            for (int i = 0; i < kPaletteEntries; i++) {
                const Rgb& c = i + 10 < 256 ? image.colours[i + 10] : Rgb{0, 0, 0};
                pic.entries[i] = PalEntry{c.r, c.g, c.b, kPalReserved};
            }
            return 1;
        }
        BmpInfo info;
        if (!bmpParse(file.data(), file.size(), info)) {
            setFileError(34);
            return 0;
        }
        pic.count = bmpPalette(info, pic.entries);
        Rgb rgb[kDistinctEntries], shown[256];
        for (int i = 0; i < kDistinctEntries; i++) rgb[i] = Rgb{pic.entries[i].r, pic.entries[i].g, pic.entries[i].b};
        displayColours(rgb, kDistinctEntries, shown);
        pictureSize(info.width, pic.width, pic.height);
        std::vector<uint8_t> img;
        int iw = 0, ih = 0;
        if (!bmpDecode(file.data(), file.size(), info, shown, pic.width, pic.height, img, iw, ih)) {
            setFileError(34);
            return 0;
        }
        pic.bits.assign(size_t(pic.width) * size_t(pic.height), kClearByte);
        for (int y = 0; y < ih; y++)
            memcpy(&pic.bits[size_t(pic.height - 1 - y) * pic.width], &img[size_t(y) * iw], size_t(iw));
        return 1;
    } catch (const std::bad_alloc&) {
        setFileError(gif ? 111 : 34, kMarkNoMemory);
        return 0;
    }
}

int placePicture(const PreparedPicture& pic) {
    if (!setPictureSize(pic.width) || !picbits || picwidth != pic.width || picheight != pic.height) {
        setFileError(pic.gif ? 111 : 34, kMarkNoMemory);
        return 0;
    }
    if (pic.gif) {
        uint8_t rgb[3 * kPaletteEntries];
        for (int i = 0; i < kPaletteEntries; i++) {
            rgb[3 * i] = pic.entries[i].r;
            rgb[3 * i + 1] = pic.entries[i].g;
            rgb[3 * i + 2] = pic.entries[i].b;
        }
        installPalette(rgb, pic.count);
    } else {
        deleteSlot(kLoadedSlot);
        createSlot(kLoadedSlot, pic.entries, kDistinctEntries);
        memcpy(palstore[kLoadedSlot], pic.entries, sizeof palstore[kLoadedSlot]);
        palslot = kLoadedSlot;
        realisePalette(kLoadedSlot);
    }
    memcpy(picbits, pic.bits.data(), pic.bits.size());
    viewUpdate(0, 0, picwidth, picheight);
    return 1;
}

int loadPictureFile(const char* path, int gif) {
    PreparedPicture pic;
    std::string name = existingWithExtension(path, gif ? ".gif" : ".bmp");
    return preparePicture(name, gif != 0, pic) && placePicture(pic);
}

int readGif(const char* path) {
    PreparedPicture pic;
    return preparePicture(path, true, pic) && placePicture(pic);
}

int loadPaletteFromPicture(const char* path) {
    std::string name = existingWithExtension(path, ".bmp");
    std::vector<uint8_t> file;
    try {
        if (!readWholeFile(name, file)) {
            setDiskErrorName(name);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        setFileError(35, kMarkNoMemory);
        return 0;
    }
    BmpInfo info;
    if (!bmpParse(file.data(), file.size(), info)) {
        setFileError(35);
        return 0;
    }
    PalEntry entries[kPaletteEntries];
    bmpPalette(info, entries);
    deleteSlot(kLoadedSlot);
    createSlot(kLoadedSlot, entries, kDistinctEntries);
    memcpy(palstore[kLoadedSlot], entries, sizeof palstore[kLoadedSlot]);
    palslot = kLoadedSlot;
    realisePalette(kLoadedSlot);
    return 1;
}

std::vector<uint8_t> pictureIndices() {
    std::vector<uint8_t> out;
    if (!picbits) return out;
    const size_t n = size_t(picwidth) * size_t(picheight);
    out.reserve(40 + 512 + n);
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
    };
    put32(40);
    put32(uint32_t(picwidth));
    put32(uint32_t(picheight));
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
    for (int i = 0; i < 256; i++) {
        out.push_back(uint8_t(i));
        out.push_back(0);
    }
    out.insert(out.end(), picbits, picbits + n);
    return out;
}

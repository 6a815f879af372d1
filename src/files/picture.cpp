// Picture files of the working picture: writing BMP, GIF and PNG with the current palette,
// and loading BMP, GIF and PNG pictures (decoded in full before anything is replaced).
#include <unistd.h>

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

int encodePngPicture(EncodedPicture& e, const SliceRunner* runner) {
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
        e.data = encodePng(picbits, picwidth, picheight, picwidth, shown, runner);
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
    return 1;
}

int writePng(const char* path, const SliceRunner* runner) {
    EncodedPicture e;
    return encodePngPicture(e, runner) && writeEncoded(path, e);
}

namespace {

void refuse(const std::string& name, int code, const ReadProblem& why) {
    setFileError(code, kMarkNotLoadable);
    setFileReason(name, why.reason);
}

// Picture bytes of a kept image (top row first) into the picture's rows, bottom-up; the rest
// of the picture takes `rest`.
template <class ByteAt>
void placeRows(PreparedPicture& pic, int w, int h, uint8_t rest, const ByteAt& byteAt) {
    pic.bits.assign(size_t(pic.width) * size_t(pic.height), rest);
    w = std::min(w, pic.width);
    h = std::min(h, pic.height);
    for (int y = 0; y < h; y++) {
        uint8_t* row = &pic.bits[size_t(pic.height - 1 - y) * size_t(pic.width)];
        for (int x = 0; x < w; x++) row[x] = byteAt(x, y);
    }
}

void shownColours(const PalEntry* entries, Rgb shown[256]) {
    Rgb rgb[kDistinctEntries];
    for (int i = 0; i < kDistinctEntries; i++) rgb[i] = Rgb{entries[i].r, entries[i].g, entries[i].b};
    displayColours(rgb, kDistinctEntries, shown);
}

// A colour table with the entries its pixels show: the palette by the table rule, with the
// colours that have no entry of their own placed where they can be.
void fitTable(const Rgb table[256], int n, const std::vector<bool>& used, PalEntry entries[256]) {
    ColourFit fit;
    fit.layout = n == 256 ? kHomeShifted : kHomeDirect;
    fit.tableSize = n;
    std::vector<Rgb> colours(256, Rgb{0, 0, 0});
    std::copy(table, table + n, colours.begin());
    fitColours(fit, colours, used, entries);
}

int prepareBmp(const std::string& name, const std::vector<uint8_t>& file, PreparedPicture& pic) {
    BmpInfo info;
    ReadProblem why;
    if (!bmpParse(file.data(), file.size(), info, &why)) {
        refuse(name, 34, why);
        return 0;
    }
    pic.count = bmpPalette(info, pic.entries);
    pictureSize(info.width, pic.width, pic.height);
    if (info.bits <= 8) {
        std::vector<bool> used;
        if (!bmpUsedEntries(file.data(), file.size(), info, pic.width, pic.height, used, &why)) {
            refuse(name, 34, why);
            return 0;
        }
        fitTable(info.table, info.ncolors, used, pic.entries);
    }
    Rgb shown[256];
    shownColours(pic.entries, shown);
    std::vector<uint8_t> img;
    int iw = 0, ih = 0;
    if (!bmpDecode(file.data(), file.size(), info, shown, pic.width, pic.height, img, iw, ih, &why)) {
        refuse(name, 34, why);
        return 0;
    }
    placeRows(pic, iw, ih, kClearByte, [&](int x, int y) { return img[size_t(y) * size_t(iw) + size_t(x)]; });
    return 1;
}

// The images' colours become the palette as the GIF rule has it (entry i the colour of value
// 10 + i); the colours the picture shows besides are placed where they can be.
int prepareGif(const std::string& name, const std::vector<uint8_t>& file, PreparedPicture& pic) {
    GifPicture gif;
    ReadProblem why;
    if (!gifDecode(file.data(), file.size(), pictureSize, gif, why)) {
        setFileError(why.code, kMarkNotLoadable);
        setFileReason(name, why.reason);
        return 0;
    }
    pictureSize(gif.width, pic.width, pic.height);
    std::vector<bool> used(gif.colours.size(), false);
    bool blank = gif.keptw < pic.width || gif.kepth < pic.height;
    for (uint16_t id : gif.ids) {
        if (id == kNotDrawn) blank = true;
        else used[id] = true;
    }
    used[0] = used[0] || blank;  // what no image drew shows value 0
    for (int i = 0; i < kPaletteEntries; i++) {
        const Rgb c = i + 10 < 256 ? gif.colours[size_t(i + 10)] : Rgb{0, 0, 0};
        pic.entries[i] = PalEntry{c.r, c.g, c.b, kPalReserved};
    }
    pic.count = kDistinctEntries;
    ColourFit fit;
    fit.layout = kHomeShifted;
    fit.tableSize = gif.tableSize;
    fit.staticBytes = false;
    fit.sumRule = true;
    fit.palcolors = std::min(palcolors, kDistinctEntries);
    const std::vector<uint8_t> byteOf = fitColours(fit, gif.colours, used, pic.entries);
    placeRows(pic, gif.keptw, gif.kepth, byteOf[0], [&](int x, int y) {
        const uint16_t id = gif.ids[size_t(y) * size_t(gif.keptw) + size_t(x)];
        return byteOf[id == kNotDrawn ? 0 : id];
    });
    return 1;
}

// A PNG loads as a BMP of the same colours would: a table by the table rule, true colour
// with the colour cube.
int preparePng(const std::string& name, const std::vector<uint8_t>& file, PreparedPicture& pic) {
    BmpInfo cube;
    pic.count = bmpPalette(cube, pic.entries);
    Rgb shown[256];
    shownColours(pic.entries, shown);
    ColourMatcher cubeMatcher(shown);
    PngPicture png;
    ReadProblem why;
    if (!pngDecode(file.data(), file.size(), pictureSize, cubeMatcher, png, why)) {
        refuse(name, 34, why);
        return 0;
    }
    pictureSize(png.width, pic.width, pic.height);
    uint8_t map[256];
    for (int v = 0; v < 256; v++) map[v] = uint8_t(v);
    if (png.tableSize) {
        BmpInfo table;
        table.ncolors = png.tableSize;
        std::copy(png.table, png.table + 256, table.table);
        pic.count = bmpPalette(table, pic.entries);
        std::vector<bool> used(256, false);
        for (uint8_t v : png.pixels) used[v] = true;
        if (png.keptw < pic.width || png.kepth < pic.height) used[png.tableSize == 256 ? 10 : 0] = true;
        fitTable(png.table, png.tableSize, used, pic.entries);
        shownColours(pic.entries, shown);
        ColourMatcher matcher(shown);
        tableBytes(png.table, png.tableSize, shown, matcher, map);
    }
    placeRows(pic, png.keptw, png.kepth, kClearByte,
              [&](int x, int y) { return map[png.pixels[size_t(y) * size_t(png.keptw) + size_t(x)]]; });
    return 1;
}

enum PictureKind { kBmpPicture, kGifPicture, kPngPicture };

// A picture is read by what it holds; a file that starts like none of them by its name.
PictureKind kindOf(const std::vector<uint8_t>& f, bool gif) {
    if (f.size() >= 4 && memcmp(f.data(), "GIF8", 4) == 0) return kGifPicture;
    if (isPng(f.data(), f.size())) return kPngPicture;
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M') return kBmpPicture;
    return gif ? kGifPicture : kBmpPicture;
}

}  // namespace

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
        const PictureKind kind = kindOf(file, gif);
        pic.gif = kind == kGifPicture;
        if (kind == kGifPicture) return prepareGif(name, file, pic);
        if (kind == kPngPicture) return preparePng(name, file, pic);
        return prepareBmp(name, file, pic);
    } catch (const std::bad_alloc&) {
        setFileError(pic.gif ? 111 : 34, kMarkNoMemory);
        return 0;
    }
}

int placePicture(const PreparedPicture& pic) {
    if (!setPictureSize(pic.width) || !picbits || picwidth != pic.width || picheight != pic.height) {
        setFileError(pic.gif ? 111 : 34, kMarkNoMemory);
        return 0;
    }
    deleteSlot(kLoadedSlot);
    createSlot(kLoadedSlot, pic.entries, kDistinctEntries);
    memcpy(palstore[kLoadedSlot], pic.entries, sizeof palstore[kLoadedSlot]);
    palslot = kLoadedSlot;
    realisePalette(kLoadedSlot);
    memcpy(picbits, pic.bits.data(), pic.bits.size());
    repaintPicture();
    return 1;
}

int loadPictureFile(const char* path, int gif) {
    PreparedPicture pic;
    std::string name = existingWithExtension(path, gif ? ".gif" : ".bmp");
    if (access(name.c_str(), F_OK) != 0) {
        // Without a picture of the kind asked for, a PNG of the same name.
        const std::string png = existingWithExtension(path, ".png");
        if (access(png.c_str(), F_OK) == 0) name = png;
    }
    return preparePicture(name, gif != 0, pic) && placePicture(pic);
}

int loadPictureNamed(const char* path) {
    PreparedPicture pic;
    return preparePicture(path, false, pic) && placePicture(pic);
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
    ReadProblem why;
    if (!bmpParse(file.data(), file.size(), info, &why)) {
        refuse(name, 35, why);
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

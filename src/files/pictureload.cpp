// Loading BMP, GIF and PNG pictures: each file's header is checked against the file's size
// first, only the bytes the kept picture needs are read, and the picture is decoded in full
// before anything is replaced.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "files/bytes.h"
#include "files/codecs.h"
#include "files/internal.h"
#include "files/picture.h"
#include "palette/palette.h"
#include "surfaces/surfaces.h"

namespace {

int refuse(const std::string& name, int code, const ReadProblem& why) {
    setFileError(code, kMarkNotLoadable);
    setFileReason(name, why.reason);
    return 0;
}

int readFailed(int code) {
    setDiskError(code);
    return 0;
}

void addNote(PreparedPicture& pic, const std::string& name, const std::string& text) {
    pic.note += (pic.note.empty() ? name + ": " : "; ") + text;
}

// The picture size for a w x h image, and the note when it is clipped.
void sizeFor(PreparedPicture& pic, const std::string& name, int w, int h) {
    pictureSizeHolding(w, h, pic.width, pic.height);
    if (w <= pic.width && h <= pic.height) return;
    addNote(pic, name,
            std::to_string(w) + " x " + std::to_string(h) + " pixels, clipped to " + std::to_string(pic.width) +
                " x " + std::to_string(pic.height));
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

// The pixel data the kept picture needs, with `info` turned to it: the RLE stream, or the kept
// rows each cut to the kept width.
bool readBmpPixels(FileReader& f, BmpInfo& info, int keptw, std::vector<uint8_t>& pix) {
    const uint64_t from = info.pixelOffset;
    info.pixelOffset = 0;
    if (info.compression == 1 || info.compression == 2) {
        pix.resize(info.imageSize);
        return f.read(from, pix.size(), pix.data());
    }
    const size_t rowBytes = std::min(info.stride, (size_t(info.bits) * size_t(keptw) + 7) / 8);
    pix.resize(rowBytes * size_t(info.rowCount));
    if (rowBytes == info.stride) return f.read(from, pix.size(), pix.data());
    for (int k = 0; k < info.rowCount; k++)
        if (!f.read(from + uint64_t(k) * info.stride, rowBytes, &pix[size_t(k) * rowBytes])) return false;
    info.stride = rowBytes;
    return true;
}

int prepareBmp(const std::string& name, FileReader& f, const std::vector<uint8_t>& head, PreparedPicture& pic) {
    BmpInfo info;
    ReadProblem why;
    if (!bmpParse(head.data(), head.size(), info, &why, f.size())) return refuse(name, 34, why);
    pic.count = bmpPalette(info, pic.entries);
    sizeFor(pic, name, info.width, std::abs(info.height));
    if (!bmpKeptRows(info, pic.height, f.size(), &why)) return refuse(name, 34, why);
    std::vector<uint8_t> pix;
    if (!readBmpPixels(f, info, std::min(info.width, pic.width), pix)) return readFailed(34);
    if (info.bits <= 8) {
        std::vector<bool> used;
        if (!bmpUsedEntries(pix.data(), pix.size(), info, pic.width, pic.height, used, &why))
            return refuse(name, 34, why);
        fitTable(info.table, info.ncolors, used, pic.entries);
    }
    Rgb shown[256];
    shownColours(pic.entries, shown);
    std::vector<uint8_t> img;
    int iw = 0, ih = 0;
    if (!bmpDecode(pix.data(), pix.size(), info, shown, pic.width, pic.height, img, iw, ih, &why))
        return refuse(name, 34, why);
    placeRows(pic, iw, ih, kClearByte, [&](int x, int y) { return img[size_t(y) * size_t(iw) + size_t(x)]; });
    return 1;
}

// The images' colours become the palette as the GIF rule has it (entry i the colour of value
// 10 + i); the colours the picture shows besides are placed where they can be.
int prepareGif(const std::string& name, FileReader& f, PreparedPicture& pic) {
    FileStream stream(f);
    ByteReader r = stream.reader();
    GifPicture gif;
    ReadProblem why;
    const int ok = gifDecode(r, f.size(), kMaxPictureWidth, kMaxPictureHeight, gif, why);
    if (f.failed()) return readFailed(ok ? 115 : why.code);
    if (!ok) {
        refuse(name, why.code, why);
        return 0;
    }
    sizeFor(pic, name, gif.width, gif.height);
    if (!gif.cut.empty()) addNote(pic, name, gif.cut + ": the rest of the picture is in the colour nearest image colour 0");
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

// A PNG with a table loads as a BMP of the same table would; a true-colour one gets a table of
// its own colours (chosen for it when they are more than the palette holds).
int preparePng(const std::string& name, FileReader& f, PreparedPicture& pic) {
    FileStream stream(f);
    ByteReader r = stream.reader();
    PngPicture png;
    ReadProblem why;
    const int ok = pngDecode(r, f.size(), kMaxPictureWidth, kMaxPictureHeight, png, why);
    if (f.failed()) return readFailed(34);
    if (!ok) return refuse(name, 34, why);
    sizeFor(pic, name, png.width, png.height);
    if (!png.tableSize &&
        !paletteForColours(png.pixels, png.keptw, png.kepth, kDistinctEntries, png.table, png.tableSize)) {
        setFileError(34, kMarkNoMemory);
        return 0;
    }
    BmpInfo table;
    table.ncolors = png.tableSize;
    std::copy(png.table, png.table + 256, table.table);
    pic.count = bmpPalette(table, pic.entries);
    std::vector<bool> used(256, false);
    for (uint8_t v : png.pixels) used[v] = true;
    if (png.keptw < pic.width || png.kepth < pic.height) used[png.tableSize == 256 ? 10 : 0] = true;
    fitTable(png.table, png.tableSize, used, pic.entries);
    Rgb shown[256];
    shownColours(pic.entries, shown);
    ColourMatcher matcher(shown);
    uint8_t map[256];
    tableBytes(png.table, png.tableSize, shown, matcher, map);
    placeRows(pic, png.keptw, png.kepth, kClearByte,
              [&](int x, int y) { return map[png.pixels[size_t(y) * size_t(png.keptw) + size_t(x)]]; });
    return 1;
}

PictureKind kindOf(const std::vector<uint8_t>& head, PictureKind named) {
    if (head.size() >= 4 && memcmp(head.data(), "GIF8", 4) == 0) return kGifPicture;
    if (isPng(head.data(), head.size())) return kPngPicture;
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return kBmpPicture;
    return named;
}

int loadPicture(const std::string& name, PictureKind named) {
    filestate.loadNote.clear();
    PreparedPicture pic;
    return preparePicture(name, named, pic) && placePicture(pic);
}

}  // namespace

PictureKind kindOfName(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos || name.find('/', dot) != std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = char(tolower(static_cast<unsigned char>(c)));
    return ext == ".gif" ? kGifPicture : ext == ".png" ? kPngPicture : kBmpPicture;
}

int preparePicture(const std::string& name, PictureKind named, PreparedPicture& pic) {
    pic.gif = named == kGifPicture;
    const int failCode = pic.gif ? 111 : 34;
    try {
        FileReader f;
        if (!f.open(name)) {
            setDiskErrorName(name);
            return 0;
        }
        pic.fileSize = f.size();
        std::vector<uint8_t> head;
        if (!f.head(kBmpHeadBytes, head)) return readFailed(pic.gif ? 101 : 34);
        const PictureKind kind = kindOf(head, named);
        pic.gif = kind == kGifPicture;
        if (kind == kGifPicture) return prepareGif(name, f, pic);
        if (kind == kPngPicture) return preparePng(name, f, pic);
        return prepareBmp(name, f, head, pic);
    } catch (const std::bad_alloc&) {
        setFileError(failCode, kMarkNoMemory);
        return 0;
    }
}

int placePicture(const PreparedPicture& pic) {
    if (!setPictureSize(pic.width, pic.height) || !picbits || picwidth != pic.width || picheight != pic.height) {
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
    filestate.loadNote = pic.note;
    return 1;
}

const std::string& pictureLoadNote() { return filestate.loadNote; }

int loadPictureFile(const char* path, int gif) {
    std::string name = existingWithExtension(path, gif ? ".gif" : ".bmp");
    if (access(name.c_str(), F_OK) != 0) {
        // Without a picture of the kind asked for, a PNG of the same name.
        const std::string png = existingWithExtension(path, ".png");
        if (access(png.c_str(), F_OK) == 0) name = png;
    }
    return loadPicture(name, kindOfName(name));
}

int loadPictureNamed(const char* path) { return loadPicture(path, kindOfName(path)); }

int readGif(const char* path) { return loadPicture(path, kGifPicture); }

int loadPaletteFromPicture(const char* path) {
    const std::string name = existingWithExtension(path, ".bmp");
    FileReader f;
    std::vector<uint8_t> head;
    if (!f.open(name)) {
        setDiskErrorName(name);
        return 0;
    }
    // The headers and the colour table are all it needs.
    if (!f.head(kBmpHeadBytes, head)) return readFailed(35);
    BmpInfo info;
    ReadProblem why;
    if (!bmpParse(head.data(), head.size(), info, &why, f.size())) return refuse(name, 35, why);
    PalEntry entries[kPaletteEntries];
    bmpPalette(info, entries);
    deleteSlot(kLoadedSlot);
    createSlot(kLoadedSlot, entries, kDistinctEntries);
    memcpy(palstore[kLoadedSlot], entries, sizeof palstore[kLoadedSlot]);
    palslot = kLoadedSlot;
    realisePalette(kLoadedSlot);
    return 1;
}

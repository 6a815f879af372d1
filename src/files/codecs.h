// Picture codecs on memory buffers: BMP (write RLE8 or uncompressed, read every accepted
// form), GIF (write GIF87a, read GIF87a/89a) and PNG export. No file access and no globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct Rgb {
    uint8_t r, g, b;
};
inline bool operator==(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Largest picture the program holds; readers never decode beyond it.
constexpr int kMaxPictureWidth = 6400, kMaxPictureHeight = 4800;

// The 20 reserved display colours shown by picture bytes 0..9 and 246..255.
const Rgb& staticColour(int byte);
// The 256 colours picture bytes show: the reserved colours at 0..9 and 246..255 and palette
// entries 0..235 at 10..245 (entries beyond n are black).
void displayColours(const Rgb* entries, int n, Rgb out[256]);

// ---- BMP -------------------------------------------------------------------------------
// Encodes an 8-bit picture as a BMP file: file header, 40-byte info header, the 256-entry
// colour table and the pixels (RLE8, or rows padded to 4 bytes when uncompressed).
// bits: height rows bottom-up, stride bytes apart.
std::vector<uint8_t> encodeBmp(const uint8_t* bits, int width, int height, int stride, const Rgb table[256],
                               bool uncompressed);

struct BmpInfo {
    int width = 0, height = 0;  // height negative: rows stored top-down
    int bits = 0, compression = 0;
    int ncolors = 0;            // colour-table entries c (0: none)
    bool core = false;          // 12-byte core header
    Rgb table[256] = {};
    size_t pixelOffset = 0;     // where the pixel data starts
    size_t imageSize = 0;       // bytes of pixel data to read
};
// Parses the optional file header, the info header and the colour table. 1 or 0.
int bmpParse(const uint8_t* data, size_t size, BmpInfo& info);

// The palette a bitmap's colour table gives (c entries; 256 entries with 236 used; or the
// colour cube for bitmaps without a table). Returns the number of entries built (236 or 256).
int bmpPalette(const BmpInfo& info, PalEntry out[256]);

// Decodes the pixels and matches each to the nearest of the 256 display colours `shown`
// (an indexed pixel whose colour is already shown by its own index keeps it). The result is
// min(width, clipw) x min(|height|, cliph) picture bytes, top row first. 1 or 0.
int bmpDecode(const uint8_t* data, size_t size, const BmpInfo& info, const Rgb shown[256], int clipw, int cliph,
              std::vector<uint8_t>& out, int& outw, int& outh);

// ---- GIF -------------------------------------------------------------------------------
// Encodes an 8-bit picture as GIF87a with a 256-entry global table (LZW minimum code size 8).
// bits: height rows bottom-up, stride bytes apart; written from the top row down.
std::vector<uint8_t> encodeGif(const uint8_t* bits, int width, int height, int stride, const Rgb table[256]);

struct GifImage {
    int width = 0, height = 0;      // image descriptor size
    Rgb colours[256] = {};          // the image's colours (local table, else global); missing black
    int ncolours = 0;
    std::vector<uint8_t> indices;   // min(width, kMaxPictureWidth) x min(height, kMaxPictureHeight), top first
    int keptw = 0, kepth = 0;       // size of indices
    long covered = 0;               // pixels the data delivered, in image order
};
// Decodes a GIF file; the last image of the file is returned. On failure `code` is one of the
// reader codes (101..115) or kGifInterlace.
constexpr int kGifInterlace = -2;
int gifDecode(const uint8_t* data, size_t size, GifImage& image, int& code);
// Picture byte for image value v: 10..245 as is, others the nearest palette colour.
int gifNearest(const GifImage& image, int v, int palcolors);

// ---- PNG -------------------------------------------------------------------------------
// Encodes an 8-bit picture as an indexed PNG with the 256 colours. Empty on failure.
std::vector<uint8_t> encodePng(const uint8_t* bits, int width, int height, int stride, const Rgb table[256]);

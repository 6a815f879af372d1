// PNG export through libpng: an 8-bit indexed picture with its 256 display colours.
#include <png.h>

#include <csetjmp>

#include "files/codecs.h"

namespace {

void appendData(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> encodePng(const uint8_t* bits, int width, int height, int stride, const Rgb table[256]) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // libpng reports errors by longjmp; nothing with a destructor lives between here and there.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, appendData, noFlush);
    // Indexed pictures gain little from row filters, and the fastest deflate level keeps the
    // encode a small part of a render; the decoded pixels are the same at any level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, 3);
    out.reserve(size_t(width) * size_t(height) / 4 + 1024);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; i++) colours[i] = png_color{table[i].r, table[i].g, table[i].b};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = height - 1; y >= 0; y--) png_write_row(png, const_cast<png_bytep>(bits + size_t(y) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

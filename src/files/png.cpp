// PNG through libpng: a reader of every PNG form.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/codecs.h"

namespace {

struct PngInput {
    const uint8_t* data;
    size_t size, pos;
    std::string error;
};

// libpng calls this for each run of bytes it wants. pos never passes size, so the subtraction
// cannot wrap. The text is stored before png_error is raised, and onError then keeps it in place
// of libpng's shorter message.
void readData(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->size - in->pos) {
        char buf[96];
        snprintf(buf, sizeof buf, "the file ends after %zu bytes, inside its data", in->size);
        in->error = buf;
        png_error(png, "end of file");
    }
    memcpy(out, in->data + in->pos, n);
    in->pos += n;
}

// Only the first error text is kept. libpng requires that an error handler does not return, so
// this jumps back to the setjmp in pngDecode.
void onError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    if (in->error.empty()) in->error = std::string("the PNG data is damaged (") + message + ")";
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// The message in pngDecode spells this number out, so the two must change together.
constexpr uint32_t kMaxPngSide = 32767;

// Everything the decode changes lives here, outside the frame libpng jumps back into.
struct PngWork {
    PngPicture& pic;
    ColourMatcher& matcher;
    std::vector<uint8_t> rows;  // interlaced: the kept rows, whole
    std::vector<uint8_t> row;
    size_t rowbytes = 0;
    int channels = 1;

    // Turns one decoded row into palette indexes. With one channel the bytes already index
    // pic.table, as palette entries or grey levels; with three, each RGB pixel goes through the
    // matcher.
    void keep(const uint8_t* src, int y) {
        uint8_t* o = &pic.pixels[size_t(y) * size_t(pic.keptw)];
        if (channels == 1) {
            memcpy(o, src, size_t(pic.keptw));
            return;
        }
        for (int x = 0; x < pic.keptw; x++, src += 3) o[x] = uint8_t(matcher.nearest(Rgb{src[0], src[1], src[2]}));
    }
};

// Any libpng call here may jump out to pngDecode without running destructors, so buffers belong in
// PngWork and not in locals. False means a pixel form other than one or three channels.
bool decodeRows(png_structp png, png_infop info, PngWork& w, void (*clip)(int, int&, int&)) {
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    PngPicture& pic = w.pic;
    pic.width = int(width);
    pic.height = int(height);
    int cw = 0, ch = 0;
    clip(pic.width, cw, ch);
    pic.keptw = std::min(pic.width, cw);
    pic.kepth = std::min(pic.height, ch);

    // After these three settings each sample fills exactly one byte and alpha is gone. They must
    // come before png_read_update_info, which fixes the row layout.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int n = 0;
        if (!png_get_PLTE(png, info, &plte, &n)) n = 0;
        pic.tableSize = std::clamp(n, 1, 256);
        for (int i = 0; i < n && i < 256; i++) pic.table[i] = Rgb{plte[i].red, plte[i].green, plte[i].blue};
    } else if (!(type & PNG_COLOR_MASK_COLOR)) {
        // 16-bit grey has been cut to 8 bits, hence at most 256 levels. A 2-bit picture has 4
        // levels, giving 0, 85, 170 and 255.
        const int levels = depth >= 8 ? 256 : 1 << depth;
        pic.tableSize = levels;
        for (int i = 0; i < levels; i++) {
            const uint8_t v = uint8_t(i * 255 / (levels - 1));
            pic.table[i] = Rgb{v, v, v};
        }
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Channels and row size are asked for only after the update, so they describe the converted
    // rows, not those in the file.
    w.channels = png_get_channels(png, info);
    w.rowbytes = png_get_rowbytes(png, info);
    if (w.channels != 1 && w.channels != 3) return false;
    pic.pixels.assign(size_t(pic.keptw) * size_t(pic.kepth), 0);
    w.row.assign(w.rowbytes, 0);
    if (passes > 1) {
        w.rows.assign(w.rowbytes * size_t(pic.kepth), 0);
        // Each pass fills in only some pixels, so a row must get the same buffer every time, and
        // colours are matched after the last pass. Rows below the kept part must still be read to
        // reach the next pass; they go to the scratch row.
        for (int p = 0; p < passes; p++)
            for (int y = 0; y < pic.height; y++)
                png_read_row(png, y < pic.kepth ? &w.rows[size_t(y) * w.rowbytes] : w.row.data(), nullptr);
        for (int y = 0; y < pic.kepth; y++) w.keep(&w.rows[size_t(y) * w.rowbytes], y);
        return true;
    }
    // Rows below the kept part are never read.
    for (int y = 0; y < pic.kepth; y++) {
        png_read_row(png, w.row.data(), nullptr);
        w.keep(w.row.data(), y);
    }
    return true;
}

}  // namespace

// The length is tested first because png_sig_cmp reads 8 bytes.
bool isPng(const uint8_t* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

int pngDecode(const uint8_t* data, size_t size, void (*clip)(int width, int& w, int& h), ColourMatcher& matcher,
              PngPicture& pic, ReadProblem& why) {
    pic = PngPicture();
    why = ReadProblem();
    if (!isPng(data, size)) {
        why.reason = "not a PNG picture";
        return 0;
    }
    PngInput in{data, size, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why.reason = "out of memory";
        return 0;
    }
    PngWork work{pic, matcher, {}, {}};
    // Errors raised by libpng from here on land in this branch. The work buffers are built before
    // the setjmp, so they are still valid after the jump and are freed in the normal way.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why.reason = in.error;
        pic.pixels.clear();
        return 0;
    }
    png_set_read_fn(png, &in, readData);
    png_read_info(png, info);
    // Checked before decodeRows converts the sizes to int and allocates rows from them.
    if (png_get_image_width(png, info) > kMaxPngSide || png_get_image_height(png, info) > kMaxPngSide) {
        char buf[96];
        snprintf(buf, sizeof buf, "a PNG of %u x %u pixels: larger than 32767 is not supported",
                 unsigned(png_get_image_width(png, info)), unsigned(png_get_image_height(png, info)));
        // The message reads the sizes from info, so info is freed only once the text is made.
        png_destroy_read_struct(&png, &info, nullptr);
        why.reason = buf;
        why.unsupported = true;
        return 0;
    }
    const bool ok = decodeRows(png, info, work, clip);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        why.reason = "a PNG of this pixel form is not supported";
        why.unsupported = true;
        return 0;
    }
    return 1;
}

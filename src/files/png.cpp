// PNG through libpng: a reader of every PNG form, kept to the part the picture holds. The
// file is read as libpng asks for it, and libpng's messages become the reader's reason.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/bytes.h"
#include "files/codecs.h"

namespace {

struct PngInput {
    ByteReader& r;
    uint64_t size;
    std::string error;
};

void readData(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (!in->r.bytes(out, n)) {
        char buf[96];
        snprintf(buf, sizeof buf, "the file ends after %llu bytes, inside its data", (unsigned long long)in->size);
        in->error = buf;
        png_error(png, "end of file");
    }
}

// Only the first error text is kept. libpng requires that an error handler does not return, so
// this jumps back to the setjmp in pngDecode.
void onError(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    if (in->error.empty()) in->error = std::string("the PNG data is damaged (") + message + ")";
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// As a GIF's 16-bit sides allow; larger pictures are refused, smaller ones kept up to the clip.
constexpr uint32_t kMaxPngSide = 65535;

// Everything the decode changes lives here, outside the frame libpng jumps back into.
struct PngWork {
    PngPicture& pic;
    std::vector<uint8_t> row;
    int channels = 1;

    // Pixels of a row of the image (or of an interlace pass: every dx-th pixel from x0) at
    // picture row y, the part inside the kept picture.
    void keep(const uint8_t* src, int y, int x0, int dx, int n) {
        if (y >= pic.kepth) return;
        const int c = channels;
        uint8_t* o = &pic.pixels[size_t(y) * size_t(pic.keptw) * size_t(c)];
        for (int i = 0, x = x0; i < n && x < pic.keptw; i++, x += dx) memcpy(o + size_t(x) * c, src + size_t(i) * c, size_t(c));
    }
};

void readTable(png_structp png, png_infop info, int type, int depth, PngPicture& pic) {
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int n = 0;
        if (!png_get_PLTE(png, info, &plte, &n)) n = 0;
        pic.tableSize = std::clamp(n, 1, 256);
        for (int i = 0; i < n && i < 256; i++) pic.table[i] = Rgb{plte[i].red, plte[i].green, plte[i].blue};
    } else if (!(type & PNG_COLOR_MASK_COLOR)) {
        const int levels = depth >= 8 ? 256 : 1 << depth;
        pic.tableSize = levels;
        for (int i = 0; i < levels; i++) {
            const uint8_t v = uint8_t(i * 255 / (levels - 1));
            pic.table[i] = Rgb{v, v, v};
        }
    }
}

bool decodeRows(png_structp png, png_infop info, PngWork& w, int clipw, int cliph) {
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    PngPicture& pic = w.pic;
    pic.width = int(width);
    pic.height = int(height);
    pic.keptw = std::min(pic.width, clipw);
    pic.kepth = std::min(pic.height, cliph);

    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_packing(png);
    readTable(png, info, type, depth, pic);
    png_read_update_info(png, info);
    w.channels = png_get_channels(png, info);
    if (w.channels != 1 && w.channels != 3) return false;
    pic.pixels.assign(size_t(pic.keptw) * size_t(pic.kepth) * size_t(w.channels), 0);
    w.row.assign(png_get_rowbytes(png, info), 0);
    if (interlace == PNG_INTERLACE_NONE) {
        // Rows below the kept part are never read.
        for (int y = 0; y < pic.kepth; y++) {
            png_read_row(png, w.row.data(), nullptr);
            w.keep(w.row.data(), y, 0, 1, pic.keptw);
        }
        return true;
    }
    // The passes' reduced rows, each pixel put where it belongs; libpng leaves out empty passes.
    for (int p = 0; p < 7; p++) {
        const int cols = int(PNG_PASS_COLS(width, p)), rows = int(PNG_PASS_ROWS(height, p));
        if (cols == 0 || rows == 0) continue;
        for (int k = 0; k < rows; k++) {
            png_read_row(png, w.row.data(), nullptr);
            const int y = int(PNG_PASS_START_ROW(p)) + k * int(PNG_PASS_ROW_OFFSET(p));
            w.keep(w.row.data(), y, int(PNG_PASS_START_COL(p)), int(PNG_PASS_COL_OFFSET(p)), cols);
        }
    }
    return true;
}

}  // namespace

// The length is tested first because png_sig_cmp reads 8 bytes.
bool isPng(const uint8_t* data, size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

int pngDecode(const uint8_t* data, size_t size, int clipw, int cliph, PngPicture& pic, ReadProblem& why) {
    ByteReader r{data, size};
    return pngDecode(r, size, clipw, cliph, pic, why);
}

int pngDecode(ByteReader& r, uint64_t fileSize, int clipw, int cliph, PngPicture& pic, ReadProblem& why) {
    pic = PngPicture();
    why = ReadProblem();
    if (!r.has(8) || !isPng(r.data + r.pos, 8)) {
        why.reason = "not a PNG picture";
        return 0;
    }
    PngInput in{r, fileSize, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why.reason = "out of memory";
        return 0;
    }
    PngWork work{pic, {}};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why.reason = in.error;
        pic.pixels.clear();
        return 0;
    }
    png_set_read_fn(png, &in, readData);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);  // our own limit says why
    // Ancillary chunks (texts, profiles) are passed over unread: a claimed length is never
    // allocated, and the picture needs none of them.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    if (png_get_image_width(png, info) > kMaxPngSide || png_get_image_height(png, info) > kMaxPngSide) {
        char buf[96];
        snprintf(buf, sizeof buf, "a PNG of %u x %u pixels: larger than 65535 is not supported",
                 unsigned(png_get_image_width(png, info)), unsigned(png_get_image_height(png, info)));
        png_destroy_read_struct(&png, &info, nullptr);
        why.reason = buf;
        why.unsupported = true;
        return 0;
    }
    const bool ok = decodeRows(png, info, work, clipw, cliph);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        why.reason = "a PNG of this pixel form is not supported";
        why.unsupported = true;
        return 0;
    }
    return 1;
}

// Pictures written row by row (PNG through libpng; BMP and GIF gathered and encoded whole)
// and PNG pictures read row by row. libpng reports errors by longjmp: every call into it
// sits under a setjmp in a function that holds nothing with a destructor.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "cli/outfile.h"

namespace {

// No block a piece needs (a row, a chunk) is larger: a short file that claims a huge chunk
// is refused instead of costing that much memory.
constexpr png_alloc_size_t kMaxPieceBlock = 4 << 20;

// The largest block granted is 4 << 20 = 4194304 bytes. A refusal looks to libpng like a failed
// malloc, so it takes its ordinary out-of-memory path.
png_voidp cappedAlloc(png_structp, png_alloc_size_t n) { return n <= kMaxPieceBlock ? malloc(n) : nullptr; }
void cappedFree(png_structp, png_voidp p) { free(p); }

// Replaces libpng's default handler, which would print warnings on stderr.
void quietWarning(png_structp, png_const_charp) {}

// libpng would print its message on stderr: it is kept in the text the error pointer names,
// for our own message, and the call jumps back.
void keepError(png_structp png, png_const_charp message) {
    // The string is the error member of the PictureOut or PngIn that created the struct, so the
    // reason outlives the jump and its caller can add it to its own message.
    if (auto* text = static_cast<std::string*>(png_get_error_ptr(png))) *text = message ? message : "";
    // libpng requires that an error handler never returns; the jump lands in the setjmp of the
    // wrapper now running.
    png_longjmp(png, 1);
}

// Gives "damaged PNG picture (reason)", or the first part alone when libpng left no message. A new
// string is built, so a caller may pass its own error as theirs and assign the result back to it.
std::string withLibpng(const char* ours, const std::string& theirs) {
    return theirs.empty() ? ours : std::string(ours) + " (" + theirs + ")";
}

// RGB pictures through libpng (indexed ones through the row writer of files/).
int beginRgbPng(png_structp png, png_infop info, FILE* f, int width, int height, const std::vector<PngText>& texts) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_init_io(png, f);
    // Level 1 is zlib's fastest compression, trading file size for speed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_text> chunks(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        png_text& c = chunks[i];
        memset(&c, 0, sizeof c);
        c.compression = texts[i].international ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
        c.key = const_cast<char*>(texts[i].key.c_str());
        c.text = const_cast<char*>(texts[i].text.c_str());
        // libpng takes the length of international text from itxt_length and that of plain text
        // from text_length; the other one stays 0.
        c.text_length = texts[i].international ? 0 : texts[i].text.size();
        c.itxt_length = texts[i].international ? texts[i].text.size() : 0;
        c.lang = c.lang_key = const_cast<char*>("");
    }
    // libpng copies keys and texts into info, so chunks need not outlive this function. They must
    // be set before png_write_info to come ahead of the picture data.
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    return 1;
}

// Each wrapper sets its own jump point: one set in a function that has already returned must not
// be jumped to. 0 means libpng raised an error.
int writePngRow(png_structp png, const uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_write_row(png, const_cast<png_bytep>(row));
    return 1;
}

int endPng(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_write_end(png, info);
    return 1;
}

// Returns 1 when the header suits, 0 when libpng jumped back, and -1 for a readable PNG of a form
// not taken here; open() words its message by this.
int readPngHeader(png_structp png, png_infop info, FILE* f, PngIn& in) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_init_io(png, f);
    // open() has already read the 8 signature bytes from the file, so libpng must start at the
    // first chunk.
    png_set_sig_bytes(png, 8);
    // Limits how many ancillary chunks, such as texts, libpng will store from one file.
    png_set_chunk_cache_max(png, 64);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    if (depth != 8 || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_RGB) || interlace != PNG_INTERLACE_NONE)
        return -1;
    in.width = int(w);
    in.height = int(h);
    in.rgb = type == PNG_COLOR_TYPE_RGB;
    png_colorp colours = nullptr;
    int n = 0;
    // An RGB picture may carry a suggested palette too; it is ignored.
    if (!in.rgb && png_get_PLTE(png, info, &colours, &n)) {
        in.colours = n;
        for (int i = 0; i < n && i < 256; i++) in.table[i] = Rgb{colours[i].red, colours[i].green, colours[i].blue};
    }
    // When a key occurs more than once, the last text wins.
    png_textp texts = nullptr;
    int nt = 0;
    png_get_text(png, info, &texts, &nt);
    for (int i = 0; i < nt; i++)
        if (texts[i].key && texts[i].text && strcmp(texts[i].key, kPngNoteKey) == 0) in.note = texts[i].text;
        else if (texts[i].key && texts[i].text && strcmp(texts[i].key, kPngFigureKey) == 0) in.figure = texts[i].text;
    // Callers size the row buffer from width and rgb: a 100-pixel RGB row is 300 bytes, an indexed
    // one 100. A picture whose rows differ from that is refused before png_read_row could write
    // past the buffer.
    if (png_get_rowbytes(png, info) != size_t(in.width) * (in.rgb ? 3 : 1)) return -1;
    return 1;
}

int readPngRow(png_structp png, uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_row(png, row, nullptr);
    return 1;
}

}  // namespace

// ---- Writing ------------------------------------------------------------------------------

// The rows of an earlier, stopped run are taken up from TARGET.partial when its head is the
// one this picture has and as far as its slices check out; the rest is written after them.
int PictureOut::openResumed(const std::string& path) {
    std::vector<uint8_t> head, chunk;
    // The encoder is started first, both to get the head to compare with and to be ready to take
    // up the old slices.
    if (!indexed.begin(width, height, table, texts, head)) {
        error = "the PNG encoder failed";
        return 0;
    }
    long from = 0;
    if (FILE* before = fopen(keptName(path).c_str(), "rb")) {
        std::vector<uint8_t> start(head.size());
        // The whole head must match byte for byte; otherwise from stays 0 and the picture starts
        // anew.
        if (fread(start.data(), 1, start.size(), before) == start.size() && start == head) {
            from = long(head.size());
            for (;;) {
                uint8_t length[4];
                if (fread(length, 1, 4, before) != 4) break;
                // PNG chunk lengths are big-endian: bytes 0, 0, 1, 44 give 300.
                const size_t n = size_t(length[0]) << 24 | size_t(length[1]) << 16 | size_t(length[2]) << 8 | length[3];
                // Checked before chunk grows, so a damaged length can't ask for a huge block.
                if (n > indexed.longestSlice()) break;
                chunk.assign(length, length + 4);
                chunk.resize(n + 12);
                // A chunk is 4 bytes of length, 4 of type, n of data and 4 of CRC. With n = 100
                // that is 112 bytes, of which 108 are still to be read, behind the length already
                // copied.
                if (fread(chunk.data() + 4, 1, n + 8, before) != n + 8 || !indexed.takeUpSlice(chunk.data(), chunk.size())) break;
                // Advanced only after a slice was accepted, so a cut or damaged one is left out
                // and writing goes on at the end of the last good one.
                from += long(n + 12);
            }
        }
        fclose(before);
    }
    // The caller must go on with this row, not with row 0; makePicture starts its first band
    // there.
    rows = indexed.rows();
    // The head is written only for a fresh start; with from above 0 it is already in the kept
    // file.
    if (!out.openKept(path, from) || (from == 0 && !put(head))) {
        error = out.error.empty() ? strerror(errno) : out.error;
        abort();
        return 0;
    }
    return 1;
}

int PictureOut::open(const std::string& path) {
    // Only indexed PNGs can be resumed; for other pictures resume is ignored and they are made
    // from the start.
    if (resume && kind == kPng && !rgb) return openResumed(path);
    if (!out.open(path)) {
        error = out.error;
        return 0;
    }
    rows = 0;
    if (kind == kPng && !rgb) {
        std::vector<uint8_t> bytes;
        if (!indexed.begin(width, height, table, texts, bytes) || !put(bytes)) {
            error = ferror(out.file) ? strerror(errno) : "the PNG encoder failed";
            abort();
            return 0;
        }
        return 1;
    }
    if (kind != kPng) {
        try {
            // One byte per pixel for the whole picture, as BMP and GIF are encoded only in
            // commit().
            whole.assign(size_t(width) * size_t(height), 0);
        } catch (const std::bad_alloc&) {
            error = "out of memory";
            abort();
            return 0;
        }
        return 1;
    }
    // keepError writes into this string, and an old message left in it would be quoted as libpng's
    // reason.
    error.clear();
    auto* p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepError, quietWarning);
    png_infop i = p ? png_create_info_struct(p) : nullptr;
    // Stored before the first call that can fail, so that abort() finds and frees them.
    png = p;
    info = i;
    if (!p || !i || !beginRgbPng(p, i, out.file, width, height, texts)) {
        error = ferror(out.file) ? strerror(errno) : withLibpng("the PNG encoder failed", error);
        abort();
        return 0;
    }
    return 1;
}

// Rows come top to bottom, and one beyond height is refused. A failure in writing a PNG row also
// aborts the whole picture.
int PictureOut::row(const uint8_t* data) {
    if (rows >= height) return 0;
    if (kind != kPng) {
        memcpy(&whole[size_t(height - 1 - rows) * size_t(width)], data, size_t(width));
        rows++;
        return 1;
    }
    if (!rgb) {
        std::vector<uint8_t> bytes;
        if (!indexed.add(data, bytes) || !put(bytes)) {
            error = ferror(out.file) ? strerror(errno) : "the PNG encoder failed";
            abort();
            return 0;
        }
        rows++;
        return 1;
    }
    if (!writePngRow(static_cast<png_structp>(png), data) || ferror(out.file)) {
        error = ferror(out.file) ? strerror(errno) : withLibpng("the PNG encoder failed", error);
        abort();
        return 0;
    }
    rows++;
    return 1;
}

// Only a complete picture is committed; with rows still due, or no file open, everything is
// dropped.
int PictureOut::commit() {
    if (rows != height || !out.file) {
        abort();
        return 0;
    }
    if (kind == kPng && rgb) {
        auto* p = static_cast<png_structp>(png);
        auto* i = static_cast<png_infop>(info);
        const bool ok = endPng(p, i) && !ferror(out.file);
        // Destroyed whether or not the end was written, and the members are cleared so that
        // abort() doesn't destroy it a second time.
        png_destroy_write_struct(&p, &i);
        png = info = nullptr;
        if (!ok) {
            error = ferror(out.file) ? strerror(errno) : withLibpng("the PNG encoder failed", error);
            abort();
            return 0;
        }
    } else if (kind == kPng) {
        if (ferror(out.file)) {   // the indexed rows ended the file with the last one
            error = strerror(errno);
            abort();
            return 0;
        }
    } else {
        std::vector<uint8_t> data;
        try {
            data = kind == kBmp ? encodeBmp(whole.data(), width, height, width, table, uncompressed)
                                : encodeGif(whole.data(), width, height, width, table);
        } catch (const std::bad_alloc&) {
            data.clear();
        }
        // The swap gives the memory back at once, which clear() would not; the encoded data is all
        // that is needed now.
        std::vector<uint8_t>().swap(whole);
        // Empty data stands for a failed encoding, including the bad_alloc caught above.
        if (data.empty() || fwrite(data.data(), 1, data.size(), out.file) != data.size()) {
            error = data.empty() ? "out of memory" : strerror(errno);
            abort();
            return 0;
        }
    }
    if (!out.commit()) {
        error = out.error;
        return 0;
    }
    return 1;
}

// Nothing to write counts as success, since the row encoder may take a row without yielding bytes
// yet.
int PictureOut::put(const std::vector<uint8_t>& bytes) {
    return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out.file) == bytes.size();
}

// Can be called repeatedly: the libpng structs are freed once and their pointers cleared. The
// destructor calls it even after a successful commit().
void PictureOut::abort() {
    if (png) {
        auto* p = static_cast<png_structp>(png);
        auto* i = static_cast<png_infop>(info);
        // info is null when its creation failed after the write struct was made.
        png_destroy_write_struct(&p, i ? &i : nullptr);
        png = info = nullptr;
    }
    std::vector<uint8_t>().swap(whole);
    out.abort();
}

PictureOut::~PictureOut() { abort(); }

// ---- Reading ------------------------------------------------------------------------------

int PngIn::open(const std::string& path) {
    close();
    file = fopen(path.c_str(), "rb");
    if (!file) {
        error = strerror(errno);
        return 0;
    }
    unsigned char sig[8];
    if (fread(sig, 1, 8, file) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        error = "not a PNG picture";
        close();
        return 0;
    }
    error.clear();
    // The variant that takes memory functions, so that the block limit holds from the first
    // allocation on.
    auto* p = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &error, keepError, quietWarning, nullptr,
                                       cappedAlloc, cappedFree);
    png_infop i = p ? png_create_info_struct(p) : nullptr;
    png = p;
    info = i;
    const int got = p && i ? readPngHeader(p, i, file, *this) : 0;
    if (got != 1) {
        error = got < 0 ? "not an 8-bit indexed or RGB PNG without interlace" : withLibpng("damaged PNG picture", error);
        close();
        return 0;
    }
    return 1;
}

// Each call reads the next row down. data must hold width bytes for an indexed picture, three
// times that for RGB.
int PngIn::row(uint8_t* data) {
    if (!png || !readPngRow(static_cast<png_structp>(png), data)) {
        error = withLibpng("damaged PNG picture", error);
        return 0;
    }
    return 1;
}

// Also run at the start of open(), so one PngIn can read several files in turn; error is kept for
// the caller.
void PngIn::close() {
    if (png) {
        auto* p = static_cast<png_structp>(png);
        auto* i = static_cast<png_infop>(info);
        png_destroy_read_struct(&p, i ? &i : nullptr, nullptr);
        png = info = nullptr;
    }
    if (file) fclose(file);
    file = nullptr;
}

// The figure a PNG carries: an iTXt chunk "korvo figure" before the picture data, whose text
// is a readable line (centre, width, iterations), the picture's size and samples, its 256
// colours and the figure file's bytes, the last two in base64.
#include <cstdio>
#include <cstring>

#include "files/codecs.h"
#include "files/internal.h"

namespace {

// A character's index here is its six-bit value, so one string serves both directions: base64
// indexes it and unbase64 searches it.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The text of the chunk is small (a figure file with its tables is under 40 kB); a larger
// chunk of that name is not one this program wrote.
constexpr uint32_t kLongestChunk = 1 << 20;

// Takes three bytes at a time as a 24-bit number and writes four characters from its top bits
// down; missing bytes count as zero and their characters become '='. The single byte 0x4D gives v
// = 0x4D0000, indexes 19 and 16, so "TQ==".
std::string base64(const uint8_t* data, size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < n ? uint32_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < n ? data[i + 2] : 0);
        for (size_t k = 0; k < 4; k++) out += k <= (n - i) ? kBase64[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Strict inverse of base64: false for a length that is no multiple of four, a character outside
// the alphabet, or padding elsewhere than the last two places. Empty text succeeds with no bytes,
// so callers check the size themselves.
bool unbase64(const std::string& text, std::vector<uint8_t>& out) {
    if (text.size() % 4) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; k++) {
            const char c = text[i + k];
            // strchr also matches the string's own terminator, so a zero character has to be ruled
            // out first.
            const char* at = c ? strchr(kBase64, c) : nullptr;
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                pad++;
            } else if (!at || pad) {
                return false;
            }
            v = v << 6 | (at ? uint32_t(at - kBase64) : 0);
        }
        // Each '=' stands for one byte less: "TQ==" has pad 2 and yields just 0x4D.
        for (int k = 0; k < 3 - pad; k++) out.push_back(uint8_t(v >> (16 - 8 * k)));
    }
    return true;
}

// The casts come before the shifts because a byte of 0x80 or more would overflow a signed int at
// 24.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The text of an iTXt chunk's data with the key, uncompressed; false when it is another chunk.
bool figureChunkText(const std::vector<uint8_t>& data, std::string& text) {
    const size_t key = strlen(kPngFigureKey) + 1;
    // The compared length includes the key's zero, so a longer key that merely begins the same
    // does not match.
    if (data.size() < key + 2 || memcmp(data.data(), kPngFigureKey, key) != 0 || data[key] != 0) return false;
    size_t at = key + 2;   // compression flag 0, method; then language and translated key
    for (int field = 0; field < 2; field++) {
        const void* end = memchr(data.data() + at, 0, data.size() - at);
        if (!end) return false;
        at = size_t(static_cast<const uint8_t*>(end) - data.data()) + 1;
    }
    text.assign(data.begin() + long(at), data.end());
    return true;
}

}  // namespace

// Writes the four newline-ended lines parsePngFigure expects; a newline inside the summary would
// make a fifth and the text would be refused.
std::string pngFigureText(const PngFigure& f) {
    char picture[80];
    snprintf(picture, sizeof picture, "picture %dx%d aa %d rgb %d", f.width, f.height, f.aa, f.rgb ? 1 : 0);
    uint8_t colours[768];
    for (int i = 0; i < 256; i++) colours[3 * i] = f.colours[i].r, colours[3 * i + 1] = f.colours[i].g, colours[3 * i + 2] = f.colours[i].b;
    return f.summary + "\n" + picture + "\ncolours " + base64(colours, sizeof colours) + "\nfigure " +
           base64(f.figure.data(), f.figure.size()) + "\n";
}

// Returns 1 when the whole text holds together. f is reset at the start and may be partly filled
// when 0 comes back.
int parsePngFigure(const std::string& text, PngFigure& f) {
    f = PngFigure();
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return 0;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() != 4 || lines[2].rfind("colours ", 0) != 0 || lines[3].rfind("figure ", 0) != 0) return 0;
    f.summary = lines[0];
    int rgb = 0, used = 0;
    // %n is not counted in sscanf's result, hence 4; comparing it with the line's length refuses
    // anything trailing the last number.
    if (sscanf(lines[1].c_str(), "picture %dx%d aa %d rgb %d%n", &f.width, &f.height, &f.aa, &rgb, &used) != 4 ||
        size_t(used) != lines[1].size() || f.width < 1 || f.width > 65535 || f.height < 1 || f.height > 65535 ||
        f.aa < 1 || f.aa > 16 || (rgb != 0 && rgb != 1))
        return 0;
    f.rgb = rgb == 1;
    std::vector<uint8_t> colours;
    if (!unbase64(lines[2].substr(8), colours) || colours.size() != 768) return 0;
    for (int i = 0; i < 256; i++) f.colours[i] = Rgb{colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
    return unbase64(lines[3].substr(7), f.figure) && !f.figure.empty();
}

// The true makes the PNG writer emit iTXt rather than tEXt, the one type readPngFigure looks into.
PngText pngFigureChunk(const PngFigure& f) { return PngText{kPngFigureKey, pngFigureText(f), true}; }

int readPngFigure(const char* path, PngFigure& out) {
    FileReader file;
    if (!file.open(path)) {
        setDiskErrorName(path);
        return 0;
    }
    uint8_t head[8];
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    if (!file.read(0, 8, head) || memcmp(head, kSignature, 8) != 0) {
        setFileError(20, kMarkNotLoadable);
        setFileReason(path, "not a PNG picture");
        return 0;
    }
    // The chunks before the picture data, each skipped but the figure's.
    for (uint64_t at = 8; at + 12 <= file.size();) {
        if (!file.read(at, 8, head)) break;
        const uint32_t length = be32(head);
        if (memcmp(head + 4, "IDAT", 4) == 0 || memcmp(head + 4, "IEND", 4) == 0) break;
        // The length comes from the file, so it is bounded before the buffer is allocated; a
        // longer chunk is stepped over like any other.
        if (memcmp(head + 4, "iTXt", 4) == 0 && length <= kLongestChunk) {
            std::vector<uint8_t> data(length);
            std::string text;
            if (!file.read(at + 8, length, data.data())) break;
            if (figureChunkText(data, text)) {
                if (parsePngFigure(text, out)) return 1;
                setFileError(21, kMarkNotLoadable);
                setFileReason(path, "the figure the picture carries is damaged");
                return 0;
            }
        }
        // Length, type and CRC take 12 bytes besides the data: a 13-byte IHDR at 8 leads to 33.
        // The 64-bit sum cannot wrap for a 32-bit length.
        at += uint64_t(length) + 12;
    }
    // A failed read leaves the loop just as reaching IDAT does, so a disk error is told apart here
    // before the absence of a figure is reported.
    if (file.failed()) {
        setDiskErrorName(path);
        return 0;
    }
    setFileError(20, kMarkNotLoadable);
    setFileReason(path, "the picture carries no figure");
    return 0;
}

int loadPngFigure(const char* path, PngFigure& out, const FileOptions& opt) {
    if (!readPngFigure(path, out)) return 0;
    // The caller's options are const, so nopicture is set in a copy.
    FileOptions fo = opt;
    fo.nopicture = 1;
    return loadParameterBuffer(out.figure, path, fo);
}

// --join: pieces of a poster (made with --tile) checked to be the pieces of one picture,
// all of them once, and written one after another into the whole picture, row by row.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/bands.h"
#include "cli/batch.h"
#include "cli/interrupt.h"
#include "cli/render.h"

namespace {

int badPiece(const std::string& path, const std::string& why) {
    fprintf(stderr, "korvo-render: cannot join %s: %s\n", path.c_str(), why.c_str());
    return kRenderBadInput;
}

// The decimal number at text (digits only, below 2^31); text is moved past it.
bool number(const char*& text, int& out) {
    // Reading stops after 11 digits, so v can't overflow 64 bits before it is held against
    // INT_MAX. On failure out keeps its value, though text may have moved.
    long long v = 0;
    const char* start = text;
    for (; *text >= '0' && *text <= '9' && text - start < 11; text++) v = v * 10 + (*text - '0');
    if (text == start || v > INT_MAX) return false;
    out = int(v);
    return true;
}

// Moves text past w only on a match, so calls can be chained with && and the first mismatch ends
// the parse.
bool word(const char*& text, const char* w) {
    const size_t n = strlen(w);
    if (strncmp(text, w, n) != 0) return false;
    text += n;
    return true;
}

}  // namespace

// Takes a note such as "piece 2/3 rows 33+33 of 100x100 check " and 16 hex digits: piece 2 of 3,
// 33 rows from row 33 on, of a picture 100 by 100. The reason for a refusal is set in advance, so
// each early return carries it. After a refusal p may be partly filled.
int parsePieceNote(const std::string& note, Piece& p, std::string& why) {
    why = "not a piece of a poster (pieces are made with --tile)";
    const char* t = note.c_str();
    if (!word(t, "piece ") || !number(t, p.i) || !word(t, "/") || !number(t, p.n) || !word(t, " rows ") ||
        !number(t, p.first) || !word(t, "+") || !number(t, p.rows) || !word(t, " of ") || !number(t, p.width) ||
        !word(t, "x") || !number(t, p.height) || !word(t, " check "))
        return 0;
    // The terminating zero is no hex digit, so a short check ends the loop before it reads past
    // the text.
    for (int k = 0; k < 16; k++)
        if (!isxdigit(static_cast<unsigned char>(t[k]))) return 0;
    // Nothing may follow the 16 digits.
    if (t + 16 != note.c_str() + note.size()) return 0;
    memcpy(p.check, t, 16);
    p.check[16] = 0;
    // Each piece has a row at least, so there are no more pieces than rows.
    if (p.width < 1 || p.width > kMaxPosterWidth || p.height < 1 || p.height > kMaxPosterWidth || p.n < 1 ||
        p.n > p.height || p.i < 1 || p.i > p.n || p.first >= p.height || p.rows < 1 || p.rows > p.height - p.first) {
        // Rows past the bottom end here too: p.rows is compared with height - first, which can't
        // overflow as first is already known to be below the height.
        why = "its note gives a piece that no picture of at most " + std::to_string(kMaxPosterWidth) + " x " +
              std::to_string(kMaxPosterWidth) + " pixels has";
        return 0;
    }
    return 1;
}

// Takes only what the PNG has before its pixels. The reader closes on return, so joinPieces opens
// each piece a second time for its rows.
int readPiece(const std::string& path, Piece& p, std::string& why) {
    PngIn in;
    if (!in.open(path)) {
        why = in.error;
        return 0;
    }
    p.path = path;
    if (!parsePieceNote(in.note, p, why)) return 0;
    // The PNG's height is that of the piece alone, so it must equal p.rows and not p.height.
    if (in.width != p.width || in.height != p.rows) {
        why = "its size is not the one its note gives";
        return 0;
    }
    p.rgb = in.rgb;
    p.figure = in.figure;
    std::copy(in.table, in.table + 256, p.table);
    return 1;
}

// Works in two passes: every note is read and the set checked before the output is opened, so a
// wrong set leaves the target untouched; then the rows are copied. Needs at least one path in
// b.pieces, since the first piece is what the others are compared with.
int joinPieces(const RenderOptions& opt) {
    const BatchOptions& b = opt.batch;
    std::vector<Piece> pieces(b.pieces.size());
    std::string why;
    for (size_t k = 0; k < pieces.size(); k++)
        if (!readPiece(b.pieces[k], pieces[k], why)) return badPiece(b.pieces[k], why);
    // The pieces may be named in any order; the row check and the copying below rely on this one.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& x, const Piece& y) { return x.i < y.i; });
    const Piece& one = pieces[0];
    for (const Piece& p : pieces) {
        // check is a char array, so one side becomes a std::string to compare the text and not the
        // addresses.
        if (p.n != one.n || p.width != one.width || p.height != one.height || std::string(p.check) != one.check || p.figure != one.figure ||
            p.rgb != one.rgb)
            return badPiece(p.path, "it is a piece of another picture than " + one.path);
    }
    // Indexed by piece number from 1, entry 0 unused. parsePieceNote keeps i within 1 to n, and n
    // is now known to be the same for all, so the index stays in range.
    std::vector<int> seen(size_t(one.n) + 1, 0);
    for (const Piece& p : pieces) seen[size_t(p.i)]++;
    for (int i = 1; i <= one.n; i++) {
        const std::string name = "piece " + std::to_string(i) + " of " + std::to_string(one.n);
        if (seen[size_t(i)] != 1) return badPiece(b.join, name + (seen[size_t(i)] ? " is given twice" : " is missing"));
    }
    // Each piece must start where the one before ended: 100 rows in 3 pieces run 0+33, 33+33,
    // 66+34.
    int row = 0;
    for (const Piece& p : pieces) {
        if (p.first != row) return badPiece(p.path, "its rows do not follow those of the piece before");
        row += p.rows;
    }
    // Pieces that follow each other without a gap could still end above the bottom row.
    if (row != one.height) return badPiece(b.join, "the pieces do not make up the picture");

    ProgressLine progress;
    progress.on = opt.progress;
    progress.what = "joining " + std::to_string(one.width) + " x " + std::to_string(one.height);
    progress.total = one.height;
    PictureOut out;
    out.kind = kPng;
    out.width = one.width;
    out.height = one.height;
    out.rgb = one.rgb;
    std::copy(one.table, one.table + 256, out.table);
    if (!one.figure.empty()) out.texts.push_back(PngText{kPngFigureKey, one.figure, true});
    std::vector<uint8_t> line;
    try {
        // Holds a single row, 3 bytes a pixel for RGB and 1 for indices. It is allocated before
        // the output is opened, so running out of memory here leaves no new file.
        line.assign(size_t(one.width) * (one.rgb ? 3 : 1), 0);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "korvo-render: out of memory\n");
        return kRenderNotWritten;
    }
    if (!out.open(b.join)) {
        fprintf(stderr, "korvo-render: cannot write %s: %s\n", b.join, out.error.c_str());
        return kRenderNotWritten;
    }
    for (const Piece& p : pieces) {
        PngIn in;
        // Returning from inside this loop drops the unfinished output, because the destructor of
        // OutputFile calls abort().
        if (!in.open(p.path)) return badPiece(p.path, in.error);
        for (int r = 0; r < p.rows; r++) {
            if (interrupted()) {
                // endByInterrupt() never returns and runs no destructors of this function, so the
                // new file has to be dropped by hand first.
                out.abort();
                endByInterrupt();
            }
            if (!in.row(line.data())) return badPiece(p.path, in.error);
            if (!out.row(line.data())) {
                fprintf(stderr, "korvo-render: cannot write %s: %s\n", b.join, out.error.c_str());
                return kRenderNotWritten;
            }
        }
        progress.advance(p.rows);
    }
    if (!out.commit()) {
        fprintf(stderr, "korvo-render: cannot write %s: %s\n", b.join, out.error.c_str());
        return kRenderNotWritten;
    }
    progress.finish();
    return kRenderOk;
}

// Output files streamed to a new file beside their target and put in place only when complete
// (the writers' one output path of files/output.h), so an interrupted or failed write leaves no
// partial file and the previous one intact. Also the PNG row writer and reader the poster, tile
// and join paths share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/codecs.h"
#include "files/output.h"

struct OutputFile {
    StagedFile staged;
    FILE* file = nullptr;
    std::string error;   // what failed, for the message
    // 1 when the new file is open for writing (refusals as openStaged's).
    int open(const std::string& path);
    // Flushes and puts the file in place; 1 on success (else nothing is left of it).
    int commit();
    // Drops the new file; nothing else changes.
    void abort();
    ~OutputFile() { abort(); }

    // --resume: the file is written as it goes to `kept` (TARGET.partial), which a stop
    // leaves for the next run and commit() renames over the target. Opens it to write on
    // after its first `from` bytes (a new file when from is 0).
    std::string kept;
    int openKept(const std::string& path, long from);
};
// The partial file of a target: beside the file a symbolic link names, as the picture is.
std::string keptName(const std::string& path);

// Picture kinds by extension.
enum PictureKind { kNoPicture, kBmp, kGif, kPng };
PictureKind pictureKindOf(const char* path);

// A picture given top row first: a PNG streamed row by row (indexed, or RGB for averaged
// samples), or a BMP or GIF gathered whole and encoded at the end.
struct PictureOut {
    PictureKind kind = kNoPicture;
    int width = 0, height = 0;
    bool rgb = false;          // PNG rows of 3 bytes a pixel
    bool uncompressed = false; // BMP without RLE8
    bool resume = false;       // an indexed PNG goes on from the rows its partial file holds
    Rgb table[256] = {};
    std::vector<PngText> texts;  // PNG texts: the figure, a piece's note
    std::string error;
    // 1 when the target can be written.
    int open(const std::string& path);
    // One row: width bytes (indices) or 3 x width (RGB).
    int row(const uint8_t* data);
    int commit();
    void abort();
    ~PictureOut();

    OutputFile out;
    PngRowWriter indexed;      // indexed PNG
    void* png = nullptr;       // RGB PNG: libpng's write and info structs
    void* info = nullptr;
    std::vector<uint8_t> whole;  // BMP and GIF: the picture, rows bottom-up
    int rows = 0;
    int put(const std::vector<uint8_t>& bytes);   // 1 when written
    int openResumed(const std::string& path);
};

// A PNG read row by row; rows of width bytes (indexed) or 3 x width (RGB).
struct PngIn {
    int width = 0, height = 0;
    bool rgb = false;
    Rgb table[256] = {};
    int colours = 0;           // palette entries (indexed)
    std::string note;          // its korvo piece text ("" none)
    std::string figure;        // the text of the figure it carries ("" none)
    std::string error;
    // Reads the header; 1 when it is an 8-bit indexed or RGB PNG without interlace.
    int open(const std::string& path);
    int row(uint8_t* data);
    void close();
    ~PngIn() { close(); }

    FILE* file = nullptr;
    void* png = nullptr;
    void* info = nullptr;
};

// Inside files/: a picture file decoded in full, ready to replace the working picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/platform.h"

struct PreparedPicture {
    bool gif = false;
    int width = 0, height = 0;   // the picture size that holds the file's picture
    std::vector<uint8_t> bits;   // width x height picture bytes, rows bottom-up
    PalEntry entries[256] = {};  // the palette it brings
    int count = 0;               // entries of it that are installed
    uint64_t fileSize = 0;       // the file it came from, for the figure file's picture check
    std::string note;            // what the load has to say (pictureLoadNote)
};

enum PictureKind { kBmpPicture, kGifPicture, kPngPicture };
// The kind a file's name says: ".gif" or ".png" in any case, else BMP.
PictureKind kindOfName(const std::string& name);
// Reads and decodes a BMP, GIF or PNG file (told by its content; one that starts like none of
// them is read as the kind named); nothing in the program changes. 1 or 0 (detail set).
int preparePicture(const std::string& name, PictureKind named, PreparedPicture& pic);
// The working picture encoded for writing, with the code a short write gives by where it ends.
struct EncodedPicture {
    std::vector<uint8_t> data;
    std::vector<long> ends;  // end of each section
    std::vector<int> codes;  // code of a short write inside that section
    int createCode = 0;      // code when the file cannot be created
};
int encodeBmpPicture(int uncompressed, EncodedPicture& e);
int encodeGifPicture(EncodedPicture& e);
int encodePngPicture(EncodedPicture& e, const SliceRunner* runner = nullptr, const std::vector<PngText>* texts = nullptr);
// Sets the code of a write that stopped after `done` bytes (-1: not created); returns 0.
int failedPictureWrite(long done, const EncodedPicture& e);

// Gives the working picture the file's size, bytes and palette (slot 10, made current).
int placePicture(const PreparedPicture& pic);

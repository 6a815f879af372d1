// Inside files/: a picture file decoded in full, ready to replace the working picture.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct PreparedPicture {
    bool gif = false;
    int width = 0, height = 0;   // the picture size the file asks for
    std::vector<uint8_t> bits;   // width x height picture bytes, rows bottom-up
    PalEntry entries[256] = {};  // the palette it brings
    int count = 0;               // entries of it that are installed
};

// Reads and decodes a BMP or GIF file; nothing in the program changes. 1 or 0 (detail set).
int preparePicture(const std::string& name, bool gif, PreparedPicture& pic);
// Gives the working picture the file's size, bytes and palette (slot 10, made current).
int placePicture(const PreparedPicture& pic);

// The thumbnail pictures, checked in as data (regenerate with korvo-thumbnails).
#include "resources/thumbnails.h"

#include <cstdio>

#include "resources/thumbnails_data.inc"

const uint8_t* thumbnailData(int index, size_t& size) {
    if (index < 0 || index >= kThumbnailCount) {
        size = 0;
        return nullptr;
    }
    size = kThumbnails[index].size;
    return kThumbnails[index].data;
}

void thumbnailName(int index, char out[12]) { std::snprintf(out, 12, "P%02dBITMAP", index % 100); }

// The example thumbnails P00BITMAP..P09BITMAP: BMP files (96 x 72, 8 bits, RLE8) made by
// the program's own engine from the ten example presets (tools/make_thumbnails.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// The BMP bytes of thumbnail index (0..9) and their number; null for any other index.
const uint8_t* thumbnailData(int index, size_t& size);
// The resource name of a thumbnail: "P" and two digits, then "BITMAP".
void thumbnailName(int index, char out[12]);

// The BMP, GIF and PNG decoders on memory buffers (FUZZ_BMP, FUZZ_GIF or FUZZ_PNG).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_BMP)
    BmpInfo info;
    if (bmpParse(data, size, info)) {
        PalEntry pal[256];
        bmpPalette(info, pal);
        Rgb shown[256] = {};
        for (int i = 0; i < 256; i++) shown[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
        std::vector<uint8_t> out;
        int w = 0, h = 0;
        bmpDecode(data, size, info, shown, 640, 480, out, w, h);
    }
#elif defined(FUZZ_GIF)
    // Kept to 640 x 480 as the BMP decoder above, so that a large screen costs no more than
    // a small one and the fuzzer stays fast; the picture loads see the full size.
    GifPicture picture;
    ReadProblem why;
    gifDecode(data, size, 640, 480, picture, why);
#elif defined(FUZZ_PNG)
    PngPicture picture;
    ReadProblem why;
    if (pngDecode(data, size, 640, 480, picture, why) && !picture.tableSize) {
        // A true-colour picture's own colours, or the palette chosen for it.
        Rgb table[256];
        int n = 0;
        paletteForColours(picture.pixels, picture.keptw, picture.kepth, 236, table, n);
    }
#endif
    return 0;
}

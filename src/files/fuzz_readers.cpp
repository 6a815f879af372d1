// libFuzzer targets of the file readers: FUZZ_READER_bmp, FUZZ_READER_gif or FUZZ_READER_kv
// picks the reader. None may crash, leak or read out of bounds on any input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/codecs.h"
#include "files/internal.h"
#include "surfaces/surfaces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_READER_bmp)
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
#elif defined(FUZZ_READER_gif)
    GifImage image;
    int code = 0;
    if (gifDecode(data, size, image, code)) {
        for (int v = 0; v < 256; v++) gifNearest(image, v, 236);
    }
#elif defined(FUZZ_READER_kv)
    static const bool started = startSurfaces() == 1;
    if (!started) return 0;
    FileOptions opt;
    opt.dataonly = size > 0 && (data[size - 1] & 1);  // a full load also looks for a picture that is not there
    loadParameterBuffer(std::vector<uint8_t>(data, data + size), "/nonexistent/fuzz.kv", opt);
#endif
    return 0;
}

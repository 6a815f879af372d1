// A colour table for a true-colour picture: its own colours when they are few enough, else a
// palette chosen for the picture by libimagequant and the picture remapped to it.
#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "files/codecs.h"

namespace {

uint32_t key(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// The picture's colours in the order they first appear, when they are at most `most`.
bool ownColours(std::vector<uint8_t>& pixels, size_t count, int most, Rgb table[256], int& n) {
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<uint8_t> out(count);
    uint32_t last = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = &pixels[3 * i];
        const uint32_t k = key(p);
        if (k != last) {
            auto it = index.find(k);
            if (it == index.end()) {
                if (int(index.size()) == most) return false;
                table[index.size()] = Rgb{p[0], p[1], p[2]};
                it = index.emplace(k, uint8_t(index.size())).first;
            }
            last = k;
            lastIndex = it->second;
        }
        out[i] = lastIndex;
    }
    n = std::max<int>(int(index.size()), 1);
    pixels = std::move(out);
    return true;
}

struct LiqFree {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_image* i) const { liq_image_destroy(i); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};

bool chosenColours(std::vector<uint8_t>& pixels, int width, int height, int most, Rgb table[256], int& n) {
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> rgba(4 * count);
    for (size_t i = 0; i < count; i++) {
        rgba[4 * i] = pixels[3 * i];
        rgba[4 * i + 1] = pixels[3 * i + 1];
        rgba[4 * i + 2] = pixels[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    // Pictures above a million pixels take the fastest setting: a 6400 x 4800 one takes 0.7 s
    // instead of 4.5 s, its colours a little further off.
    const int speed = count > (size_t(1) << 20) ? 10 : 4;
    if (!attr || liq_set_max_colors(attr.get(), most) != LIQ_OK || liq_set_speed(attr.get(), speed) != LIQ_OK)
        return false;
    std::unique_ptr<liq_image, LiqFree> image(liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0));
    liq_result* made = nullptr;
    if (!image || liq_image_quantize(image.get(), attr.get(), &made) != LIQ_OK) return false;
    std::unique_ptr<liq_result, LiqFree> result(made);
    std::vector<uint8_t> out(count);
    if (liq_write_remapped_image(result.get(), image.get(), out.data(), out.size()) != LIQ_OK) return false;
    const liq_palette* palette = liq_get_palette(result.get());
    n = int(palette->count);
    for (int i = 0; i < n; i++) table[i] = Rgb{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
    pixels = std::move(out);
    return n > 0;
}

}  // namespace

bool paletteForColours(std::vector<uint8_t>& pixels, int width, int height, int most, Rgb table[256], int& n) {
    const size_t count = size_t(width) * size_t(height);
    if (count == 0) {
        n = 1;
        table[0] = Rgb{0, 0, 0};
        return true;
    }
    return ownColours(pixels, count, most, table, n) || chosenColours(pixels, width, height, most, table, n);
}

// Picture loads that once stalled: a 6400 x 4800 true-colour BMP of noise, a GIF of many
// image descriptors each claiming 65535 x 65535, a 1 x 1 GIF followed by megabytes of image
// data, sparse files of gigabytes that start like a BMP or a GIF, a BMP whose header claims
// more than its file holds, and a 6400 x 4800 true-colour PNG given a palette of its own.
// Prints the load time, the bytes read and the peak memory of the process for each.
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "files/files.h"
#include "files/internal.h"
#include "surfaces/surfaces.h"

namespace {

std::string tempFile(const char* name) { return std::string("/tmp/korvo-picture-bench-") + name; }

void save(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) perror(path.c_str());
    if (f) fclose(f);
}

std::vector<uint8_t> noiseBmp(int w, int h) {
    std::vector<uint8_t> f;
    const uint32_t stride = uint32_t(w) * 3, size = stride * uint32_t(h);
    put8(f, 'B'), put8(f, 'M'), put32le(f, 54 + size), put32le(f, 0), put32le(f, 54);
    put32le(f, 40), put32le(f, uint32_t(w)), put32le(f, uint32_t(h)), put16le(f, 1), put16le(f, 24);
    for (int i = 0; i < 6; i++) put32le(f, 0);
    std::mt19937 rng(1);
    f.resize(54 + size_t(size));
    for (size_t i = 54; i < f.size(); i += 4) {
        const uint32_t v = rng();
        for (size_t k = 0; k < 4 && i + k < f.size(); k++) f[i + k] = uint8_t(v >> (8 * k));
    }
    return f;
}

std::vector<uint8_t> gifHeader(int w, int h) {
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(f, w), put16le(f, h), put8(f, 0x80), put8(f, 0), put8(f, 0);
    for (int i = 0; i < 6; i++) put8(f, i * 40);
    return f;
}

// 80 000 images of 65535 x 65535, each one pixel of data (code size 2: clear, 0, end).
std::vector<uint8_t> manyImages() {
    std::vector<uint8_t> f = gifHeader(65535, 65535);
    const uint8_t image[] = {',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0};
    for (int i = 0; i < 80000; i++) putBytes(f, image, sizeof image);
    put8(f, ';');
    return f;
}

// A 1 x 1 image whose data goes on for 10 MB (clear code and literal 1, over and over).
std::vector<uint8_t> longData() {
    std::vector<uint8_t> f = gifHeader(1, 1);
    const uint8_t desc[] = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2};
    putBytes(f, desc, sizeof desc);
    // Code size 2 at 3 bits: clear (4), 1, ... packed into bytes; any valid pattern will do.
    const uint8_t pattern[] = {0x0C, 0x83, 0x30};  // 4,1,4,1,4,1,4,1 at 3 bits each
    for (int b = 0; b < 10 * 1024 * 1024 / 255; b++) {
        put8(f, 255);
        for (int i = 0; i < 255; i++) put8(f, pattern[i % 3]);
    }
    put8(f, 0);
    put8(f, ';');
    return f;
}

// A smooth true-colour ramp of w x h pixels: far more colours than the palette holds.
std::vector<uint8_t> rampPng(int w, int h) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            row[size_t(3 * x)] = uint8_t(x * 255 / w);
            row[size_t(3 * x + 1)] = uint8_t(y * 255 / h);
            row[size_t(3 * x + 2)] = uint8_t((x + y) & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Loads the file `data` makes (made `size` bytes long, sparse, when that is larger).
void timeLoad(const char* name, const std::vector<uint8_t>& data, uint64_t size = 0, const char* ext = ".bmp") {
    const std::string path = tempFile(name) + ext;
    save(path, data);
    if (size > data.size() && truncate(path.c_str(), off_t(size)) != 0) perror(path.c_str());
    size = std::max<uint64_t>(size, data.size());
    const long before = peakKb();
    filestate.bytesRead = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = loadPictureNamed(path.c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("%-38s %8.1f MB file  %s  %7.3f s  read %9.1f KB  peak memory %6.0f MB (%+.0f MB)\n", name,
           double(size) / 1048576.0, ok ? "loaded " : "refused", s, double(filestate.bytesRead) / 1024.0,
           peakKb() / 1024.0, (peakKb() - before) / 1024.0);
    remove(path.c_str());
}

}  // namespace

int main() {
    if (!startSurfaces()) return 1;
    timeLoad("6400 x 4800 true-colour noise BMP", noiseBmp(6400, 4800));
    timeLoad("80 000 images of 65535 x 65535", manyImages());
    timeLoad("1 x 1 GIF with 10 MB of data", longData());
    timeLoad("sparse 3 GB file starting with BM", {'B', 'M'}, 3ull << 30);
    timeLoad("sparse 1 GB file starting with GIF89a", {'G', 'I', 'F', '8', '9', 'a'}, 1ull << 30, ".gif");
    std::vector<uint8_t> claims = noiseBmp(4, 4);
    set32le(claims, 18, 30000);
    set32le(claims, 22, 30000);
    timeLoad("BMP claiming 30000 x 30000 in 1 MB", claims, 1 << 20);
    timeLoad("6400 x 4800 true-colour ramp PNG", rampPng(6400, 4800), 0, ".png");
    releaseSurfaces();
    return 0;
}

// Picture loads that once stalled: a 6400 x 4800 true-colour BMP of noise, a GIF of many
// image descriptors each claiming 65535 x 65535, and a 1 x 1 GIF followed by megabytes of
// image data. Prints the load time and the peak memory of the process for each.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "files/files.h"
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

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void timeLoad(const char* name, const std::vector<uint8_t>& data) {
    const std::string path = tempFile(name);
    save(path, data);
    const long before = peakKb();
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = loadPictureNamed(path.c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("%-34s %7.1f MB file  %s  %7.3f s  peak memory %6.0f MB (%+.0f MB)\n", name, data.size() / 1048576.0,
           ok ? "loaded" : "refused", s, peakKb() / 1024.0, (peakKb() - before) / 1024.0);
    remove(path.c_str());
}

}  // namespace

int main() {
    if (!startSurfaces()) return 1;
    timeLoad("6400 x 4800 true-colour noise BMP", noiseBmp(6400, 4800));
    timeLoad("80 000 images of 65535 x 65535", manyImages());
    timeLoad("1 x 1 GIF with 10 MB of data", longData());
    releaseSurfaces();
    return 0;
}

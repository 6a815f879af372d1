// Golden pictures: a plot's whole 640x480 picture checked by the checksum of its bytes against
// a table in tests/data/golden/. KORVO_REBUILD_GOLDEN=1 rewrites the table's entry;
// KORVO_GOLDEN_DUMP=DIR writes the figure area as DIR/NAME.ppm for review. Every case runs at
// each of kGoldenThreads against the same checksum.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "plot_harness.h"

// One thread, a few, more than the pieces of some scans.
inline const int kGoldenThreads[] = {1, 3, 16};

// The figure area as a PPM: inside the set black, other entries around a colour wheel,
// unwritten or out-of-range bytes white.
inline void dumpGoldenArea(const PlotHarness& h, const std::string& path) {
    int x0 = (kPicW - fig.rsteps) / 2, y0 = (kPicH - fig.isteps) / 2;
    if (fig.sector != 0) {
        x0 = (kPicW / 2 - fig.rsteps) / 2 + (fig.sector % 2 == 0 ? kPicW / 2 : 0);
        y0 = (kPicH / 2 - fig.isteps) / 2 + (fig.sector >= 3 ? kPicH / 2 : 0);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", fig.rsteps, fig.isteps);
    for (int y = y0; y < y0 + fig.isteps; y++)
        for (int x = x0; x < x0 + fig.rsteps; x++) {
            int b = h.at(x, y);
            unsigned char rgb[3] = {0, 0, 0};
            if (b >= 10 && b < 245) {
                int v = (b - 10) * 7 % 256;
                rgb[0] = static_cast<unsigned char>(v);
                rgb[1] = static_cast<unsigned char>((v * 3 + 80) % 256);
                rgb[2] = static_cast<unsigned char>(255 - v);
            } else if (b != 245) {
                rgb[0] = rgb[1] = rgb[2] = 255;
            }
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

// Checks the harness's picture against the checksum stored for `name` in `table` (or stores it).
inline void checkGolden(const char* table, const std::string& name, const PlotHarness& h) {
    char sum[32];
    snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(h.checksum()));
    if (const char* dir = getenv("KORVO_GOLDEN_DUMP")) dumpGoldenArea(h, std::string(dir) + "/" + name + ".ppm");
    std::map<std::string, std::string> goldens;
    {
        std::ifstream in(table);
        std::string n, s;
        while (in >> n >> s) goldens[n] = s;
    }
    if (getenv("KORVO_REBUILD_GOLDEN")) {
        goldens[name] = sum;
        std::ofstream out(table, std::ios::trunc);
        for (const auto& [n, s] : goldens) out << n << ' ' << s << '\n';
        return;
    }
    auto it = goldens.find(name);
    ASSERT_NE(it, goldens.end()) << "no stored checksum for " << name;
    EXPECT_EQ(it->second, sum) << name;
}

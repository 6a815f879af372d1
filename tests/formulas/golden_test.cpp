// Every formula plotted through the engine, in complex and in hypercomplex mode: the
// example figure of each formula at 96x72, checked by the checksum of the 640x480 picture.
// KORVO_REBUILD_GOLDEN=1 rewrites tests/data/golden/formulas.txt; KORVO_GOLDEN_DUMP=DIR
// writes each figure area as DIR/NAME.ppm for review. Every case is plotted at several thread
// counts against the same checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/threadpool.h"
#include "../engine/live_plot.h"
#include "figure/figure.h"
#include "figure/fpsig.h"

namespace {

const char* const kGoldenFile = KORVO_TEST_DATA "/golden/formulas.txt";
constexpr int kW = 640, kH = 480;

struct Case {
    int slot;   // formula slot 1..10
    int hyper;  // 1: hypercomplex mode
    std::string name() const { return std::string(hyper ? "hyper_p" : "complex_p") + char('0' + slot - 1); }
};

std::vector<Case> allCases() {
    std::vector<Case> v;
    for (int hyper = 0; hyper <= 1; hyper++)
        for (int slot = 1; slot <= 10; slot++) v.push_back({slot, hyper});
    return v;
}

// The example figure of the formula, reduced to 96x72 and switched to the mode.
void setupFigure(const Case& c) {
    templateload = 0;
    storedwidth = storedheight = 0;
    picwidth = kW;
    picheight = kH;
    palcolors = 236;
    autocentre = 0;
    memset(&fig, 0, sizeof fig);
    resetfigure(0);
    runExample(c.slot);
    fig.rsteps = 96;
    fig.isteps = 72;
    if (!c.hyper) {
        fig.hj = fig.hk = fig.cj = fig.ck = 0;
    } else if (fig.hj == 0 && fig.hk == 0 && fig.cj == 0 && fig.ck == 0) {
        fig.hj = 0.2;
        fig.hk = 0.1;
        fig.cj = fig.ck = 0.01;
    }
    fpArmFull();
}

uint64_t checksum(const std::vector<uint8_t>& pic) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : pic) h = (h ^ b) * 1099511628211ull;
    return h;
}

std::map<std::string, std::string> readGoldens() {
    std::map<std::string, std::string> m;
    std::ifstream in(kGoldenFile);
    std::string name, sum;
    while (in >> name >> sum) m[name] = sum;
    return m;
}

void writeGoldens(const std::map<std::string, std::string>& m) {
    std::ofstream out(kGoldenFile, std::ios::trunc);
    for (const auto& [name, sum] : m) out << name << ' ' << sum << '\n';
}

uint8_t at(const std::vector<uint8_t>& pic, int x, int y) { return pic[size_t(kH - y - 1) * kW + x]; }

void dumpArea(const std::vector<uint8_t>& pic, const std::string& path) {
    int x0 = (kW - fig.rsteps) / 2, y0 = (kH - fig.isteps) / 2;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fprintf(f, "P6\n%d %d\n255\n", fig.rsteps, fig.isteps);
    for (int y = y0; y < y0 + fig.isteps; y++)
        for (int x = x0; x < x0 + fig.rsteps; x++) {
            int v = (at(pic, x, y) * 37) % 256;
            unsigned char rgb[3] = {static_cast<unsigned char>(v), static_cast<unsigned char>((v * 3 + 80) % 256),
                                    static_cast<unsigned char>(255 - v)};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

const int kThreadCounts[] = {1, 3, 16};

class FormulaGolden : public ::testing::TestWithParam<std::tuple<Case, int>> {
protected:
    void TearDown() override { setThreadCount(0); }
};

TEST_P(FormulaGolden, PictureMatches) {
    const Case& c = std::get<0>(GetParam());
    setThreadCount(std::get<1>(GetParam()));
    setupFigure(c);
    std::vector<uint8_t> pic(kW * kH, 0);
    std::atomic<int> stop{0};
    PlotSettings settings;
    settings.stopflag = &stop;
    ASSERT_EQ(plotLive({pic.data(), kW, kH}, settings), 1);
    EXPECT_EQ(fig.continueflag, 0);

    // A working formula draws a structured picture: many distinct colours in the area.
    std::set<int> colours;
    int x0 = (kW - fig.rsteps) / 2, y0 = (kH - fig.isteps) / 2;
    for (int y = y0; y < y0 + fig.isteps; y++)
        for (int x = x0; x < x0 + fig.rsteps; x++) colours.insert(at(pic, x, y));
    EXPECT_GE(colours.size(), 4u) << c.name();

    char sum[32];
    snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum(pic)));
    if (const char* dir = getenv("KORVO_GOLDEN_DUMP")) dumpArea(pic, std::string(dir) + "/" + c.name() + ".ppm");
    auto goldens = readGoldens();
    if (getenv("KORVO_REBUILD_GOLDEN")) {
        goldens[c.name()] = sum;
        writeGoldens(goldens);
        return;
    }
    auto it = goldens.find(c.name());
    ASSERT_NE(it, goldens.end()) << "no stored checksum for " << c.name();
    EXPECT_EQ(it->second, sum) << c.name();
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaGolden,
                         ::testing::Combine(::testing::ValuesIn(allCases()), ::testing::ValuesIn(kThreadCounts)),
                         [](const ::testing::TestParamInfo<FormulaGolden::ParamType>& i) {
                             return std::get<0>(i.param).name() + "_threads" + std::to_string(std::get<1>(i.param));
                         });

}  // namespace

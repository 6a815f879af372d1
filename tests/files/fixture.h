// A started program state on the headless backend, a scratch folder for files, and helpers
// to read and write whole files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "figure/record.h"
#include "files/files.h"
#include "files/internal.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"

// A file that cannot be opened gives an empty vector, the same as an empty file. Where that
// matters, the tests ask exists() or check the size first.
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter damaged copy leaves no tail of the longer file that stood there
// before.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class FilesTest : public ::testing::Test {
protected:
    std::string dir;

    // The environment points into the scratch folder before the program's state is reset and
    // started. A derived SetUp calls this one first, because path() needs dir.
    void SetUp() override {
        char tmpl[] = "/tmp/korvo-files-XXXXXX";
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        headlessReset();
        resetFileState();
        resetFigureState();
        resetPaletteState();
        resetSurfaceState();
        ASSERT_EQ(startSurfaces(), 1);
        for (int n = 3; n >= 0; n--) resetfigure(n);
    }
    // The folder goes last, once the program state has been reset.
    void TearDown() override {
        resetFileState();
        resetSurfaceState();
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Fills the picture with a pattern of picture bytes 10..245.
    static void pattern(int seed) {
        // The sum wraps at 236, so a byte is at most 10 + 235 = 245. With seed 3 the corner x = y
        // = 0 gets 13.
        for (int y = 0; y < picheight; y++)
            for (int x = 0; x < picwidth; x++)
                picbits[size_t(y) * picwidth + x] = uint8_t(10 + (x / 7 + y / 5 + seed) % 236);
    }
    // Gives slot 0 (current) colours that differ from entry to entry.
    static void colourSlot(int slot, int seed) {
        // Zeroed whole, because the memcpy below also copies the entries from kDistinctEntries on.
        PalEntry e[kPaletteEntries] = {};
        for (int i = 0; i < kDistinctEntries; i++)
            e[i] = PalEntry{uint8_t(i + seed), uint8_t(255 - i), uint8_t((i * 7 + seed) & 0xFF), kPalReserved};
        // Runs before both copies below, so the slot and palstore get the same adjusted colours.
        makeDistinct(e);
        createSlot(slot, e, kDistinctEntries);
        memcpy(palstore[slot], e, sizeof palstore[slot]);
    }
    // A copy, so it still holds the old picture after a load has overwritten picbits.
    static std::vector<uint8_t> picture() { return std::vector<uint8_t>(picbits, picbits + size_t(picwidth) * picheight); }
    static std::vector<PalEntry> entries(int slot) {
        std::vector<PalEntry> e(kDistinctEntries);
        getPaletteEntries(slot, 0, kDistinctEntries, e.data());
        return e;
    }
};

// Flags count here, unlike in the tests' own helpers sameRgb and same, which compare the colour
// alone.
inline bool operator==(const PalEntry& a, const PalEntry& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.flags == b.flags;
}

// A picture that loads clipped, or whose data ends early, says so on the status line.
#include <gtest/gtest.h>

#include <fstream>

#include "files/codecs.h"
#include "fixture.h"
#include "shell/loadsave.h"

namespace {

class LoadNote : public ShellTest {};

TEST_F(LoadNote, AClippedPictureSaysSoOnTheStatusLine) {
    start();
    const int w = 7000, h = 3;
    std::vector<uint8_t> bits(size_t(w) * h, 20);
    Rgb table[256] = {};
    const std::vector<uint8_t> png = encodePng(bits.data(), w, h, w, table);
    const std::string name = dir_ + "/wide.png";
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    loadfilterindex = 9;  // "PNG files only(*.png)"
    headless().fileAnswers.push_back(name);
    headless().status.clear();
    loadCommand();
    EXPECT_EQ(picwidth, 6400);
    EXPECT_EQ(headless().status, name + ": 7000 x 3 pixels, clipped to 6400 x 4800");
}

}  // namespace

// The headless backend records what the program shows and answers boxes as scripted.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"

TEST(Headless, ViewKeepsPictureAndPalette) {
    headlessReset();
    uint8_t bits[6] = {1, 2, 3, 4, 5, 6};  // 3x2, bottom row first
    viewSetPicture(bits, 3, 2);
    EXPECT_EQ(headlessPixel(0, 0), 4);
    EXPECT_EQ(headlessPixel(2, 1), 3);
    EXPECT_EQ(headlessPixel(3, 0), -1);
    PalEntry pal[256] = {};
    pal[7] = {10, 20, 30, kPalReserved};
    viewSetPalette(pal);
    EXPECT_EQ(headless().palette[7].g, 20);
    EXPECT_EQ(headless().paletteChanges, 1);
    viewUpdate(0, 1, 3, 1);
    ASSERT_EQ(headless().updates.size(), 1u);
    EXPECT_EQ(headless().updates[0].y, 1);
}

TEST(Headless, MenusAndBoxes) {
    headlessReset();
    menuAppend(9, 901, "&One");
    menuAppend(9, 902, "&Two");
    menuCheck(901, true);
    menuGrey(902, true);
    menuDelete(901);
    EXPECT_EQ(headless().menu.count(901), 0u);
    EXPECT_EQ(headless().popups[9], std::vector<int>{902});
    EXPECT_TRUE(headless().menu[902].greyed);

    headless().boxAnswers = {kAnswerNo};
    EXPECT_EQ(messageBox("Save?", "Korvo", kBoxYesNo, kIconQuestion), kAnswerNo);
    EXPECT_EQ(messageBox("Again?", "Korvo", kBoxYesNoCancel, kIconQuestion), kAnswerYes);
    ASSERT_EQ(headless().boxes.size(), 2u);
    EXPECT_EQ(headless().boxes[0].text, "Save?");
    beep();
    EXPECT_EQ(headless().beeps, 1);
}

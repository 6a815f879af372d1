// Drawing windows: opening up to 20, switching with pictures, sizes, figures and palettes,
// closing with renumbering and recency, and failed allocations.
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

std::string g_title;
const char* currentTitle() { return g_title.c_str(); }
void setTitle(const char* t) { g_title = t; }

class Windows : public Started {
protected:
    void SetUp() override {
        Started::SetUp();
        // Window 0 was started as "New_Plot". The title with a space differs from that, so a later
        // "New Plot" must have been read through surfaceTitle.
        g_title = "New Plot";
        surfaceTitle = currentTitle;
        surfaceSetTitle = setTitle;
    }
    std::vector<int> recencies() {
        std::vector<int> r;
        for (int i = 0; i < numwindows; i++) r.push_back(drawwin[i].recency);
        return r;
    }
    const HeadlessMenuItem& item(int id) { return headless().menu[id]; }
};

TEST_F(Windows, TwentyWindowsThenNewWindowIsRefused) {
    for (int n = 1; n < kMaxWindows; n++) {
        ASSERT_EQ(newWindow(), 1) << n;
        EXPECT_EQ(curwindow, n);
        // Every item is numbered, with the same name as the first one's.
        EXPECT_EQ(item(kCmdWindow1 + n).label, (n < 9 ? "&" : "") + std::to_string(n + 1) + ": New Plot");
        EXPECT_EQ(item(kCmdWindow1 + n).popup, kPopupWindow);
        EXPECT_FALSE(item(kCmdCloseWindow).greyed);
        EXPECT_EQ(g_title, "New Plot");
    }
    EXPECT_EQ(numwindows, 20);
    EXPECT_TRUE(item(kCmdNewWindow).greyed);
    EXPECT_EQ(headless().popups[kPopupWindow].size(), 19u);
    // The newest window is the most recent; older ones count down from it.
    EXPECT_EQ(drawwin[19].recency, 50);
    EXPECT_EQ(drawwin[0].recency, 31);

    EXPECT_EQ(newWindow(), 0);
    EXPECT_EQ(numwindows, 20);
    EXPECT_EQ(curwindow, 19);
}

TEST_F(Windows, SwitchingCarriesPictureFiguresAndColumnTables) {
    fig.iterations = 111;
    pattern(1);
    coltable1[7] = 123;
    ASSERT_EQ(newWindow(), 1);
    // The new window starts as a copy of the current picture and figures.
    EXPECT_EQ(fig.iterations, 111);
    EXPECT_EQ(picbits[5], static_cast<uint8_t>(5 * 7 + 1));
    // These changes belong to window 1 alone, as window 0's values were stored when the new window
    // opened.
    fig.iterations = 222;
    pattern(2);
    coltable1[7] = 456;
    g_title = "second";

    ASSERT_EQ(switchWindow(0), 1);
    EXPECT_EQ(curwindow, 0);
    EXPECT_EQ(fig.iterations, 111);
    EXPECT_EQ(picbits[5], static_cast<uint8_t>(5 * 7 + 1));
    EXPECT_EQ(coltable1[7], 123);
    EXPECT_EQ(g_title, "New Plot");
    EXPECT_EQ(figurenumber, 0);
    EXPECT_TRUE(item(kCmdUndo).greyed);
    // The two windows trade places: window 0 goes from 49 to 50 and window 1 from 50 to 49.
    EXPECT_EQ(recencies(), (std::vector<int>{50, 49}));

    ASSERT_EQ(switchWindow(1), 1);
    EXPECT_EQ(fig.iterations, 222);
    EXPECT_EQ(picbits[5], static_cast<uint8_t>(5 * 7 + 2));
    EXPECT_EQ(coltable1[7], 456);
    EXPECT_EQ(g_title, "second");
}

TEST_F(Windows, SwitchingToAnotherSizeResizesTheWorkingSurface) {
    pattern(4);
    coltable1[1000] = 77;
    ASSERT_EQ(newWindow(), 1);
    ASSERT_EQ(setPictureSize(640), 1);
    // This call brings the column tables to the new height, so window 1 stores 2 * 480 = 960 at
    // the index where window 0 holds 77.
    resetColumnTables();
    pattern(9);

    ASSERT_EQ(switchWindow(0), 1);
    EXPECT_EQ(picwidth, 1024);
    EXPECT_EQ(picheight, 768);
    EXPECT_EQ(headless().bits, picbits);
    EXPECT_EQ(headless().width, 1024);
    // Rows count from the top here but from the bottom in picbits, so row 0 is row 767 of the
    // pattern: 7161 + 2301 + 4 = 9466, which is 250 in a byte.
    EXPECT_EQ(headlessPixel(1023, 0), static_cast<uint8_t>(1023 * 7 + 767 * 3 + 4));
    EXPECT_EQ(coltable1[1000], 77);
    EXPECT_EQ(coltable1[0], 2 * 768);

    ASSERT_EQ(switchWindow(1), 1);
    EXPECT_EQ(picwidth, 640);
    EXPECT_EQ(drawwin[0].width, 1024);
    EXPECT_EQ(headlessPixel(639, 479), static_cast<uint8_t>(639 * 7 + 9));
    EXPECT_EQ(coltable1[1000], 2 * 480);
}

TEST_F(Windows, WindowPaletteComesBackInSlotTen) {
    cycleKey(kKeyHome);  // window 0's colours differ from every default slot
    PalEntry mine[kPaletteEntries];
    ASSERT_EQ(getPaletteEntries(0, 0, 236, mine), 236);
    ASSERT_EQ(newWindow(), 1);
    cycleKey(kKeyF3);

    ASSERT_EQ(switchWindow(0), 1);
    EXPECT_EQ(palslot, kLoadedSlot);
    EXPECT_EQ(realisedSlot(), kLoadedSlot);
    PalEntry now[kPaletteEntries];
    ASSERT_EQ(getPaletteEntries(kLoadedSlot, 0, 236, now), 236);
    EXPECT_EQ(std::memcmp(now, mine, sizeof(PalEntry) * 236), 0);
    EXPECT_EQ(std::memcmp(palstore[kLoadedSlot], mine, sizeof(PalEntry) * 236), 0);
    // Colour 1 sits at display entry 11, as the picture's colours start 10 entries in.
    EXPECT_EQ(headless().palette[10 + 1].r, mine[1].r);
    EXPECT_EQ(headless().palette[10 + 1].g, mine[1].g);
    // Cycling goes on in the restored colours.
    EXPECT_EQ(cycleKey(kKeyLeft), 1);
    EXPECT_EQ(headless().beeps, 0);

    // Window 1 kept slot 2's colours.
    ASSERT_EQ(switchWindow(1), 1);
    getPaletteEntries(kLoadedSlot, 0, 236, now);
    EXPECT_EQ(std::memcmp(now, palstore[2], sizeof(PalEntry) * 236), 0);
}

TEST_F(Windows, CloseRenumbersAndPicksTheMostRecentWindow) {
    const char* names[] = {"A", "B", "C", "D"};
    g_title = names[0];
    for (int n = 1; n < 4; n++) {
        ASSERT_EQ(newWindow(), 1);
        g_title = names[n];
        fig.iterations = 100 + n;
        pattern(n);
    }
    ASSERT_EQ(switchWindow(1), 1);
    fig.iterations = 101;  // the figure of window B as stored
    ASSERT_EQ(switchWindow(2), 1);
    EXPECT_EQ(recencies(), (std::vector<int>{47, 49, 50, 48}));

    ASSERT_EQ(closeWindow(), 1);
    EXPECT_EQ(numwindows, 3);
    EXPECT_EQ(curwindow, 1);
    EXPECT_EQ(g_title, "B");
    EXPECT_EQ(fig.iterations, 101);
    EXPECT_EQ(recencies(), (std::vector<int>{48, 50, 49}));
    EXPECT_EQ(drawwin[2].title, "D");
    EXPECT_EQ(item(kCmdWindow1 + 2).label, "&3: D");
    relabelWindowItem(0, "Tom & Jerry.kv");  // a name's '&' marks no key
    EXPECT_EQ(item(kCmdWindow1).label, "&1: Tom && Jerry.kv");
    EXPECT_EQ(drawwin[0].title, "Tom & Jerry.kv");
    EXPECT_EQ(headless().menu.count(kCmdWindow1 + 3), 0u);
    EXPECT_FALSE(item(kCmdNewWindow).greyed);
    EXPECT_FALSE(item(kCmdCloseWindow).greyed);

    ASSERT_EQ(closeWindow(), 1);
    ASSERT_EQ(closeWindow(), 1);
    EXPECT_EQ(numwindows, 1);
    EXPECT_TRUE(item(kCmdCloseWindow).greyed);
    EXPECT_EQ(recencies(), (std::vector<int>{50}));
    EXPECT_EQ(closeWindow(), 0);  // the only window stays
    EXPECT_EQ(numwindows, 1);
}

TEST_F(Windows, FailedAllocationsLeaveEverythingAsItWas) {
    ASSERT_EQ(newWindow(), 1);
    // The resize touches only the working surface, so window 1's stored picture is still 1024
    // wide.
    ASSERT_EQ(setPictureSize(640), 1);
    pattern(6);

    // The Store of window 1 must give its picture the new size first: that failing beeps.
    failAllocation(1);
    EXPECT_EQ(newWindow(), 0);
    EXPECT_EQ(headless().beeps, 1);
    EXPECT_EQ(drawwin[1].width, 1024);
    // Storing now gives window 1 its 640 picture, so newWindow below needs no block for that and n
    // counts the four blocks of the new window.
    ASSERT_EQ(storeWindow(), 1);

    // A new window whose blocks cannot all be had.
    for (int n = 1; n <= 4; n++) {
        headlessReset();
        failAllocation(n);
        EXPECT_EQ(newWindow(), 0) << n;
        EXPECT_EQ(numwindows, 2);
        EXPECT_EQ(curwindow, 1);
        EXPECT_EQ(drawwin[2].bits, nullptr);
        EXPECT_EQ(headless().menu.count(kCmdWindow1 + 2), 0u);
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, "Out of memory");
    }

    // Switching to window 0 (1024 wide) needs a larger working surface.
    failAllocation(1);
    EXPECT_EQ(switchWindow(0), 0);
    EXPECT_EQ(curwindow, 1);
    EXPECT_EQ(picwidth, 640);
    // Column 1 of row 479 still holds the 640 pattern, 7 + 1437 + 6 = 1450, which is 170 in a
    // byte, so the failed switch left the picture alone.
    EXPECT_EQ(picbits[479 * 640 + 1], static_cast<uint8_t>(7 + 479 * 3 + 6));

    // Closing window 1 makes window 0 current and needs the same.
    failAllocation(1);
    EXPECT_EQ(closeWindow(), 0);
    EXPECT_EQ(numwindows, 2);
    EXPECT_EQ(curwindow, 1);
    // The closing window's blocks may go only once the larger surface is had, or a failure would
    // leave the current window without its picture.
    EXPECT_NE(drawwin[1].bits, nullptr);
    EXPECT_EQ(picwidth, 640);

    // Zero turns the planned failure off, so the same close can now get its 1024-wide surface.
    failAllocation(0);
    EXPECT_EQ(closeWindow(), 1);
    EXPECT_EQ(picwidth, 1024);
    EXPECT_EQ(numwindows, 1);
}

}  // namespace

// Colour cycling keys: ranges and directions, shuffles, slot switches and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "figure/figure.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"

namespace {

// Entry i carries its own index in red, so moves can be read back as indices.
std::vector<int> indices(int slot) {
    PalEntry e[kPaletteEntries];
    // The returned count sizes the result, so comparing two vectors also compares the number of
    // entries.
    int n = getPaletteEntries(slot, 0, 256, e);
    std::vector<int> out(n);
    for (int i = 0; i < n; i++) out[i] = e[i].r;
    return out;
}

// Each test starts from a slot 0 in which red equals the index, with the palette object, the store
// and the realised view in agreement. A rotation or shuffle can then be read as a permutation of 0
// to 235.
class Cycle : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        resetFigureState();
        resetPaletteState();
        // The defaults come first, so that the test palette created for slot 0 below replaces the
        // default one.
        createPalettes();
        PalEntry e[kPaletteEntries] = {};
        for (int i = 0; i < 236; i++) e[i] = {static_cast<uint8_t>(i), 0, 50, kPalReserved};
        // The store gets the same entries as the palette object, because a later switch back to
        // the slot restores from the store.
        std::memcpy(palstore[0], e, sizeof e);
        createSlot(0, e, 236);
        realisePalette(0);
        fig.startcolor = 20;
        fig.endcolor = 200;
    }
    std::vector<int> identity() {
        std::vector<int> v(236);
        for (int i = 0; i < 236; i++) v[i] = i;
        return v;
    }
};

struct RotationCase {
    int key;
    // b is the first and a the last entry that moves, both included.
    int b, a;   // with startcolor 20, endcolor 200 and 236 entries
    bool down;
};

TEST_F(Cycle, EachRotationKeyMovesItsRangeOnePlace) {
    const RotationCase cases[] = {
        {kKeyLeft, 20, 199, true},      {kKeyRight, 20, 199, false},
        {kKeyUp, 20, 200, true},        {kKeyDown, 20, 200, false},
        {kKeyBackspace, 21, 199, true}, {kKeyEnter, 21, 199, false},
        {kKeyPageUp, 0, 58, true},      {kKeyPageDown, 0, 58, false},
        {kKeyInsert, 59, 235, true},    {kKeyDelete, 59, 235, false},
    };
    for (const RotationCase& c : cases) {
        // Run by hand to return to the identity palette, as otherwise each key would act on the
        // result of the one before.
        SetUp();
        EXPECT_EQ(cycleKey(c.key), 1) << c.key;
        std::vector<int> want = identity();
        // Moving down, each entry takes its upper neighbour's colour and the first wraps to the
        // end. For Left, place 20 shows 21 and place 199 shows 20.
        if (c.down) {
            for (int k = c.b; k < c.a; k++) want[k] = k + 1;
            want[c.a] = c.b;
        } else {
            // The other direction wraps the last colour to the front: for Right, place 21 shows 20
            // and place 20 shows 199.
            for (int k = c.b + 1; k <= c.a; k++) want[k] = k - 1;
            want[c.b] = c.a;
        }
        EXPECT_EQ(indices(0), want) << "key " << c.key;
        // The view follows and the store keeps the moved entries for later switches.
        EXPECT_EQ(headless().palette[10 + c.b].r, want[c.b]) << c.key;
        EXPECT_EQ(palstore[0][c.a].r, want[c.a]) << c.key;
    }
}

TEST_F(Cycle, OppositeKeysRestoreThePaletteExactly) {
    const int pairs[][2] = {{kKeyLeft, kKeyRight},       {kKeyUp, kKeyDown},
                            {kKeyBackspace, kKeyEnter}, {kKeyPageUp, kKeyPageDown},
                            {kKeyInsert, kKeyDelete}};
    for (const auto& p : pairs) {
        // Seven steps there and back also cover colours that wrapped around the end. The palette
        // is not set up again between pairs, so each pair starts from what the last one restored.
        for (int i = 0; i < 7; i++) cycleKey(p[0]);
        for (int i = 0; i < 7; i++) cycleKey(p[1]);
        EXPECT_EQ(indices(0), identity()) << p[0];
    }
}

TEST_F(Cycle, ColourRangeOutsideThePaletteRotatesOnlyWhatIsInside) {
    fig.startcolor = 230;
    fig.endcolor = 300;  // Up: 230..300 clipped to 230..235
    cycleKey(kKeyUp);
    std::vector<int> want = identity();
    for (int k = 230; k < 235; k++) want[k] = k + 1;
    // The wrap happens at the clipped end: 235 receives the colour of 230.
    want[235] = 230;
    EXPECT_EQ(indices(0), want);
    fig.startcolor = 100;
    fig.endcolor = 100;  // an empty range moves nothing
    // With both ends at 100, Left would cover 100..99 and Enter 101..99. Both are empty, so the
    // palette keeps the earlier rotation, which want still describes.
    cycleKey(kKeyLeft);
    cycleKey(kKeyEnter);
    EXPECT_EQ(indices(0), want);
}

TEST_F(Cycle, InterleaveWeavesEachHalf) {
    cycleKey(kKeyHome);
    std::vector<int> got = indices(0);
    // The 236 entries form four blocks of 59. Blocks one and two alternate in places 0 to 117,
    // three and four in 118 to 235: place 0 shows 0, place 1 shows 59, place 2 shows 1 and place
    // 119 shows 177.
    for (int m = 0; m <= 58; m++) {
        EXPECT_EQ(got[2 * m], m);
        EXPECT_EQ(got[2 * m + 1], 59 + m);
        EXPECT_EQ(got[118 + 2 * m], 118 + m);
        EXPECT_EQ(got[119 + 2 * m], 177 + m);
    }
    std::vector<int> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, identity());
}

TEST_F(Cycle, InterleaveWithRegionModeKeepsTheFirstSixty) {
    fig.regionmode = 1;
    cycleKey(kKeyHome);
    std::vector<int> got = indices(0);
    for (int i = 0; i < 60; i++) EXPECT_EQ(got[i], i);
    // Starting at m = 30 skips the sixty fixed entries. The rest of the first half weaves 60..88
    // with 89..117: place 60 shows 60, 61 shows 89, 62 shows 61 and 117 shows 117.
    for (int m = 30; m <= 58; m++) {
        EXPECT_EQ(got[2 * m], 30 + m);
        EXPECT_EQ(got[2 * m + 1], 59 + m);
    }
    for (int m = 0; m <= 58; m++) EXPECT_EQ(got[119 + 2 * m], 177 + m);
    // Sorting back to the identity shows that no colour was lost or doubled, including those in
    // places the loops above do not name.
    std::vector<int> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, identity());
}

TEST_F(Cycle, PairSwapExchangesSecondAndTenthOfEachTen) {
    for (int region = 0; region <= 1; region++) {
        SetUp();
        fig.regionmode = region;
        cycleKey(kKeyEnd);
        std::vector<int> want = identity();
        // The swaps are 1 with 10, 11 with 20 and so on up to 211 with 220, so entry 0 and entries
        // 221 to 235 stay. Region mode begins with 61 and 70.
        for (int i = region ? 60 : 0; i <= 210; i += 10) std::swap(want[i + 1], want[i + 10]);
        EXPECT_EQ(indices(0), want) << region;
        EXPECT_EQ(indices(0)[1], region ? 1 : 10);
        EXPECT_EQ(indices(0)[220], 211);
    }
}

TEST_F(Cycle, SlotKeysSwitchSlotsAndRestoreStoredEntries) {
    // F11 follows F9 directly as slot 9, and the digits begin at 11 with '0' last as 20. Slot 10
    // is reached in another way, by F12.
    const int keys[][2] = {{kKeyF1, 0},  {kKeyF5, 4},   {kKeyF9, 8},  {kKeyF11, 9},
                           {'1', 11},     {'5', 15},     {'9', 19},    {'0', 20}};
    for (const auto& k : keys) {
        EXPECT_EQ(cycleKey(k[0]), 1);
        EXPECT_EQ(palslot, k[1]) << k[0];
        EXPECT_EQ(realisedSlot(), k[1]) << k[0];
    }
    // A return of 0 means the key was not taken, and the slot must stay where the last accepted
    // key put it.
    EXPECT_EQ(cycleKey(kKeyF10), 0);
    EXPECT_EQ(cycleKey('A'), 0);
    EXPECT_EQ(palslot, 20);

    // Cycled colours of slot 0 come back when the user returns to it.
    cycleKey(kKeyF1);
    // The rotation has to reach the store as well as the palette object, since coming back to the
    // slot restores its entries from there.
    cycleKey(kKeyLeft);
    std::vector<int> cycled = indices(0);
    cycleKey(kKeyF2);
    EXPECT_EQ(headless().palette[10].r, 0);  // the default cube of slot 1
    cycleKey(kKeyF1);
    EXPECT_EQ(indices(0), cycled);
    EXPECT_EQ(headless().palette[10 + 20].r, cycled[20]);
}

TEST_F(Cycle, TabAndF12NeedSlotTen) {
    cycleKey(kKeyF3);
    // Without a loaded palette both keys are still taken and return 1, but they change neither
    // slot nor colours and do not beep.
    EXPECT_EQ(cycleKey(kKeyF12), 1);
    EXPECT_EQ(palslot, 2);
    std::vector<int> before = indices(2);
    EXPECT_EQ(cycleKey(kKeyTab), 1);
    EXPECT_EQ(indices(2), before);
    EXPECT_EQ(headless().beeps, 0);

    PalEntry loaded[kPaletteEntries] = {};
    // Red runs backwards, so entry 0 reads 235 once this palette is in use.
    for (int i = 0; i < 236; i++) loaded[i] = {static_cast<uint8_t>(235 - i), 0, 9, kPalReserved};
    createSlot(kLoadedSlot, loaded, 236);
    // Tab copies the loaded colours into the current slot, its store and the view, and stays on
    // slot 2. F12 below moves to the loaded slot itself.
    cycleKey(kKeyTab);
    EXPECT_EQ(palslot, 2);
    EXPECT_EQ(indices(2)[0], 235);
    EXPECT_EQ(palstore[2][0].r, 235);
    EXPECT_EQ(headless().palette[10].r, 235);
    cycleKey(kKeyF12);
    EXPECT_EQ(palslot, kLoadedSlot);
    EXPECT_EQ(realisedSlot(), kLoadedSlot);
}

TEST_F(Cycle, RefusedWhileQuarterflagIsSet) {
    fig.quarterflag = 1;
    // One key of each kind: rotation, shuffle, Tab, function key and digit.
    const int keys[] = {kKeyLeft, kKeyHome, kKeyTab, kKeyF2, '3'};
    for (int key : keys) EXPECT_EQ(cycleKey(key), 0);
    EXPECT_EQ(palslot, 0);
    EXPECT_EQ(indices(0), identity());
}

TEST_F(Cycle, SixteenEntryPalettesOnlySwitchSlots) {
    // The colour count must change before the palettes are created again, because createPalettes
    // builds them with that size.
    palcolors = 16;
    releasePalettes();
    createPalettes();
    realisePalette(0);
    std::vector<int> before = indices(0);
    ASSERT_EQ(before.size(), 16u);
    // The range spans all 16 entries, so an unchanged palette is not just the effect of an empty
    // range.
    fig.startcolor = 0;
    fig.endcolor = 15;
    for (int key : {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyBackspace, kKeyEnter, kKeyPageUp,
                    kKeyPageDown, kKeyInsert, kKeyDelete, kKeyHome, kKeyEnd, kKeyTab}) {
        EXPECT_EQ(cycleKey(key), 1);
    }
    EXPECT_EQ(indices(0), before);
    cycleKey(kKeyF4);
    EXPECT_EQ(palslot, 3);
    // palcolors is a global shared with other tests, so it goes back to 236.
    palcolors = 236;
}

TEST_F(Cycle, CurrentSlotWithoutPaletteBeeps) {
    // Set directly, without a switch, to get a current slot that has no palette. The key is taken,
    // beeps once and must not create one.
    palslot = kLoadedSlot;
    EXPECT_EQ(cycleKey(kKeyLeft), 1);
    EXPECT_EQ(headless().beeps, 1);
    EXPECT_FALSE(slotExists(kLoadedSlot));
}

}  // namespace

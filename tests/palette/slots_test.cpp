// Palette slots: default colours, what the view shows, installing a palette, distinct entries.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "figure/figure.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"

namespace {

// Checks the palette code through the headless backend. The Slots fixture resets backend, figure
// and palette state, then builds the slots and realises slot 0, because the tests share that
// global state. They then change a slot and compare its own entries with its row in palstore or
// with the colours in the view. The Distinct tests need no fixture, since makeDistinct works in
// place on a local array. Colours are compared without flags, so a literal with flags 0 matches a
// reserved entry.
bool sameColour(const PalEntry& a, const PalEntry& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class Slots : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        resetFigureState();
        resetPaletteState();
        createPalettes();
        realisePalette(0);
    }
};

TEST_F(Slots, DefaultColourCubeInEverySlotButTen) {
    PalEntry e[kPaletteEntries];
    for (int k = 0; k < kPaletteSlots; k++) {
        if (k == kLoadedSlot) {
            EXPECT_FALSE(slotExists(k));
            EXPECT_EQ(getPaletteEntries(k, 0, 236, e), 0);
            continue;
        }
        // Asks for 256 but expects 236: the result is the number of entries the slot holds, not
        // the number requested.
        ASSERT_EQ(getPaletteEntries(k, 0, 256, e), 236) << k;
        // i = 9: (32*9 mod 256, 32*1, 0); i = 100: (128, 128, 64); i = 235: (96, 160, 192)
        EXPECT_TRUE(sameColour(e[9], {32, 32, 0, 0}));
        EXPECT_TRUE(sameColour(e[100], {128, 128, 64, 0}));
        EXPECT_TRUE(sameColour(e[235], {96, 160, 192, 0}));
        EXPECT_EQ(e[17].flags, kPalReserved);
        // The byte comparison covers the flags too, which sameColour leaves out.
        EXPECT_EQ(std::memcmp(e, palstore[k], sizeof(PalEntry) * 236), 0);
    }
}

TEST_F(Slots, ViewShowsEntriesAtBytesTenTo245AndFixedSystemColours) {
    // Points into the backend's live palette, so the checks after animatePalette see new colours
    // without fetching it again.
    const PalEntry* v = headless().palette;
    PalEntry e[kPaletteEntries];
    getPaletteEntries(0, 0, 236, e);
    for (int i = 0; i < 236; i++) ASSERT_TRUE(sameColour(v[10 + i], e[i])) << i;
    PalEntry before[20];
    for (int i = 0; i < 10; i++) {
        before[i] = v[i];
        before[10 + i] = v[246 + i];
    }
    EXPECT_TRUE(sameColour(v[0], {0, 0, 0, 0}));
    EXPECT_TRUE(sameColour(v[255], {255, 255, 255, 0}));

    // Animating the realised slot repaints at once; the system colours never move.
    PalEntry red = {200, 0, 0, kPalReserved};
    animatePalette(0, 5, 1, &red);
    EXPECT_TRUE(sameColour(v[15], red));
    for (int i = 0; i < 10; i++) {
        EXPECT_TRUE(sameColour(v[i], before[i]));
        EXPECT_TRUE(sameColour(v[246 + i], before[10 + i]));
    }
    // A slot not realised changes without touching the view.
    int changes = headless().paletteChanges;
    animatePalette(3, 0, 1, &red);
    EXPECT_EQ(headless().paletteChanges, changes);
}

TEST_F(Slots, StoreCurrentPaletteCopiesToSlotTenStore) {
    cycleKey(kKeyLeft);
    storeCurrentPalette();
    PalEntry e[kPaletteEntries];
    getPaletteEntries(0, 0, 236, e);
    EXPECT_EQ(std::memcmp(palstore[kLoadedSlot], e, sizeof(PalEntry) * 236), 0);
    EXPECT_EQ(std::memcmp(workpal, e, sizeof(PalEntry) * 236), 0);
}

// Entries that are all distinct and neither pure black nor white.
void expectDistinct(const PalEntry* e) {
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < kDistinctEntries; i++) {
        EXPECT_FALSE(e[i].r == 0 && e[i].g == 0 && e[i].b == 0) << i;
        EXPECT_FALSE(e[i].r == 255 && e[i].g == 255 && e[i].b == 255) << i;
        EXPECT_TRUE(seen.insert({e[i].r, e[i].g, e[i].b}).second) << "duplicate at " << i;
    }
}

TEST(Distinct, StepsTowardTheNextEntryUntilUnique) {
    PalEntry e[kPaletteEntries] = {};
    // Red counts up with i, so these fillers differ from one another and only the entries
    // overwritten below need a step.
    for (int i = 0; i < kDistinctEntries; i++) e[i] = {static_cast<uint8_t>(i), 200, 7, 1};
    e[0] = {0, 0, 0, 1};        // black, next is larger: +1 on red
    e[1] = {10, 10, 10, 1};
    e[5] = {100, 100, 100, 1};  // duplicate of entry 6
    e[6] = {100, 100, 100, 1};
    e[7] = {50, 150, 100, 1};
    e[8] = {255, 255, 255, 1};  // white, next is smaller: -1 on every component
    e[9] = {200, 200, 200, 1};
    e[20] = {40, 40, 40, 1};    // equal to entry 30; its next entry is larger on red only
    e[21] = {50, 10, 10, 1};
    e[30] = {40, 40, 40, 1};
    makeDistinct(e);
    EXPECT_TRUE(sameColour(e[0], {1, 0, 0, 0}));
    // The next entry is equal, neither larger nor smaller, and the expected step is upward: red
    // 100 becomes 101.
    EXPECT_TRUE(sameColour(e[5], {101, 100, 100, 0}));
    EXPECT_TRUE(sameColour(e[6], {100, 100, 100, 0}));  // no longer collides once 5 moved
    // One step on red is enough to leave white, so green and blue stay at 255.
    EXPECT_TRUE(sameColour(e[8], {254, 255, 255, 0}));
    // Entry 20: red + 1 gives (41, 40, 40), unique.
    EXPECT_TRUE(sameColour(e[20], {41, 40, 40, 0}));
    EXPECT_TRUE(sameColour(e[30], {40, 40, 40, 0}));
    expectDistinct(e);
}

TEST(Distinct, AllEntriesEqualBecomeDistinct) {
    PalEntry e[kPaletteEntries] = {};
    // Black itself is refused, so no entry may keep its colour, and at the start equal neighbours
    // give no direction.
    for (int i = 0; i < kDistinctEntries; i++) e[i] = {0, 0, 0, 1};
    makeDistinct(e);
    expectDistinct(e);
}

TEST_F(Slots, InstallGoesToSlotZeroWithoutSlotTenElseToSlotTen) {
    uint8_t rgb[3 * 236];
    for (int i = 0; i < 236; i++) {
        rgb[3 * i] = static_cast<uint8_t>(i);
        rgb[3 * i + 1] = 9;
        rgb[3 * i + 2] = 9;
    }
    rgb[3 * 4] = rgb[3 * 4 + 1] = rgb[3 * 4 + 2] = 255;  // white entry 4
    // Starts away from the expected result: slot ten does not exist yet, so the install has to
    // move palslot to 0.
    palslot = 3;
    installPalette(rgb, 236);
    EXPECT_EQ(palslot, 0);
    EXPECT_EQ(realisedSlot(), 0);
    PalEntry e[kPaletteEntries];
    ASSERT_EQ(getPaletteEntries(0, 0, 256, e), 236);
    expectDistinct(e);
    EXPECT_TRUE(sameColour(e[3], {3, 9, 9, 0}));
    EXPECT_EQ(e[3].flags, kPalReserved);
    EXPECT_TRUE(sameColour(e[4], {254, 255, 255, 0}));  // next entry is smaller: red - 1
    EXPECT_EQ(std::memcmp(palstore[0], e, sizeof(PalEntry) * 236), 0);
    EXPECT_TRUE(sameColour(headless().palette[10 + 3], e[3]));

    createSlot(kLoadedSlot, e, 236);
    rgb[3 * 3] = 77;
    // Green 50 keeps the new entry 3, (77, 50, 9), apart from entry 77, which is (77, 9, 9). As
    // duplicates, one of them would have to move and red might no longer read 77.
    rgb[3 * 3 + 1] = 50;
    palslot = 2;
    installPalette(rgb, 236);
    EXPECT_EQ(palslot, kLoadedSlot);
    EXPECT_EQ(realisedSlot(), kLoadedSlot);
    getPaletteEntries(kLoadedSlot, 0, 236, e);
    EXPECT_EQ(e[3].r, 77);
    EXPECT_EQ(palstore[kLoadedSlot][3].r, 77);
    // Red is still 3 from the first install, so the second one left slot 0's store alone.
    EXPECT_EQ(palstore[0][3].r, 3);
}

}  // namespace

// Palette editor logic: cell geometry, spread, copy, component changes, reverse, reset, commit
// and following a slot switch.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "figure/figure.h"
#include "palette/editor.h"
#include "platform/headless/headless.h"

namespace {

// Leaves out the flags, so that two entries compare by colour alone.
std::tuple<int, int, int> rgb(const PalEntry& e) { return {e.r, e.g, e.b}; }

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        headlessReset();
        resetFigureState();
        resetPaletteState();
        createPalettes();
        realisePalette(0);
        // Comes last because the editor takes its working and reset copies from the slot that is
        // current at this point.
        editorOpen();
    }
    // Sets an entry in the slot's object and its store, then reopens the editor on it.
    static void setEntries(std::initializer_list<std::pair<int, PalEntry>> entries) {
        PalEntry e[kPaletteEntries];
        // Reads the whole slot first, so that entries not named by the caller keep their colours.
        getPaletteEntries(palslot, 0, kPaletteEntries, e);
        for (auto& [i, v] : entries) e[i] = v;
        animatePalette(palslot, 0, slotCount(palslot), e);
        std::memcpy(palstore[palslot], e, sizeof e);
        // Reopening takes new copies, so editorreset already contains the changed entries.
        // Comparisons with it then show only what the editor did afterwards.
        editorOpen();
    }
    static PalEntry shown(int entry) { return headless().palette[entry + kFirstPictureByte]; }
};

TEST_F(Editor, OpenSelectsEntryZeroWithoutMode) {
    // Selection and mode are set to other values first, so that the checks prove they were reset
    // by opening.
    editorsel = 17;
    editormode = kEditCopy;
    editorOpen();
    EXPECT_EQ(editorsel, 0);
    EXPECT_EQ(editormode, kEditNone);
    EXPECT_EQ(editorslot, 0);
    EXPECT_EQ(std::memcmp(editorpal, editorreset, sizeof editorpal), 0);
    EXPECT_EQ(rgb(editorpal[100]), rgb(palstore[0][100]));
}

TEST_F(Editor, CellUnderAPoint) {
    // Half dialog units from the grid's top-left; a shared border belongs to the lower cell.
    const struct {
        int x, y, cell;
    } cases[] = {
        {0, 0, 0},      {12, 12, 0},    {13, 0, 1},     {13, 13, 30},   {336, 0, 27},
        {348, 0, 28},   {349, 0, -1},   {0, 84, 174},   {0, 85, 203},   {0, 96, 203},
        {0, 97, 232},   {36, 100, 234}, {37, 100, 235}, {48, 108, 235}, {49, 100, -1},
        {0, 109, -1},   {-1, 0, -1},    {200, 108, -1},
    };
    // Cells are 12 units apart, 29 to a row. (13, 13) is column 1 of row 1, so 29 + 1 = 30, while
    // (12, 12) lies on a border and still belongs to cell 0. The last row holds only cells 232 to
    // 235, so (49, 100) is outside.
    for (const auto& c : cases) EXPECT_EQ(editorCellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
    int x, y;
    // 235 = 8 * 29 + 3, which puts its corner at 3 * 12 = 36 and 8 * 12 = 96.
    editorCellPos(235, x, y);
    EXPECT_EQ(x, 36);
    EXPECT_EQ(y, 96);
}

TEST_F(Editor, SpreadRampsBetweenTheTwoEntries) {
    setEntries({{10, {0, 0, 0, 1}}, {20, {200, 0, 0, 1}}});
    editorsel = 10;
    ASSERT_EQ(editorStartMode(kEditSpread), 1);
    EXPECT_EQ(editorClick(20), 1);
    // Ten places and a difference of 200 make steps of 20. Both end entries keep their own
    // colours.
    for (int i = 11; i < 20; i++) EXPECT_EQ(editorpal[i].r, 20 * (i - 10)) << i;
    EXPECT_EQ(editorpal[15].r, 100);
    EXPECT_EQ(editorpal[10].r, 0);
    EXPECT_EQ(editorpal[20].r, 200);
    EXPECT_EQ(editorsel, 20);
    EXPECT_EQ(editormode, kEditNone);
    // Stored and shown at once.
    EXPECT_EQ(palstore[0][15].r, 100);
    EXPECT_EQ(shown(15).r, 100);
}

TEST_F(Editor, SpreadAroundTheEndOfThePalette) {
    // n = 3 - 230 + 236 = 9: steps of 90 / 9 = 10 in green, through 231..235 and 0..2.
    setEntries({{230, {0, 10, 90, 1}}, {3, {90, 100, 0, 1}}});
    editorsel = 230;
    editorStartMode(kEditSpread);
    editorClick(3);
    // The places in the order the ramp visits them, past the end of the palette and on from 0.
    const int order[] = {231, 232, 233, 234, 235, 0, 1, 2};
    for (int k = 0; k < 8; k++) {
        const PalEntry& e = editorpal[order[k]];
        // Red and green rise by 10 per place while blue falls from 90, so the wrap is checked for
        // both signs of the step.
        EXPECT_EQ(rgb(e), std::make_tuple(10 * (k + 1), 10 + 10 * (k + 1), 90 - 10 * (k + 1))) << order[k];
        EXPECT_EQ(e.flags, kPalReserved);
    }
    EXPECT_EQ(rgb(editorpal[3]), std::make_tuple(90, 100, 0));
    // The neighbours just outside the run must be untouched, which shows that the ramp went the
    // short way through the end.
    EXPECT_EQ(rgb(editorpal[229]), rgb(editorreset[229]));
    EXPECT_EQ(rgb(editorpal[4]), rgb(editorreset[4]));
}

TEST_F(Editor, SpreadThatTruncatesARunningSum) {
    // Steps of 100 / 3: 33.33, 66.67 truncate to 33 and 66.
    setEntries({{50, {0, 0, 0, 1}}, {53, {100, 0, 0, 1}}});
    editorsel = 50;
    editorStartMode(kEditSpread);
    editorClick(53);
    // 33.33 and 66.67 both lose their fraction. Rounding to nearest would give 67 for the second.
    EXPECT_EQ(editorpal[51].r, 33);
    EXPECT_EQ(editorpal[52].r, 66);
}

TEST_F(Editor, SpreadToANeighbourOrItselfChangesNothing) {
    // Between 7 and 8 lies no entry to fill, and 7 to itself must not be taken as a full turn
    // through the palette. The click still ends the mode and moves the selection.
    for (auto [s, c] : {std::pair{7, 8}, std::pair{7, 7}}) {
        editorOpen();
        editorsel = s;
        editorStartMode(kEditSpread);
        editorClick(c);
        EXPECT_EQ(std::memcmp(editorpal, editorreset, sizeof editorpal), 0) << s << "->" << c;
        EXPECT_EQ(editormode, kEditNone);
        EXPECT_EQ(editorsel, c);
    }
}

TEST_F(Editor, CopyTakesTheSelectedColour) {
    setEntries({{5, {11, 22, 33, 1}}});
    editorsel = 5;
    ASSERT_EQ(editorStartMode(kEditCopy), 1);
    // The other mode is refused while one is active.
    EXPECT_EQ(editorStartMode(kEditSpread), 0);
    EXPECT_EQ(editormode, kEditCopy);
    // The click gives the source colour to the clicked entry, not the other way round, and then
    // selects it.
    editorClick(40);
    EXPECT_EQ(rgb(editorpal[40]), std::make_tuple(11, 22, 33));
    EXPECT_EQ(rgb(palstore[0][40]), std::make_tuple(11, 22, 33));
    EXPECT_EQ(editorsel, 40);
    EXPECT_EQ(editormode, kEditNone);
    // Without a mode a click only selects.
    editorClick(41);
    EXPECT_EQ(rgb(editorpal[41]), rgb(editorreset[41]));
    EXPECT_EQ(editorsel, 41);
}

TEST_F(Editor, ComponentChangesAreClampedStoredAndShown) {
    editorsel = 100;  // (128, 128, 64)
    const struct {
        int component, value, stored;
        int result;
    } cases[] = {{0, 77, 77, 1}, {1, 300, 255, 1}, {2, -4, 0, 1}, {0, 77, 77, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(editorSetComponent(c.component, c.value), c.result);
        const PalEntry e = palstore[0][100];
        EXPECT_EQ(c.component == 0 ? e.r : c.component == 1 ? e.g : e.b, c.stored);
        // The view must match the store after each row, even the one that changes nothing.
        EXPECT_EQ(rgb(shown(100)), rgb(e));
    }
}

TEST_F(Editor, ReverseOrdersTheRangeFirst) {
    // Ends outside the palette, or not in rising order, are replaced. 300..10 becomes the full
    // 0..235 rather than 10..300, and 20..20 becomes 20..235.
    const struct {
        int start, end;
        int wantStart, wantEnd;
    } cases[] = {
        {0, 235, 0, 235}, {300, 10, 0, 235}, {10, 400, 10, 235}, {-5, 20, 0, 20}, {20, 20, 20, 235},
    };
    for (const auto& c : cases) {
        SetUp();
        fig.startcolor = c.start;
        fig.endcolor = c.end;
        PalEntry before[kPaletteEntries];
        std::memcpy(before, palstore[0], sizeof before);
        editorReverse();
        EXPECT_EQ(fig.startcolor, c.wantStart) << c.start << ".." << c.end;
        EXPECT_EQ(fig.endcolor, c.wantEnd) << c.start << ".." << c.end;
        for (int i = 0; i < 236; i++) {
            const bool inside = i >= c.wantStart && i <= c.wantEnd;
            // Inside the range the source is mirrored: for 10..235, entry 10 shows the old 235 and
            // entry 235 the old 10. Other entries keep their colour.
            const int from = inside ? c.wantStart + c.wantEnd - i : i;
            ASSERT_EQ(rgb(shown(i)), rgb(before[from])) << i;
        }
        // The store keeps the old order until the next commit or change.
        EXPECT_EQ(std::memcmp(palstore[0], before, sizeof before), 0);
    }
}

TEST_F(Editor, ResetGoesBackToTheOpeningColours) {
    editorsel = 9;
    editorSetComponent(0, 1);
    // Leaves a mode active, so that reset has a mode, a selection and a changed colour to undo.
    editorStartMode(kEditCopy);
    editorReset();
    EXPECT_EQ(editormode, kEditNone);
    EXPECT_EQ(editorsel, 0);
    EXPECT_EQ(std::memcmp(palstore[0], editorreset, sizeof editorreset), 0);
    EXPECT_EQ(rgb(shown(9)), rgb(editorreset[9]));
}

TEST_F(Editor, CommitMakesTheEntriesDistinct) {
    // One black, one white and a pair of equal entries are the cases that the commit has to alter.
    setEntries({{1, {0, 0, 0, 1}}, {2, {255, 255, 255, 1}}, {3, {5, 6, 7, 1}}, {4, {5, 6, 7, 1}}});
    editorCommit();
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 236; i++) seen.insert(rgb(palstore[0][i]));
    // A set keeps equal colours once, so a size of 236 means that no two entries share a colour.
    EXPECT_EQ(seen.size(), 236u);
    EXPECT_EQ(seen.count({0, 0, 0}), 0u);
    EXPECT_EQ(seen.count({255, 255, 255}), 0u);
    EXPECT_EQ(rgb(shown(4)), rgb(palstore[0][4]));
}

TEST_F(Editor, FollowsASlotSwitchOrAnInvalidatedSlot) {
    // The editor is already on the current slot, so there is nothing to load and the result is 0.
    EXPECT_EQ(editorFollowSlot(), 0);
    PalEntry other[kPaletteEntries] = {};
    for (int i = 0; i < 236; i++) other[i] = {static_cast<uint8_t>(i), 1, 2, 1};
    // The store is filled before the switch, and the editor must then show these colours.
    std::memcpy(palstore[3], other, sizeof other);
    switchSlot(3);
    EXPECT_EQ(editorFollowSlot(), 1);
    EXPECT_EQ(editorslot, 3);
    EXPECT_EQ(rgb(editorpal[100]), std::make_tuple(100, 1, 2));
    // Both copies are reloaded, so a later reset returns to the colours of slot 3, not to those of
    // the slot left behind.
    EXPECT_EQ(rgb(editorreset[100]), std::make_tuple(100, 1, 2));
    EXPECT_EQ(editorFollowSlot(), 0);
    // -1 matches no slot, so the editor loads again although the current slot has not changed.
    editorslot = -1;
    EXPECT_EQ(editorFollowSlot(), 1);
}

}  // namespace

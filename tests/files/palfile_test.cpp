// Palette files on disk: the byte layout, round trips, distinct entries, the codes, the
// redraw in the current slot's colours, and saves that keep the old file on failure.
#include "fixture.h"

namespace {

// Each palette entry takes four bytes, so 1024 bytes hold the 256 entries of one slot.
constexpr size_t kSlotBytes = 1024;
// Five bytes of magic and then the 21 slots with nothing between them: 5 + 21 * 1024 = 21509
// bytes.
constexpr size_t kPlSize = 5 + 21 * kSlotBytes;

class PalFile : public FilesTest {
protected:
    // Every slot gets its own distinct colours (slot 10 too).
    void colourAll() {
        for (int k = 0; k < kPaletteSlots; k++) colourSlot(k, 3 * k + 1);
    }
    // Returns a copy of the raw bytes, so a result taken before the slots are recoloured still
    // holds the old colours.
    static std::vector<uint8_t> store() {
        auto* p = reinterpret_cast<const uint8_t*>(palstore);
        return std::vector<uint8_t>(p, p + sizeof palstore);
    }
};

TEST_F(PalFile, AllSlotsComeBackByteForByte) {
    colourAll();
    const auto saved = store();
    ASSERT_EQ(savePaletteFile(path("colours.kv").c_str()), 1);  // the name takes ".pl"
    EXPECT_FALSE(exists(path("colours.kv")));
    auto f = readFile(path("colours.pl"));
    ASSERT_EQ(f.size(), kPlSize);
    // Five bytes are compared, not four, so the zero that ends the string must be in the file too.
    EXPECT_EQ(memcmp(f.data(), "KPAL", 5), 0);
    EXPECT_EQ(memcmp(&f[5], saved.data(), saved.size()), 0);

    // Without new colours in every slot the comparison after the load would pass even if the load
    // did nothing.
    for (int k = 0; k < kPaletteSlots; k++) colourSlot(k, 200 + k);
    // Any value but -1 will do here; it proves that the load itself resets editorslot.
    editorslot = 4;
    ASSERT_EQ(loadPaletteFile(path("colours").c_str()), 1);
    EXPECT_EQ(store(), saved);
    EXPECT_EQ(editorslot, -1);
}

TEST_F(PalFile, LoadedSlotsAreMadeDistinct) {
    colourAll();
    ASSERT_EQ(savePaletteFile(path("d.pl").c_str()), 1);
    auto f = readFile(path("d.pl"));
    // Slot 7: entries 0 and 1 equal, entry 2 black, entry 3 white.
    uint8_t* s7 = &f[5 + 7 * kSlotBytes];
    // Only the three colour bytes matter to this test. Entry i starts at s7 + 4 * i, and the two
    // memset calls leave the fourth byte of entries 2 and 3 alone.
    memcpy(s7 + 4, s7, 4);
    memset(s7 + 8, 0, 3);
    memset(s7 + 12, 255, 3);
    writeFile(path("d.pl"), f);
    ASSERT_EQ(loadPaletteFile(path("d.pl").c_str()), 1);
    auto same = [](const PalEntry& a, const PalEntry& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    for (int i = 0; i < kDistinctEntries; i++) {
        const PalEntry& e = palstore[7][i];
        EXPECT_FALSE(e.r == 0 && e.g == 0 && e.b == 0) << i;
        EXPECT_FALSE(e.r == 255 && e.g == 255 && e.b == 255) << i;
        for (int j = 0; j < i; j++) EXPECT_FALSE(same(e, palstore[7][j])) << i << " " << j;
    }
}

TEST_F(PalFile, LoadingRedrawsInTheColoursOfTheCurrentSlot) {
    colourAll();
    ASSERT_EQ(savePaletteFile(path("v.pl").c_str()), 1);
    // Taken by value before the recolouring, since palstore[3] is overwritten by the next loop.
    const PalEntry want = palstore[3][40];
    for (int k = 0; k < kPaletteSlots; k++) colourSlot(k, 90 + k);
    switchSlot(3);
    realisePalette(3);
    // Rows are stored bottom up, so the last row in memory is the top one on screen. A picture
    // byte is the palette entry plus 10.
    picbits[size_t(picheight - 1) * picwidth] = 10 + 40;  // top-left pixel shows entry 40
    const size_t updates = headless().updates.size();
    ASSERT_EQ(loadPaletteFile(path("v.pl").c_str()), 1);
    const PalEntry shown = headlessColour(0, 0);
    EXPECT_TRUE(shown.r == want.r && shown.g == want.g && shown.b == want.b);
    EXPECT_GT(headless().updates.size(), updates);
}

TEST_F(PalFile, LoadCodesKeepEverySlot) {
    colourAll();
    ASSERT_EQ(savePaletteFile(path("c.pl").c_str()), 1);
    const auto good = readFile(path("c.pl"));
    auto wrong = good;
    // Byte 4 is the zero after the four letters.
    wrong[4] = 'X';
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int code;
    };
    const std::vector<Case> cases = {
        {"four bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4), 36},
        {"no zero after KPAL", wrong, 37},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), 38},
        {"inside slot 0", std::vector<uint8_t>(good.begin(), good.begin() + 600), 38},
    };
    // The store now differs from the good file in every slot, so slots taken over from a file that
    // is cut short would show up in the comparison with before.
    for (int k = 0; k < kPaletteSlots; k++) colourSlot(k, 50 + k);
    const auto before = store();
    for (const Case& c : cases) {
        writeFile(path("c.pl"), c.file);
        EXPECT_EQ(loadPaletteFile(path("c.pl").c_str()), 0) << c.name;
        EXPECT_EQ(fileErrorCode(), c.code) << c.name;
        EXPECT_EQ(fileErrorMark(), kMarkNotLoadable) << c.name;
        EXPECT_EQ(store(), before) << c.name;
    }
    EXPECT_EQ(loadPaletteFile(path("none.pl").c_str()), 0);
    EXPECT_EQ(std::string(fileErrorDetail()), path("none.pl"));
}

TEST_F(PalFile, FailedSavesKeepTheOldFile) {
    colourAll();
    ASSERT_EQ(savePaletteFile(path("s.pl").c_str()), 1);
    const auto good = readFile(path("s.pl"));
    // Makes the next save differ from the file on disk, so a replaced file cannot pass for the old
    // one.
    colourSlot(2, 77);
    struct Case {
        long after;
        int code;
    };
    // The first number is how many bytes get written before the failure. 0 and 4 fall inside the
    // five bytes of magic (39), while 5 and 21508 fall on the first and the last byte of the slots
    // (40).
    for (Case c : {Case{0, 39}, Case{4, 39}, Case{5, 40}, Case{long(kPlSize) - 1, 40}}) {
        failWritesAfter(c.after);
        EXPECT_EQ(savePaletteFile(path("s.pl").c_str()), 0) << c.after;
        EXPECT_EQ(fileErrorCode(), c.code) << c.after;
        EXPECT_EQ(readFile(path("s.pl")), good) << c.after;
    }
    failWritesAfter(-1);
    // The last case left code 40 behind, which has to go before a code of 0 can mean anything.
    clearFileError();
    EXPECT_EQ(savePaletteFile(path("missing/folder/s.pl").c_str()), 0);
    EXPECT_EQ(fileErrorCode(), 0);  // a file that cannot be created leaves no detail
}

}  // namespace

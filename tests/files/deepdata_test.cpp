// Deep regions and long iteration counts in figure files: they survive save and load byte
// for byte, files without them stay as they were, and damaged deep data loads the double view.
#include "files/report.h"
#include "fixture.h"

namespace {
// A region near (-0.75, 0.1) 2^-3000 wide, and the figure whose corners it rounds to.
DeepRegion sampleRegion(const char* re) {
    DeepRegion r;
    r.re = re;
    r.im = "0.1000000000000000000000000000000000000000000000000000000000000000000000000000000001";
    const double m[6] = {-1, 1.5, 1, 1.5, 1, -1.5};
    for (int k = 0; k < 6; k++) r.off[k] = DeepPart{m[k], -3001};
    return r;
}

void giveRegion(Figure& f, DeepRegion r) {
    f.rmin = f.rmax = f.rtl = -0.75;
    f.imin = f.imax = f.itl = 0.1;
    stampDeepRegion(r, f);
    f.deep = keepDeepRegion(r);
}

class DeepData : public FilesTest {};

TEST_F(DeepData, DeepFiguresSaveLoadAndSaveAgainUnchanged) {
    const char* re = "-0.75000000000000000000000000000000000000000000000000000000000000000000000000000000000001";
    figurenumber = 1;
    giveRegion(fig, sampleRegion(re));
    fig.iterations = 1000000;
    store(workset.records[1]);
    figurenumber = 2;
    apply(workset.records[2]);
    fig.iterations = 2147483647;   // the longest count, without a region
    store(workset.records[2]);
    figurenumber = 1;
    apply(workset.records[1]);
    const std::string kv = path("deep.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1) << fileErrorDetail();
    // One load brings the fresh figures' values into their checked ranges (epsilon).
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1) << fileErrorDetail();
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    const std::vector<uint8_t> first = readFile(kv);

    resetfigure(1);
    resetfigure(2);
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1) << fileErrorDetail();
    EXPECT_FALSE(deepDataDamaged());
    ASSERT_NE(deepRegionOf(fig), nullptr);
    EXPECT_EQ(fig.deep->re, re);
    EXPECT_EQ(fig.deep->off[kDeepImax], (DeepPart{1.5, -3001}));
    EXPECT_EQ(fig.iterations, 1000000);
    EXPECT_EQ(workset.records[2].longiterations, 2147483647);
    EXPECT_EQ(workset.records[2].deep, nullptr);
    EXPECT_EQ(workset.records[0].deep, nullptr);
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    EXPECT_EQ(readFile(kv), first);

    // What a reader of the record layout sees: the rounded corners, a 16-bit count.
    FigureRecord plain;
    memcpy(plain.bytes, first.data() + 6, kRecordSize);
    EXPECT_EQ(getD(plain, off::rmin), -0.75);
    EXPECT_EQ(getI16(plain, off::iterations), int16_t(1000000 & 0xffff));
}

TEST_F(DeepData, FilesWithoutDeepDataHaveNoBlock) {
    const std::string kv = path("plain.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    std::vector<uint8_t> f = readFile(kv);
    std::vector<TrailerBlock> blocks;
    readTrailer(f.data(), f.size(), 6 + 4 * kRecordSize + 4 + 4 * 8 + 2, blocks);
    const char tag[4] = {'D', 'E', 'E', 'P'};
    EXPECT_EQ(findBlock(blocks, tag), nullptr);
    // A region that no longer belongs to the corners is not written either.
    giveRegion(fig, sampleRegion("-0.75"));
    fig.rmin = -0.7;
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    f = readFile(kv);
    readTrailer(f.data(), f.size(), 6 + 4 * kRecordSize + 4 + 4 * 8 + 2, blocks);
    EXPECT_EQ(findBlock(blocks, tag), nullptr);
}

// Damaged deep data: the file loads as its double view and the load says so.
TEST_F(DeepData, DamagedDeepDataLoadsTheDoubleView) {
    giveRegion(fig, sampleRegion("-0.75"));
    const std::string kv = path("deep.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
    const std::vector<uint8_t> good = readFile(kv);
    // The DEEP block is the last block: its payload ends where the footer starts.
    const size_t footer = good.size() - kTrailerFooterSize;
    const size_t payloadEnd = footer;
    struct Damage {
        const char* what;
        size_t at;      // bytes back from the payload's end
        uint8_t value;
    };
    // Offsets from the end: the six parts are 96 bytes; before them the centre texts.
    for (const Damage& d : {Damage{"mantissa out of form", 96 - 7, 0x7f},   // top byte of the first m
                            Damage{"text no number", 96 + 3, 'x'},
                            Damage{"figure number", 0, 0}}) {
        std::vector<uint8_t> bad = good;
        if (d.at == 0) {
            // The first entry's figure number, right after the entry count.
            const size_t blocks = footer - (good[footer] | good[footer + 1] << 8 | good[footer + 2] << 16);
            size_t p = blocks, deepAt = 0;
            while (p < footer) {
                uint32_t len = bad[p + 6] | bad[p + 7] << 8 | bad[p + 8] << 16 | uint32_t(bad[p + 9]) << 24;
                if (memcmp(&bad[p], "DEEP", 4) == 0) deepAt = p;
                p += kTrailerBlockHeaderSize + len;
            }
            ASSERT_NE(deepAt, 0u);
            bad[deepAt + kTrailerBlockHeaderSize + 2] = 9;
        } else {
            bad[payloadEnd - d.at] = d.value;
        }
        writeFile(kv, bad);
        resetfigure(0);
        ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1) << d.what;
        EXPECT_TRUE(deepDataDamaged()) << d.what;
        EXPECT_EQ(deepRegionOf(fig), nullptr) << d.what;
        EXPECT_EQ(fig.rmin, -0.75) << d.what;
    }
    writeFile(kv, good);
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1);
    EXPECT_FALSE(deepDataDamaged());
    EXPECT_NE(deepRegionOf(fig), nullptr);
}
}  // namespace

namespace {
TEST_F(DeepData, TheReportListsTheDeepRegion) {
    std::string re = "-0.75";
    re.append(150, '0');
    re += "1";   // longer than one report line
    giveRegion(fig, sampleRegion(re.c_str()));
    fig.iterations = 1000000;
    setText(fig.z, "p0");   // figures without a formula are not listed
    TextReport text;
    ASSERT_EQ(printReport(textSink(text), "deep.kv"), 1);
    EXPECT_NE(text.text.find("    Deep Centre Real:-0.75000"), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("000001\n"), std::string::npos) << "the whole centre";
    EXPECT_NE(text.text.find("    Deep Centre Imag:0.1000"), std::string::npos);
    EXPECT_NE(text.text.find("    Deep Width:8.1"), std::string::npos);   // 2^-3000 = 8.1e-904
    EXPECT_NE(text.text.find("e-904\n"), std::string::npos);
    EXPECT_NE(text.text.find("Iterations:1000000"), std::string::npos);
    // The other figures have no deep lines.
    size_t first = text.text.find("Deep Width");
    EXPECT_EQ(text.text.find("Deep Width", first + 1), std::string::npos);
}
}  // namespace

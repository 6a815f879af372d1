// Parameter files on disk: layout, round trips, early ends, Data Only, Load Template, every
// load and save code, and saves that never damage the file already there.
#include <random>

#include "fixture.h"

namespace {

// The offsets 1886 to 1891 in the save test fit a record of 1881 bytes, which makes this 6 + 1881
// + 4 = 1891.
constexpr size_t kHead = 6 + kRecordSize + 4;                       // magic, record, height, width
// Two tables of 6400 two-byte entries each, present only when the current figure has regionmode
// set.
constexpr size_t kTables = 2 * 12800;
// The current figure's figvalue, the two-byte figure index, the three other records in ascending
// order, and then their three figvalues.
constexpr size_t kTail = 8 + 2 + 3 * kRecordSize + 3 * 8;           // figvalue, index, others
constexpr size_t kPlainSize = kHead + kTail;
// 38 bytes that follow the last figvalue when the parameter file is saved along with its picture.
constexpr size_t kCheck = 10 + 16 + 12;                             // trailer with the picture check

class ParamFile : public FilesTest {
protected:
    // Four figures that differ in several fields, figure `current` live, and distinct figvalues.
    void fourFigures(int current, int regionmode = 0) {
        // Each record goes through the live figure: apply brings it in, the fields are changed,
        // and store writes it back. Figure 2, for example, ends up with iterations 170, julia 12,
        // rsteps 576 and figvalue 3.5, numbers that the tests below rely on.
        for (int n = 0; n < 4; n++) {
            apply(workset.records[n]);
            fig.iterations = 150 + 10 * n;
            fig.cr = 0.125 * n;
            fig.ci = -0.25 * n;
            fig.julia = 10 + n;
            fig.rsteps = 640 - 32 * n;
            // Only the current figure gets the regionmode, because that one decides whether the
            // file carries the column tables.
            fig.regionmode = n == current ? regionmode : 0;
            setText(fig.z, n == 1 ? "p4; fn1(z)+c" : "p0; z^2+c");
            store(workset.records[n]);
            workset.figvalue[n] = 1.5 + n;
        }
        figurenumber = current;
        // The loop leaves figure 3 live, so the chosen one must be applied again to agree with
        // figurenumber.
        apply(workset.records[current]);
    }
    std::vector<FigureRecord> records() const { return {workset.records, workset.records + 4}; }
    // Compares the whole record byte for byte, so a difference in a field that no test names is
    // caught as well.
    static bool same(const FigureRecord& a, const FigureRecord& b) { return memcmp(a.bytes, b.bytes, kRecordSize) == 0; }
    // Forgets the working set as a fresh start would.
    void forget() {
        // Counts down so that figure 0 is the last one reset, the same figure that figurenumber
        // names afterwards.
        for (int n = 3; n >= 0; n--) resetfigure(n);
        for (double& v : workset.figvalue) v = 0;
        figurenumber = 0;
        storedwidth = storedheight = 0;
    }
    // With dataonly set, the load and the save work on the parameter file alone, without a
    // companion picture.
    FileOptions dataOnly() const {
        FileOptions o;
        o.dataonly = 1;
        return o;
    }
};

TEST_F(ParamFile, FourFiguresComeBackWithTheCurrentOneFirstInTheFile) {
    for (int regionmode : {0, 1}) {
        forget();
        fourFigures(2, regionmode);
        for (int c = 0; c < kColumns; c++) {
            // The values differ from column to column and include negative ones. The largest, 6399
            // * 3 - 5000 = 14197, still fits in 16 bits.
            coltable1[c] = int16_t(c * 3 - 5000);
            coltable2[c] = int16_t(7 - c);
        }
        const auto saved = records();
        const std::string kv = path("four.kv");
        ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1) << fileErrorDetail();

        auto f = readFile(kv);
        const size_t tables = regionmode ? kTables : 0;
        // With regionmode 0 the tables are left out altogether, not written as zeros, and
        // everything behind them moves up by 25600 bytes.
        ASSERT_EQ(f.size(), kPlainSize + tables + kCheck);
        EXPECT_EQ(memcmp(f.data(), "KORVO", 6), 0);
        EXPECT_EQ(memcmp(&f[6], saved[2].bytes, kRecordSize), 0);
        // Height and width are the last four bytes of the head, each stored low byte first.
        EXPECT_EQ(int16_t(f[kHead - 4] | f[kHead - 3] << 8), picheight);
        EXPECT_EQ(int16_t(f[kHead - 2] | f[kHead - 1] << 8), picwidth);
        if (regionmode) {
            EXPECT_EQ(int16_t(f[kHead + 2] | f[kHead + 3] << 8), coltable1[1]);
        }
        // The 10 bytes skipped are the current figvalue (8) and the figure index (2), so others -
        // 2 is the low byte of the index.
        const size_t others = kHead + tables + 10;
        EXPECT_EQ(f[others - 2], 2);  // figurenumber
        // The current figure 2 already stands at the front, so the rest of the file holds 0, 1 and
        // 3 without a gap for it.
        EXPECT_EQ(memcmp(&f[others], saved[0].bytes, kRecordSize), 0);
        EXPECT_EQ(memcmp(&f[others + kRecordSize], saved[1].bytes, kRecordSize), 0);
        EXPECT_EQ(memcmp(&f[others + 2 * kRecordSize], saved[3].bytes, kRecordSize), 0);

        forget();
        // Zeros here let the checks below tell a table that was read from one that was not in the
        // file.
        for (int c = 0; c < kColumns; c++) coltable1[c] = coltable2[c] = 0;
        ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions()), 1) << fileErrorDetail();
        EXPECT_EQ(figurenumber, 2);
        for (int n = 0; n < 4; n++) {
            EXPECT_TRUE(same(workset.records[n], saved[n])) << "figure " << n << " regionmode " << regionmode;
            EXPECT_EQ(workset.figvalue[n], 1.5 + n);
        }
        EXPECT_EQ(fig.iterations, 170);
        EXPECT_EQ(fig.julia, 12);
        EXPECT_EQ(coltable1[6399], regionmode ? int16_t(6399 * 3 - 5000) : 0);
        EXPECT_EQ(coltable2[1], regionmode ? 6 : 0);
    }
}

TEST_F(ParamFile, TableSizeFollowsTheVersionOfTheFirstRecord) {
    fourFigures(0, 1);
    for (int c = 0; c < kColumns; c++) coltable1[c] = coltable2[c] = -1;
    const std::string kv = path("t.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), dataOnly()), 1);
    const auto full = readFile(kv);
    struct Case {
        int version, tbytes;
    };
    // The reader has to take the table length from the version: 6400 entries from 330 on, 2048 for
    // 328 and 329, and 1024 for 327. With a wrong length, everything behind the tables would be
    // read from the wrong place.
    for (Case c : {Case{331, 12800}, Case{330, 12800}, Case{329, 4096}, Case{328, 4096}, Case{327, 2048}}) {
        // The file rebuilt with tables of tbytes: entry i of table 1 is i, of table 2 is -i.
        std::vector<uint8_t> f(full.begin(), full.begin() + long(kHead));
        // The version is stored low byte first; 331 is 0x14B, so the bytes are 0x4B and 0x01.
        f[6 + off::version] = uint8_t(c.version);
        f[6 + off::version + 1] = uint8_t(c.version >> 8);
        for (int t = 0; t < 2; t++)
            for (int i = 0; i < c.tbytes / 2; i++) {
                // Going through unsigned gives the two's complement bytes of a negative entry: -1
                // becomes FF FF.
                int v = t ? -i : i;
                f.push_back(uint8_t(v));
                f.push_back(uint8_t(unsigned(v) >> 8));
            }
        // The part behind the original full-length tables is attached unchanged, so only the
        // version and the table length differ from a regular file.
        f.insert(f.end(), full.begin() + long(kHead + kTables), full.end());
        writeFile(kv, f);
        // 99 marks the entries that the load does not write.
        for (int k = 0; k < kColumns; k++) coltable1[k] = coltable2[k] = 99;
        ASSERT_EQ(loadParameterFile(kv.c_str(), dataOnly()), 1) << c.version << " " << fileErrorDetail();
        const int n = c.tbytes / 2;
        EXPECT_EQ(coltable1[n - 1], n - 1) << c.version;
        EXPECT_EQ(coltable2[n - 1], -(n - 1)) << c.version;
        // When the table fills all columns there is no entry n, and reading it would go past the
        // end of the array.
        if (n < kColumns) {
            EXPECT_EQ(coltable1[n], 99) << c.version;  // beyond the file's table: as it was
        }
        // Whatever version the file had, the live figure is raised to the current one.
        EXPECT_EQ(fig.version, kRecordVersion);
    }
}

TEST_F(ParamFile, FilesThatEndEarlyFillAllFourFigures) {
    fourFigures(2);
    const std::string kv = path("early.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    const auto full = readFile(kv);
    const auto saved = records();
    struct Case {
        const char* name;
        size_t size;
        double figvalue;
    };
    // After the width, after the current figvalue, inside the figure index.
    for (Case c : {Case{"width", kHead, 0.0}, Case{"figvalue", kHead + 8, 3.5}, Case{"index", kHead + 9, 3.5}}) {
        forget();
        // A figure number other than 0 shows that the load sets it back.
        figurenumber = 3;
        writeFile(kv, std::vector<uint8_t>(full.begin(), full.begin() + long(c.size)));
        ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions()), 1)
            << c.name << " " << fileErrorDetail();
        EXPECT_EQ(figurenumber, 0) << c.name;
        for (int n = 0; n < 4; n++) {
            // With no other records in the file, the one record it has, that of figure 2, is
            // copied to all four figures.
            EXPECT_TRUE(same(workset.records[n], saved[2])) << c.name << " figure " << n;
            EXPECT_EQ(workset.figvalue[n], c.figvalue) << c.name;
        }
        EXPECT_EQ(fig.iterations, 170) << c.name;
    }
}

TEST_F(ParamFile, DataOnlyReadsTheCurrentFigureAndKeepsTheRest) {
    fourFigures(2);
    const std::string kv = path("data.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    const auto saved = records();
    forget();
    pattern(3);
    const auto pic = picture();
    // The load goes into whichever figure is current in memory, not the one the file names, so the
    // two are made to differ: 1 here and 2 in the file.
    figurenumber = 1;
    fig.iterations = 999;
    store(workset.records[1]);
    const auto before = records();
    ASSERT_EQ(loadParameterFile(kv.c_str(), dataOnly()), 1);
    EXPECT_EQ(figurenumber, 1);
    EXPECT_EQ(fig.iterations, 170);  // figure 2 of the file is now figure 1
    EXPECT_TRUE(same(workset.records[1], saved[2]));
    for (int n : {0, 2, 3}) EXPECT_TRUE(same(workset.records[n], before[n])) << n;
    EXPECT_EQ(picture(), pic);
    // 1.5 + 2: the figvalue comes along with the record of the file's current figure.
    EXPECT_EQ(workset.figvalue[1], 3.5);
}

TEST_F(ParamFile, TemplateLoadTakesOnlyTheRenderingOptions) {
    fourFigures(0);
    fig.colorflag = 3;
    fig.qfactor = 7;
    // The iterations and rmin are also given values of their own in the file, so that a load which
    // took too much would be noticed.
    fig.iterations = 512;
    fig.rmin = -0.5;
    store(workset.records[0]);
    const std::string kv = path("template.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), dataOnly()), 1);
    forget();
    fig.rmin = -1.75;
    fig.iterations = 64;
    store(workset.records[0]);
    templateload = 1;
    ASSERT_EQ(loadParameterFile(kv.c_str(), dataOnly()), 1);
    // templateload is a global that outlives this test, so it is put back to keep later loads
    // ordinary.
    templateload = 0;
    EXPECT_EQ(fig.colorflag, 3);
    EXPECT_EQ(fig.qfactor, 7);
    EXPECT_EQ(fig.rmin, -1.75);  // the region and the iterations stay
    EXPECT_EQ(fig.iterations, 64);
}

TEST_F(ParamFile, LoadCodesAndNothingChangesOnFailure) {
    fourFigures(2, 1);
    const std::string kv = path("codes.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), dataOnly()), 1);
    const auto full = readFile(kv);
    // The tables are followed by the current figvalue (8 bytes) and the index (2 bytes).
    const size_t tail = kHead + kTables + 10;   // start of the other records
    const size_t values = tail + 3 * kRecordSize;
    // Gives the first n bytes of the good file. Most cases below stop one byte short of, or just
    // inside, the section whose code they expect.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(full.begin(), full.begin() + long(n)); };
    auto badMagic = full;
    badMagic[5] = '!';
    // The figvalue codes also go by figure number, 29 + n, so with figure 2 current they are 29,
    // 30 and 32. Height and width share code 22.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int code;
    };
    // Figure 2 is current, so the other records are 0, 1, 3 and their codes 25, 26, 28.
    std::vector<Case> cases = {
        {"empty", cut(0), 19},
        {"magic cut", cut(5), 19},
        {"no zero after KORVO", badMagic, 20},
        {"record cut", cut(6 + 1000), 21},
        {"height without width", cut(kHead - 1), 22},
        {"table 1 cut", cut(kHead + 12799), 23},
        {"table 2 cut", cut(kHead + kTables - 1), 24},
        {"record 0 cut", cut(tail + 1), 25},
        {"record 1 cut", cut(tail + kRecordSize + 1880), 26},
        {"record 3 cut", cut(tail + 2 * kRecordSize + 5), 28},
        {"figvalue 0 cut", cut(values + 7), 29},
        {"figvalue 1 cut", cut(values + 15), 30},
        {"figvalue 3 cut", cut(values + 23), 32},
    };
    forget();
    pattern(1);
    // The later cases contain both tables in full and fail only afterwards. The 5 must survive
    // them too, so a load may not hand over the tables before the whole file has been accepted.
    for (int c = 0; c < kColumns; c++) coltable1[c] = 5;
    const auto before = records();
    const auto pic = picture();
    // A copy of the live figure, which is kept apart from the records and has to be checked
    // separately.
    const Figure live = fig;
    for (auto& c : cases) {
        writeFile(kv, c.file);
        EXPECT_EQ(loadParameterFile(kv.c_str(), FileOptions()), 0) << c.name;
        EXPECT_EQ(fileErrorCode(), c.code) << c.name;
        // When the contents are at fault the detail is the code as text; when the file cannot be
        // found it is the path, as the last check shows.
        EXPECT_EQ(std::string(fileErrorDetail()), std::to_string(c.code)) << c.name;
        // A file read in full that is not a whole figure file is not loadable, not a disk failure.
        EXPECT_EQ(fileErrorMark(), kMarkNotLoadable) << c.name;
        // Codes 19 and 20 concern the magic, so the file is of another kind. From 21 on the magic
        // was right and the data ran out.
        EXPECT_EQ(fileErrorReason(), kv + (c.code <= 20 ? ": not a figure file" : ": the file ends early")) << c.name;
        for (int n = 0; n < 4; n++) EXPECT_TRUE(same(workset.records[n], before[n])) << c.name << " " << n;
        EXPECT_EQ(memcmp(&fig, &live, sizeof fig), 0) << c.name;
        EXPECT_EQ(figurenumber, 0) << c.name;
        EXPECT_EQ(coltable1[100], 5) << c.name;
    }
    EXPECT_EQ(picture(), pic);

    EXPECT_EQ(loadParameterFile(path("missing.kv").c_str(), FileOptions()), 0);
    EXPECT_EQ(fileErrorMark(), kMarkNotFound);
    EXPECT_EQ(std::string(fileErrorDetail()), path("missing.kv"));
}

TEST_F(ParamFile, AFigureIndexOutsideTheModelIsTakenAsZero) {
    fourFigures(1);
    const std::string kv = path("index.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    auto f = readFile(kv);
    // 4 is the first number past the last figure. -1 is FF FF and 30000 is 75 30 in hexadecimal,
    // so the reader has to look at both bytes and at the sign.
    for (int bad : {4, -1, 30000}) {
        // The figures were saved with regionmode 0, so no tables lie between the head and the
        // figvalue, and the index sits at kHead + 8.
        f[kHead + 8] = uint8_t(bad);
        f[kHead + 9] = uint8_t(unsigned(bad) >> 8);
        writeFile(kv, f);
        forget();
        ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions()), 1) << bad;
        EXPECT_EQ(figurenumber, 0) << bad;
        EXPECT_EQ(fig.iterations, 160) << bad;  // the file's current figure
    }
}

// Each short write must give the code of the section it falls in, and must leave both the old file
// and the folder as they were.
TEST_F(ParamFile, SaveCodesByTheSectionAShortWriteFalls) {
    fourFigures(2, 1);
    const std::string kv = path("save.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), dataOnly()), 1);
    const auto good = readFile(kv);
    const size_t t = kHead + kTables;    // end of the tables
    const size_t o = t + 10;             // start of the other records
    const size_t v = o + 3 * kRecordSize;
    struct Case {
        long after;
        int code;
    };
    // A write fails after the given number of bytes, so the code belongs to the byte at that
    // offset. 1886 is the last byte of the first record, 1887 starts the height, 1889 the width
    // and 1891 the first table. The small offsets are literals and must be changed along with the
    // record size. The other records use 10 + n and their figvalues 14 + n, so 12 and 16 do not
    // occur with figure 2 current.
    const Case cases[] = {
        {0, 2},      {5, 2},      {6, 3},      {1886, 3},   {1887, 4},   {1889, 5},          {1891, 6},
        {long(kHead + 12800), 7}, {long(t), 8}, {long(t + 8), 9}, {long(o), 10}, {long(o + kRecordSize), 11},
        {long(o + 2 * kRecordSize), 13}, {long(v), 14}, {long(v + 8), 15}, {long(v + 16), 17}, {long(v + 23), 17},
    };
    fig.iterations = 77;  // the new save would differ from the file on disk
    for (const Case& c : cases) {
        failWritesAfter(c.after);
        EXPECT_EQ(saveParameterFile(kv.c_str(), dataOnly()), 0) << c.after;
        EXPECT_EQ(fileErrorCode(), c.code) << c.after;
        EXPECT_EQ(readFile(kv), good) << "the old file must stay whole, " << c.after;
    }
    // Turns the failing writes off again, so that the save into a missing folder fails for its own
    // reason.
    failWritesAfter(-1);
    std::vector<std::string> left;
    // Lists the test folder after all the failed saves; anything besides save.kv was left there by
    // one of them.
    for (auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"save.kv"}) << "no temporary file is left behind";

    EXPECT_EQ(saveParameterFile(path("no/such/folder/x.kv").c_str(), dataOnly()), 0);
    EXPECT_EQ(fileErrorCode(), 1);
}

TEST_F(ParamFile, CompanionPictureBesideTheFile) {
    fourFigures(0);
    colourSlot(0, 3);
    switchSlot(0);
    pattern(5);
    const auto pic = picture();
    struct Case {
        const char* name;
        FileOptions opt;
        const char* picture;
        int compression;  // of the BMP, -1 for a GIF, -2 for a PNG
    };
    FileOptions rgb, gif, png;
    rgb.rgb = 1;
    gif.gif = 1;
    png.png = 1;
    // The options used for saving are used for loading as well, because they also decide which
    // kind of picture is looked for. The two BMP cases share a file name and differ only in their
    // compression.
    for (const Case& c : {Case{"bmp", FileOptions(), "pic.bmp", 1}, Case{"rgb", rgb, "pic.bmp", 0},
                          Case{"gif", gif, "pic.gif", -1}, Case{"png", png, "pic.png", -2}}) {
        // The pictures of earlier cases are removed, so the one read below must come from this
        // save.
        std::filesystem::remove(path("pic.bmp"));
        std::filesystem::remove(path("pic.gif"));
        ASSERT_EQ(saveParameterFile(path("pic.kv").c_str(), c.opt), 1) << c.name << " " << fileErrorDetail();
        auto f = readFile(path(c.picture));
        // 54 bytes are the two headers of a BMP, so a picture must have more than that.
        ASSERT_GT(f.size(), 54u) << c.name;
        if (c.compression >= 0) {
            // Byte 30 of a BMP is the low byte of its compression field: 0 for plain pixels, 1 for
            // RLE8.
            EXPECT_EQ(f[30], c.compression) << c.name;
        } else {
            // Only four bytes are compared, which is GIF8 for a GIF and the byte 89 followed by
            // PNG for the other.
            EXPECT_EQ(memcmp(f.data(), c.compression == -1 ? "GIF87a" : "\x89PNG", 4), 0) << c.name;
        }
        // A blank picture makes sure that the pixels compared below come from the file.
        memset(picbits, 0, size_t(picwidth) * picheight);
        colourSlot(kLoadedSlot, 100);  // the load must bring the saved colours back
        ASSERT_EQ(loadParameterFile(path("pic.kv").c_str(), c.opt), 1) << c.name << " " << fileErrorDetail();
        EXPECT_EQ(picture(), pic) << c.name;
        EXPECT_EQ(palslot, kLoadedSlot) << c.name;
        const auto want = entries(0), got = entries(kLoadedSlot);
        for (int i = 0; i < kDistinctEntries; i++) {
            EXPECT_TRUE(want[i].r == got[i].r && want[i].g == got[i].g && want[i].b == got[i].b) << c.name << " " << i;
        }
        // The load left kLoadedSlot current; the next case has to save from slot 0 again, since
        // that is the slot it compares with.
        switchSlot(0);
    }
    // Without its picture the load fails with the picture's name and changes nothing.
    for (const char* ext : {".bmp", ".gif", ".png"}) std::filesystem::remove(path("pic") + ext);
    forget();
    const auto before = records();
    // The parameter file itself is whole, so the load can only fail for want of the picture, and
    // even then its good records must not be taken over.
    EXPECT_EQ(loadParameterFile(path("pic.kv").c_str(), FileOptions()), 0);
    EXPECT_EQ(std::string(fileErrorDetail()), path("pic.bmp"));
    for (int n = 0; n < 4; n++) EXPECT_TRUE(same(workset.records[n], before[n]));
}

TEST_F(ParamFile, OldRecordsComeBackAtTheCurrentVersion) {
    fourFigures(0);
    const std::string kv = path("old.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    auto f = readFile(kv);
    // Only the first record is made old: 320 is 0x140, stored as 0x40 and 0x01.
    f[6 + off::version] = uint8_t(320 & 0xFF);
    f[6 + off::version + 1] = uint8_t(320 >> 8);
    writeFile(kv, f);
    forget();
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions()), 1) << fileErrorDetail();
    EXPECT_EQ(fig.version, kRecordVersion);
    // Saving again shows that the raised version also reaches the file, not just the live figure.
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    f = readFile(kv);
    EXPECT_EQ(f[6 + off::version] | f[6 + off::version + 1] << 8, kRecordVersion);
    for (int n = 1; n < 4; n++) {
        // Without tables the other records begin 10 bytes after the head, and figure n is number n
        // - 1 among them because figure 0 is in front.
        size_t at = kHead + 10 + size_t(n - 1) * kRecordSize + off::version;
        EXPECT_EQ(f[at] | f[at + 1] << 8, kRecordVersion) << n;
    }
}

// Damaged files: every cut and random flips; the reader never crashes, and a refusal keeps
// the working set.
TEST_F(ParamFile, DamagedFilesNeverCrashTheReader) {
    fourFigures(3, 1);
    const std::string kv = path("damaged.kv");
    ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions()), 1);
    const auto full = readFile(kv);
    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 300; round++) {
        auto f = full;
        // Odd rounds cut the file to a random shorter length, possibly to nothing. Even rounds
        // keep the length and flip up to 16 bits.
        if (round % 2) {
            f.resize(rng() % f.size());
        } else {
            for (int k = 0; k < 16; k++) f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
        }
        writeFile(kv, f);
        FileOptions o;
        // Every third round loads the data only, which covers both kinds of damage because 3 is
        // odd.
        o.dataonly = round % 3 == 0;
        int ok = loadParameterFile(kv.c_str(), o);
        // Flipped bits can leave a file that still loads, so success is allowed. Only a refusal is
        // checked for its code, which must be one of those for reading the file.
        if (!ok) {
            EXPECT_TRUE(fileErrorCode() >= 19 && fileErrorCode() <= 32) << fileErrorCode();
        }
        // Holds after a successful load too, where a damaged index must have been brought back
        // into range.
        EXPECT_TRUE(figurenumber >= 0 && figurenumber <= 3);
    }
}

}  // namespace

namespace {

// The four hypercomplex constants keep ten decimals after every load: in the live figure, and
// in the other figures' records, which a full load brings up to date.
TEST_F(ParamFile, LoadedHyperConstantsKeepTenDecimals) {
    struct Value {
        double stored, loaded;
    };
    // ck tells rounding from cutting off, since its digits after the tenth push the last one from
    // 0 to 1. hj is too small to leave anything, and hk lies just under the half step of 5e-11, so
    // it rounds down to 2.
    const Value cj{0.123456789012345, 0.1234567890}, ck{-1.98765432109876, -1.9876543211},
        hj{1e-11, 0.0}, hk{2.00000000004999, 2.0000000000};
    auto expectRounded = [&](double a, double b, double c, double d, const std::string& where) {
        EXPECT_EQ(a, cj.loaded) << where;
        EXPECT_EQ(b, ck.loaded) << where;
        EXPECT_EQ(c, hj.loaded) << where;
        EXPECT_EQ(d, hk.loaded) << where;
    };
    for (bool data : {false, true}) {
        forget();
        fourFigures(1);
        for (int n = 0; n < 4; n++) {
            apply(workset.records[n]);
            fig.cj = cj.stored, fig.ck = ck.stored, fig.hj = hj.stored, fig.hk = hk.stored;
            store(workset.records[n]);
        }
        // Figure 3 is live after the loop, but figurenumber is 1, so figure 1 is made live again
        // before the save.
        apply(workset.records[1]);
        const std::string kv = path("hyper.kv");
        ASSERT_EQ(saveParameterFile(kv.c_str(), data ? dataOnly() : FileOptions()), 1) << fileErrorDetail();
        forget();
        ASSERT_EQ(loadParameterFile(kv.c_str(), data ? dataOnly() : FileOptions()), 1) << fileErrorDetail();
        const std::string kind = data ? "data only" : "full";
        expectRounded(fig.cj, fig.ck, fig.hj, fig.hk, kind + " live");
        // A data-only load replaces just the current figure, so the other records never held these
        // constants.
        if (data) continue;
        for (int n : {0, 2, 3}) {
            // These figures are not live, so their constants are read straight from the record
            // bytes.
            const FigureRecord& r = workset.records[n];
            expectRounded(getD(r, off::cj), getD(r, off::ck), getD(r, off::hj), getD(r, off::hk),
                          kind + " figure " + std::to_string(n));
        }
    }
}

}  // namespace

// Load and Save through scripted choosers and boxes, the save-changes question, Undo, the
// recent files and the printed report, on the headless backend with a started shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "files/codecs.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "resources/dialogs.h"
#include "shell/loadsave.h"
#include "shell/shell.h"
#include "surfaces/surfaces.h"

namespace {

// Drives the load, save, undo, recent-file and print commands of a started shell and checks the
// files, globals, message boxes and menu entries they leave. Answers for choosers and boxes are
// queued in headless() before a command runs, and what the command showed is read from the same
// object afterwards. The fixture gives a test its own folder and freshly reset state; loops over
// several cases clear the recorded boxes and set the figure and picture again themselves, so that
// one case does not pass on the leftovers of another.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A folder counts as existing too, and a stat failure for whatever reason counts as absent.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Opening truncates, so a file already there is replaced. The length comes from the string, so
// zero bytes inside it are written too, and the stream closes on return, before the command under
// test reads the file.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Reads four bytes with the lowest first: 36 04 00 00 in hex gives 0x436, or 1078. Past the end it
// returns all ones, so a comparison with an expected 0 fails instead of reading outside the
// vector. The top byte is cast before its shift because a shift into the sign bit of an int is to
// be avoided.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b.size() < at + 4 ? 0xFFFFFFFFu : uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

// The headers of a 4 x 2 24-bit BMP with its pixels left out; compression 4 is JPEG inside.
std::string bmpHeader24(char compression) {
    // 54 bytes are the 14-byte file header and the 40-byte info header.
    std::string bmp(54, '\0');
    // Sets the low byte of each field and leaves the higher bytes zero, which works because these
    // values are below 256: header size 40 at 14, width 4 at 18, height 2 at 22, one plane at 26,
    // 24 bits a pixel at 28.
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 4, bmp[22] = 2, bmp[26] = 1, bmp[28] = 24;
    bmp[30] = compression;
    return bmp;
}

class LoadSave : public ::testing::Test {
protected:
    std::string dir, oldcwd;

    void SetUp() override {
        char tmpl[] = "/tmp/korvo-loadsave-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char cwd[4096];
        oldcwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);  // no title files here
        // Set before the shell starts, so that lookups of the config and state folders from here
        // on lead into the test's folder and not the user's.
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        // The resets come before shellStart because the globals outlive a test within one process;
        // the start then builds on fresh values.
        headlessReset();
        resetShellState();
        resetFileState();
        resetSurfaceState();
        resetPaletteState();
        resetFigureState();
        ASSERT_EQ(shellStart("", kShowNormal), 1);
        // The start-up plot leaves a picture; the boxes and beeps of the tests start here.
        headless().boxes.clear();
        headless().beeps = 0;
    }
    void TearDown() override {
        // A test may have ended the program itself, as the exit cases do, so the window is
        // destroyed just when it still stands.
        if (headless().created) destroyMainWindow();
        resetShellState();
        // The folder is left before it is removed. ADD_FAILURE records the problem without
        // returning, so the removal still runs.
        if (chdir(oldcwd.c_str()) != 0) ADD_FAILURE();
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE();
    }

    std::string path(const char* name) const { return dir + "/" + name; }
    void choose(const std::string& answer) { headless().fileAnswers.push_back(answer); }
    void answerBox(int answer) { headless().boxAnswers.push_back(answer); }
    std::vector<uint8_t> picture() const { return std::vector<uint8_t>(picbits, picbits + picwidth * picheight); }
    void scribble(uint8_t v) { std::memset(picbits, v, size_t(picwidth) * picheight); }
    // Saves the current figure and picture as name with kind 1; the figure file's path.
    std::string saveAs(const char* name) {
        savefilterindex = 1;
        choose(path(name));
        EXPECT_EQ(saveCommand(), kSaveDone);
        return path(name) + ".kv";
    }
    const HeadlessBox* lastBox() const { return headless().boxes.empty() ? nullptr : &headless().boxes.back(); }
};

TEST_F(LoadSave, SaveKindsWriteTheirFilesAndKeepTheBaseName) {
    struct Case {
        int kind;
        const char* typed;
        std::vector<const char*> written, absent;
        bool becomesName;
    };
    const Case cases[] = {
        {1, "one", {"one.kv", "one.bmp"}, {"one.gif", "one.KV"}, true},
        {2, "two.txt", {"two.kv", "two.gif"}, {"two.bmp", "two.txt"}, false},
        {3, "three.bmp", {"three.kv"}, {"three.gif", "three.KV"}, false},
        {4, "four.kv", {"four.pl"}, {"four.PL", "four.bmp", "four.kv"}, false},
        {5, "five", {"five.kv", "five.png"}, {"five.bmp", "five.gif"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        plotname = "Before";
        changed = 1;
        savefilterindex = c.kind;
        choose(path(c.typed));
        EXPECT_EQ(saveCommand(), kSaveDone);
        for (const char* f : c.written) EXPECT_TRUE(exists(path(f))) << f;
        for (const char* f : c.absent) EXPECT_FALSE(exists(path(f))) << f;
        const std::string kv = replaceExtension(path(c.typed), ".kv");
        EXPECT_EQ(std::string(plotname), c.becomesName ? kv : "Before");
        EXPECT_EQ(std::string(recentfiles[0]) == kv, c.becomesName);
        EXPECT_EQ(changed, c.becomesName ? 0 : 1);
        EXPECT_TRUE(headless().boxes.empty());
    }
    // Kind 1 writes the picture uncompressed, 8 bits a pixel.
    std::vector<uint8_t> bmp = readBytes(path("one.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(le32(bmp, 30), 0u);
    EXPECT_EQ(headless().fileTitles.back(), "Save Function/Palettes");
    EXPECT_EQ(headless().fileFilters.back().size(), 5u);
    EXPECT_EQ(headless().fileFilters.back()[4], "PNG files + KV files(*.png, *.kv)");
    // Kind 5 writes a PNG picture beside the figure file.
    EXPECT_EQ(readBytes(path("five.png"))[1], 'P');
}

TEST_F(LoadSave, ReplacingAnExistingFileAsksOnceAndCancelKeepsIt) {
    const std::string kv = saveAs("keep");
    const std::vector<uint8_t> before = readBytes(kv);
    // The figure has to differ from the one saved, or a replaced file could have the same bytes as
    // the old one and the comparison below would prove nothing.
    fig.iterations = 4321;
    for (int answer : {kAnswerCancel, kAnswerOk}) {
        headless().boxes.clear();
        answerBox(answer);
        choose(path("keep"));
        EXPECT_EQ(saveCommand(), answer == kAnswerOk ? kSaveDone : kSaveCancelled);
        // The first save left both keep.KV and keep.bmp, yet one question covers the pair, and it
        // names the figure file.
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, "File Exists, Replace?");
        EXPECT_EQ(headless().boxes[0].caption, kv);
        EXPECT_EQ(readBytes(kv) == before, answer == kAnswerCancel);
    }
}

// Files already there that a figure save would write over: the ".kv" of the chosen name, or the
// figure file picked in the chooser whatever the case of its extension, is the one replaced, and a
// picture of the same base name is asked about too.
TEST_F(LoadSave, SavingOverFilesOfTheSameBaseNameAsksFirst) {
    struct Case {
        const char* name;
        int kind;                        // Save list entry
        const char* present;             // files there before, "+"-separated suffixes
        const char* asked;               // the file named in the question, "" for none
        int answer;
        const char* written;             // the figure file written, "" when cancelled
        const char* picked = "";         // the extension of the name chosen
    };
    const Case cases[] = {
        {"low", 1, ".kv+.bmp", ".kv", kAnswerOk, ".kv"},
        {"pic", 1, ".bmp", ".bmp", kAnswerCancel, ""},     // an unrelated BMP keeps its bytes
        {"anim", 2, ".gif", ".gif", kAnswerOk, ".kv"},
        {"only", 3, ".bmp", "", 0, ".kv"},                 // Data Only writes no picture
        {"still", 5, ".png", ".png", kAnswerOk, ".kv"},
        {"up", 1, ".KV+.bmp", ".KV", kAnswerOk, ".KV", ".KV"},  // the file picked keeps its name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = path(c.name);
        std::vector<std::string> before;
        for (std::string list = c.present; !list.empty();) {
            const size_t plus = list.find('+');
            const std::string ext = list.substr(0, plus);
            writeBytes(base + ext, "OLD " + ext);
            before.push_back(ext);
            list = plus == std::string::npos ? "" : list.substr(plus + 1);
        }
        headless().boxes.clear();
        if (c.asked[0]) answerBox(c.answer);
        savefilterindex = c.kind;
        choose(base + c.picked);
        const SaveResult r = saveCommand();
        if (c.asked[0]) {
            ASSERT_EQ(headless().boxes.size(), 1u);
            EXPECT_EQ(headless().boxes[0].text, "File Exists, Replace?");
            EXPECT_EQ(headless().boxes[0].caption, base + c.asked);
        } else {
            EXPECT_TRUE(headless().boxes.empty());
        }
        EXPECT_EQ(r, c.written[0] ? kSaveDone : kSaveCancelled);
        // A save replaces its figure file and, unless Data Only, its picture; nothing else.
        const std::string picture = c.kind == 2 ? ".gif" : c.kind == 1 ? ".bmp" : c.kind == 5 ? ".png" : "";
        for (const std::string& ext : before) {
            const bool replaced = c.written[0] && (ext == c.written || ext == picture);
            EXPECT_EQ(readBytes(base + ext).size() == 4 + ext.size(), !replaced) << ext;
        }
        // Only the figure file written stands beside the pictures; no second one appears.
        EXPECT_EQ(exists(base + ".kv"), std::string(c.written) == ".kv");
        EXPECT_EQ(exists(base + ".KV"), std::string(c.written) == ".KV");
        if (c.written[0]) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(readBytes(base + c.written).data()), 5), "KORVO");
        }
    }
}

TEST_F(LoadSave, FailedSaveShowsTheDiskMessageAndKeepsTheName) {
    const std::string kv = saveAs("old");
    const std::vector<uint8_t> before = readBytes(kv);
    plotname = "Old";
    changed = 1;
    choose(kv + "/inside");  // a folder that is a file: nothing can be created there
    EXPECT_EQ(saveCommand(), kSaveFailed);
    ASSERT_NE(lastBox(), nullptr);
    // The system's reason and the file on a second line.
    EXPECT_EQ(lastBox()->text, "Problem with disk read/write.\n" + kv + "/inside.kv: Not a directory");
    EXPECT_EQ(lastBox()->caption.rfind("I/O Error: ", 0), 0u);
    EXPECT_EQ(lastBox()->icon, kIconWarning);
    EXPECT_EQ(headless().beeps, 1);
    EXPECT_EQ(readBytes(kv), before);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(std::string(plotname), "Old");
}

TEST_F(LoadSave, LoadOpensANewWindowWithTheSavedFigureAndPicture) {
    fig.iterations = 345;
    scribble(77);
    const std::string kv = saveAs("round");
    const std::vector<uint8_t> saved = picture();
    fig.iterations = 12;
    scribble(20);

    for (int n = 0; n < 2; n++) {
        loadfilterindex = 1;
        choose(kv);
        loadCommand();
        EXPECT_EQ(numwindows, 2 + n);
        EXPECT_EQ(curwindow, 1 + n);
        EXPECT_EQ(fig.iterations, 345);
        EXPECT_EQ(picture(), saved);
        EXPECT_EQ(palslot, kLoadedSlot);
        EXPECT_EQ(headless().caption, kv);
        EXPECT_EQ(std::string(plotname), kv);
        EXPECT_TRUE(headless().menu[kCmdUndo].greyed);
        EXPECT_EQ(headless().menu[kCmdWindow1 + curwindow].label, "&" + std::to_string(curwindow + 1) + ": " + kv);
        EXPECT_TRUE(headless().boxes.empty());
    }
    // The same file loaded twice stands twice on the list (after the save's entry).
    EXPECT_EQ(std::string(recentfiles[0]), kv);
    EXPECT_EQ(std::string(recentfiles[1]), kv);
    EXPECT_EQ(std::string(recentfiles[2]), kv);
    EXPECT_EQ(headless().fileTitles.back(), "Load Function/Palettes");
    EXPECT_EQ(headless().fileStarts.back(), "*.bmp; *.kv");
    // A chosen name without "." is taken as a figure file, its extension found in any case.
    ASSERT_EQ(rename(kv.c_str(), path("round.KV").c_str()), 0);
    choose(path("round"));
    loadCommand();
    EXPECT_EQ(numwindows, 4);
    EXPECT_EQ(std::string(plotname), path("round.KV"));
}

TEST_F(LoadSave, APictureLeftFromAnOlderSaveIsShownWithAWarning) {
    scribble(40);
    std::string kv = saveAs("pair");
    // The first picture is kept and put back after the second save, so that pair.KV and pair.bmp
    // come from different saves.
    const std::vector<uint8_t> older = readBytes(path("pair.bmp"));
    fig.iterations = 456;
    scribble(50);
    answerBox(kAnswerOk);  // replace the pair
    kv = saveAs("pair");
    headless().boxes.clear();
    writeBytes(path("pair.bmp"), std::string(older.begin(), older.end()));
    fig.iterations = 1;
    loadfilterindex = 1;
    choose(kv);
    loadCommand();
    EXPECT_EQ(fig.iterations, 456);
    // A mismatch does not stop the load: the figure is the newer one with 456 iterations, the
    // picture the older one filled with 40, and the warning comes on top.
    EXPECT_EQ(picture()[0], 40);
    EXPECT_EQ(headless().beeps, 1);
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_EQ(headless().boxes[0].text.rfind("The picture beside this figure file was not saved with it.", 0), 0u);
    EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
}

TEST_F(LoadSave, FailedLoadsShowTheirMessageAndCloseTheNewWindow) {
    fig.iterations = 99;
    const std::string kv = saveAs("good");
    writeBytes(path("junk.KV"), "NOTAKORVOFILE");
    writeBytes(path("short.KV"), std::string("KORVO\0\1\2\3", 9));
    ASSERT_EQ(std::system(("cp '" + kv + "' '" + path("lonely.KV") + "'").c_str()), 0);
    struct Case {
        const char* name;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"missing", "Can't locate file.\n" + path("missing.kv") + ": No such file or directory", path("missing.kv")},
        {"junk", "Can't load this file.\n" + path("junk.KV") + ": not a figure file", "Load Function/Palettes (20)"},
        {"short", "Can't load this file.\n" + path("short.KV") + ": the file ends early", "Load Function/Palettes (21)"},
        {"lonely", "Can't locate file.\n" + path("lonely.bmp") + ": No such file or directory", path("lonely.bmp")},
    };
    fig.iterations = 55;
    scribble(33);
    const std::vector<uint8_t> pic = picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().boxes.clear();
        headless().beeps = 0;
        loadfilterindex = 1;
        choose(path(c.name));
        loadCommand();
        EXPECT_EQ(numwindows, 1);
        EXPECT_EQ(curwindow, 0);
        EXPECT_EQ(fig.iterations, 55);
        EXPECT_EQ(picture(), pic);
        EXPECT_EQ(headless().beeps, 1);
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, c.text);
        EXPECT_EQ(headless().boxes[0].caption, c.caption);
        EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
    }
    EXPECT_EQ(readBytes(path("junk.KV")).size(), 13u);
}

TEST_F(LoadSave, SingleKindLoadsChangeOnlyTheirPart) {
    fig.iterations = 222;
    fig.rmin = -1.25;
    fig.startcolor = 0;
    scribble(90);
    const std::string kv = saveAs("parts");
    const std::vector<uint8_t> savedPic = picture();
    PalEntry pictureColour{};
    // Remembers colour 5 of the palette in use when the BMP was saved; the load of kind 5 below
    // has to bring back this colour.
    ASSERT_EQ(getPaletteEntries(palslot, 5, 1, &pictureColour), 1);
    // Gives the slot another colour 5 before the palette file is saved, so that parts.pl and
    // parts.bmp can be told apart by this one entry.
    palstore[kLoadedSlot][5] = PalEntry{200, 100, 50, 1};
    savefilterindex = 4;
    choose(path("parts"));
    ASSERT_EQ(saveCommand(), kSaveDone);

    struct Case {
        int kind;
        // iterations and rmin stand for the region, startcolor for the rendering options. A
        // template load therefore brings startcolor back to 0 while iterations stays 7 and rmin
        // stays -0.5.
        bool regionBack, optionsBack, pictureBack;
    };
    const Case cases[] = {
        {3, false, false, true},  // bitmap only
        {6, true, true, false},   // Data Only
        {7, false, true, false},  // template: rendering options only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fig.iterations = 7;
        fig.rmin = -0.5;
        fig.startcolor = 3;
        scribble(40);
        loadfilterindex = c.kind;
        choose(c.kind == 3 ? path("parts.bmp") : kv);
        loadCommand();
        EXPECT_TRUE(headless().boxes.empty());
        EXPECT_EQ(numwindows, 1);
        EXPECT_EQ(fig.iterations, c.regionBack ? 222 : 7);
        EXPECT_EQ(fig.rmin, c.regionBack ? -1.25 : -0.5);
        EXPECT_EQ(fig.startcolor, c.optionsBack ? 0 : 3);
        EXPECT_EQ(picture() == savedPic, c.pictureBack);
        // The template flag must be down again after the load, or it could affect the next one.
        EXPECT_EQ(templateload, 0);
    }
    // Palette file and the colours of a BMP.
    for (int kind : {8, 5}) {
        SCOPED_TRACE(kind);
        // The entry is overwritten before each pass, so the colour found afterwards comes from the
        // file of that pass; the picture filled with 41 has to survive both.
        palstore[kLoadedSlot][5] = PalEntry{1, 2, 3, 1};
        scribble(41);
        loadfilterindex = kind;
        choose(kind == 8 ? path("parts.pl") : path("parts.bmp"));
        loadCommand();
        EXPECT_TRUE(headless().boxes.empty());
        const PalEntry want = kind == 8 ? PalEntry{200, 100, 50, 1} : pictureColour;
        EXPECT_EQ(palstore[kLoadedSlot][5].r, want.r);
        EXPECT_EQ(palstore[kLoadedSlot][5].g, want.g);
        EXPECT_EQ(palstore[kLoadedSlot][5].b, want.b);
        EXPECT_EQ(picbits[0], 41);
    }
    EXPECT_EQ(std::string(loadpattern), "*.bmp");
}

// A damaged file of a kind that loads into the current window leaves figure, picture and
// palettes as they were, and says so once.
TEST_F(LoadSave, DamagedFilesOfEveryKindChangeNothing) {
    fig.iterations = 333;
    scribble(77);
    savefilterindex = 2;
    choose(path("whole"));
    ASSERT_EQ(saveCommand(), kSaveDone);  // whole.kv with whole.gif
    const std::vector<uint8_t> kv = readBytes(path("whole.kv"));
    const std::vector<uint8_t> gif = readBytes(path("whole.gif"));
    ASSERT_GT(kv.size(), 200u);
    ASSERT_GT(gif.size(), 40u);
    // A good figure file without its GIF, and cut figure, picture and palette files.
    writeBytes(path("nogif.KV"), std::string(kv.begin(), kv.end()));
    writeBytes(path("cut.KV"), std::string(kv.begin(), kv.begin() + 200));
    writeBytes(path("cut.bmp"), std::string("BM\x36\x04\0\0\0\0\0\0", 10));
    writeBytes(path("cut.gif"), std::string(gif.begin(), gif.begin() + 20));
    writeBytes(path("cut.pl"), std::string("KPAL\0\1\2\3", 8));
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {
        {2, "nogif.KV"}, {2, "cut.KV"}, {3, "cut.bmp"}, {4, "cut.gif"}, {5, "cut.bmp"},
        {6, "cut.KV"},    {7, "cut.KV"},  {8, "cut.pl"},
    };
    fig.iterations = 44;
    fig.rmin = -0.75;
    scribble(66);
    const std::vector<uint8_t> pic = picture();
    std::vector<PalEntry> pals(&palstore[0][0], &palstore[0][0] + kPaletteSlots * kPaletteEntries);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        headless().boxes.clear();
        headless().beeps = 0;
        loadfilterindex = c.kind;
        choose(path(c.name));
        loadCommand();
        EXPECT_EQ(numwindows, 1);
        EXPECT_EQ(fig.iterations, 44);
        EXPECT_EQ(fig.rmin, -0.75);
        EXPECT_EQ(picture(), pic);
        EXPECT_EQ(std::memcmp(pals.data(), &palstore[0][0], pals.size() * sizeof(PalEntry)), 0);
        EXPECT_EQ(headless().beeps, 1);
        EXPECT_EQ(headless().boxes.size(), 1u);
    }
}

// A picture that cannot be loaded says so, with the file and the reason on a second line; what a
// file holds never makes the message speak of the disk.
TEST_F(LoadSave, PictureRefusalsNameTheFileAndTheReason) {
    writeBytes(path("short.bmp"), bmpHeader24(0));
    writeBytes(path("jpeg.bmp"), bmpHeader24(4));
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"short.bmp", "Can't load this file.\n" + path("short.bmp") + ": the file ends after 54 of 78 bytes"},
        {"jpeg.bmp", "Can't load this file.\n" + path("jpeg.bmp") + ": BMP with JPEG compression: not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless().boxes.clear();
        loadfilterindex = 3;
        choose(path(c.name));
        loadCommand();
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, c.text);
    }
}

// Undo and the "Q" key read a figure file with its picture as Load does, and say why they
// failed as Load does: a picture of a form not taken is not a disk problem.
TEST_F(LoadSave, OtherFigureLoadsChooseTheirMessageAsLoadDoes) {
    struct Case {
        const char* what;
        std::string kv;
        Message run;
    };
    const Case cases[] = {
        {"undo", housekeepingPath(kUndoFile), Message{kMainWindow, kMsgCommand, kCmdUndo, 0}},
        {"Q key", housekeepingPath(kTempPlotFile), Message{kMainWindow, kMsgChar, 'Q', 0}},
    };
    fig.iterations = 808;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes a good figure file where the command will look for it; the picture put beside it
        // next has a form that is refused.
        ASSERT_EQ(saveParameterFile(c.kv.c_str(), FileOptions{}), 1);
        const std::string bmp = replaceExtension(c.kv, ".bmp");
        writeBytes(bmp, bmpHeader24(4));
        // The file holds 808, so a figure that still has 9 afterwards shows that nothing was taken
        // from it. At the end of the pass 808 is set again for the next file.
        fig.iterations = 9;
        headless().boxes.clear();
        headless().beeps = 0;
        sendMessage(c.run);
        EXPECT_EQ(fig.iterations, 9);
        EXPECT_EQ(numwindows, 1);
        EXPECT_EQ(headless().beeps, 1);
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, "Can't load this file.\n" + bmp + ": BMP with JPEG compression: not supported");
        fig.iterations = 808;
    }
}

// PNG pictures have their own entry; a PNG is the file loaded even beside a BMP of its name.
TEST_F(LoadSave, PngPicturesLoadFromTheirOwnEntry) {
    scribble(90);
    const std::vector<uint8_t> png = picture();
    ASSERT_EQ(writePng(path("both.png").c_str()), 1);
    // Three fills keep the outcomes apart: 90 is in the PNG, 20 in the BMP of the same name, and
    // 40 is the picture on screen before the loads.
    scribble(20);
    ASSERT_EQ(writeBmp(path("both.bmp").c_str(), 0), 1);
    // Just the 8-byte PNG signature with nothing after it. It holds no zero byte, so the plain
    // literal is copied whole.
    writeBytes(path("bad.png"), "\x89PNG\r\n\x1a\n");
    scribble(40);
    const std::vector<uint8_t> before = picture();
    // The good file comes last, because the two failures are compared with the picture from before
    // the loop.
    for (const char* name : {"bad.png", "none.png", "both.png"}) {
        SCOPED_TRACE(name);
        headless().boxes.clear();
        loadfilterindex = 9;
        choose(path(name));
        loadCommand();
        EXPECT_EQ(numwindows, 1);
        const bool good = std::string(name) == "both.png";
        EXPECT_EQ(picture(), good ? png : before);
        EXPECT_EQ(headless().boxes.size(), good ? 0u : 1u);
    }
    EXPECT_EQ(headless().fileFilters.back()[8], "PNG files only(*.png)");
    EXPECT_EQ(std::string(loadpattern), "*.png");
}

// A PNG that carries its figure (korvo-render's) offers it after its picture is loaded.
TEST_F(LoadSave, APngOffersTheFigureItCarries) {
    scribble(60);
    fig.iterations = 321;
    store(workset.records[figurenumber]);
    PngFigure carried;
    carried.summary = "centre -0.5 0, width 4, iterations 321";
    carried.width = picwidth, carried.height = picheight;
    carried.figure = figureFileBytes();
    Rgb table[256] = {};
    const std::vector<uint8_t> png =
        encodePng(picbits, picwidth, picheight, picwidth, table, nullptr, {pngFigureChunk(carried)});
    writeBytes(path("carried.png"), std::string(png.begin(), png.end()));
    for (int answer : {kAnswerNo, kAnswerYes}) {
        fig.iterations = 77;
        scribble(20);
        headless().boxes.clear();
        loadfilterindex = 9;
        choose(path("carried.png"));
        answerBox(answer);
        loadCommand();
        ASSERT_EQ(headless().boxes.size(), 1u);
        EXPECT_NE(headless().boxes[0].text.find("carries its figure (centre -0.5 0, width 4, iterations 321)"),
                  std::string::npos);
        EXPECT_EQ(fig.iterations, answer == kAnswerYes ? 321 : 77);
        EXPECT_EQ(picbits[0], 60);
    }
}

TEST_F(LoadSave, TwentyWindowsOfferTheShortList) {
    // The shell starts with one window, so the count begins at 1 and the loop fills the rest up to
    // the limit.
    for (int n = 1; n < kMaxWindows; n++) ASSERT_EQ(newWindow(), 1);
    // Remembered long-list index -> the index the short list starts with (0-based here).
    const int mapping[][2] = {{1, 0}, {4, 0}, {6, 0}, {7, 4}, {8, 5}, {9, 6}};
    for (const auto& m : mapping) {
        loadfilterindex = m[0];
        // The chooser is cancelled, because this loop looks just at what it offers.
        choose("");
        loadCommand();
        EXPECT_EQ(headless().fileIndices.back(), m[1]) << m[0];
        EXPECT_EQ(headless().fileStarts.back(), "*.*");
        const auto& labels = headless().fileFilters.back();
        ASSERT_EQ(labels.size(), 7u);
        EXPECT_EQ(labels[0], "BMP files only(*.bmp)");
        EXPECT_EQ(labels[5], "PALETTES (*.pl)");
        EXPECT_EQ(labels[6], "PNG files only(*.png)");
    }
    // The first short entry loads a picture only, in the current window.
    scribble(66);
    const std::string kv = saveAs("many");
    scribble(12);
    loadfilterindex = 1;
    choose(path("many.bmp"));
    loadCommand();
    EXPECT_EQ(numwindows, 20);
    EXPECT_EQ(picbits[0], 66);
    // The choice is stored by its long-list number: the first short entry is the bitmap-only kind,
    // which is 3 there, so the remembered 1 has become 3.
    EXPECT_EQ(loadfilterindex, 3);
}

TEST_F(LoadSave, SaveChangesQuestionOnExitLoadAndClose) {
    warnflag = 1;
    struct Case {
        std::vector<int> boxes;     // answers: the question, then any replace question
        std::string chooser;        // "" cancels the Save chooser
        bool exits;
    };
    const Case cases[] = {
        {{kAnswerCancel}, "", false},
        {{kAnswerNo}, "", true},
        {{kAnswerYes}, "", true},                     // Yes, then Cancel in the chooser
        {{kAnswerYes}, "/no/such/folder/x", false},   // the save fails: nothing is lost
        {{kAnswerYes}, "saved", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chooser + std::to_string(c.boxes[0]));
        changed = 1;
        headless().boxes.clear();
        for (int a : c.boxes) answerBox(a);
        if (c.boxes[0] == kAnswerYes) choose(c.chooser.empty() || c.chooser[0] == '/' ? c.chooser : path(c.chooser.c_str()));
        doCommand(kCmdExit);
        ASSERT_GE(headless().boxes.size(), 1u);
        EXPECT_EQ(headless().boxes[0].text, "This function has changed.\nDo you wish to save the changes?");
        EXPECT_EQ(headless().boxes[0].buttons, kBoxYesNoCancel);
        EXPECT_EQ(headless().created, !c.exits);
        if (c.exits) {
            ASSERT_EQ(shellStart("", kShowNormal), 1);
            warnflag = 1;
        }
    }
    EXPECT_TRUE(exists(path("saved.kv")));
    EXPECT_FALSE(exists(path(".kv")));

    // Load asks too; Cancel stops it before the chooser. Closing the window asks the same.
    changed = 1;
    headless().fileTitles.clear();
    answerBox(kAnswerCancel);
    loadCommand();
    EXPECT_TRUE(headless().fileTitles.empty());
    EXPECT_EQ(changed, 1);
    answerBox(kAnswerCancel);
    sendMessage(Message{kMainWindow, kMsgSysCommand, kSysClose, 0});
    EXPECT_TRUE(headless().created);
}

TEST_F(LoadSave, UndoRestoresTheFigureBeforeAParameterChange) {
    ASSERT_NE(writeUndoFile, nullptr);
    const int before = fig.iterations;
    const std::vector<uint8_t> pic = picture();
    plotname = "Mine";
    // The script drives the parameter dialog: it drags the iterations bar to 7 and presses Okay.
    // The position travels above the low byte of the last argument, and the shift binds tighter
    // than the "|".
    headless().dialogScript = [](int dlg) {
        sendMessage(Message{dlg, kMsgDlgScroll, kIdIterationsBar, kScrollThumbTrack | 7 << 8});
        headlessClick(dlg, kIdOkay);
    };
    doCommand(kCmdParameters);
    // Taken away again so that a dialog opened later is not driven by it.
    headless().dialogScript = nullptr;
    ASSERT_EQ(fig.iterations, 7);
    // The picture must really have changed, or finding the old one after Undo would prove nothing.
    ASSERT_NE(picture(), pic);
    EXPECT_FALSE(headless().menu[kCmdUndo].greyed);
    EXPECT_EQ(std::string(undoname), "Mine");
    // Flag and name are set to something else, so Undo has to restore both: the name from
    // undoname, the flag to 0.
    changed = 1;
    plotname = "Other";

    doCommand(kCmdUndo);
    EXPECT_EQ(fig.iterations, before);
    EXPECT_EQ(picture(), pic);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(std::string(plotname), "Mine");
    EXPECT_EQ(headless().caption, "Mine");
    EXPECT_TRUE(headless().menu[kCmdUndo].greyed);
    EXPECT_TRUE(headless().boxes.empty());
}

TEST_F(LoadSave, GifKindsKeepTheNameAndBringThePictureBack) {
    scribble(120);
    // One pixel differs from the rest, so the comparison also notices a picture whose pixels come
    // back in the wrong place.
    picbits[5] = 121;
    const std::vector<uint8_t> saved = picture();
    savefilterindex = 2;
    choose(path("moving"));
    ASSERT_EQ(saveCommand(), kSaveDone);
    // Neither the save nor the two loads of the GIF kinds count as recent files; slot 0 is
    // compared with this copy after each load.
    const std::string recent0 = recentfiles[0];
    for (int kind : {2, 4}) {
        SCOPED_TRACE(kind);
        scribble(15);
        loadfilterindex = kind;
        choose(path(kind == 2 ? "moving.KV" : "moving.gif"));
        loadCommand();
        EXPECT_TRUE(headless().boxes.empty());
        EXPECT_EQ(picture(), saved);
        EXPECT_EQ(std::string(recentfiles[0]), recent0);
    }
    EXPECT_EQ(numwindows, 1);  // only the figure-and-BMP kind opens a new window
}

TEST_F(LoadSave, BackupFollowsASaveWhenOn) {
    const std::string backup = housekeepingPath(kBackupFile);
    saveAs("nobackup");
    EXPECT_FALSE(exists(backup));
    backupflag = 1;
    fig.iterations = 606;
    saveAs("withbackup");
    backupflag = 0;
    ASSERT_TRUE(exists(backup));
    // Differs from the 606 in the backup, so the value checked at the end has to come from that
    // file.
    fig.iterations = 1;
    FileOptions opt;
    // Asks for the figure data alone, so the check does not depend on a picture beside the backup.
    opt.dataonly = 1;
    ASSERT_EQ(loadParameterFile(backup.c_str(), opt), 1);
    EXPECT_EQ(fig.iterations, 606);
}

TEST_F(LoadSave, RecentFilesOpenInANewWindowAndSayWhyOneDoesNot) {
    fig.iterations = 432;
    const std::string kv = saveAs("recent");
    // Slot 0 is the last file; the menu shows slots 1..5: a missing file, then the save.
    pushRecent(path("gone.KV").c_str());
    pushRecent(path("gone.KV").c_str());
    fig.iterations = 3;
    EXPECT_EQ(headless().menu[kCmdRecent1].label, path("gone.KV"));
    EXPECT_EQ(headless().menu[kCmdRecent2].label, kv);

    doCommand(kCmdRecent1);
    EXPECT_EQ(headless().beeps, 1);
    ASSERT_EQ(headless().boxes.size(), 1u);
    EXPECT_EQ(headless().boxes[0].text, "Can't locate file.\n" + path("gone.KV") + ": No such file or directory");
    EXPECT_EQ(numwindows, 1);
    EXPECT_EQ(fig.iterations, 3);

    doCommand(kCmdRecent2);
    EXPECT_EQ(numwindows, 2);
    EXPECT_EQ(fig.iterations, 432);
    EXPECT_EQ(std::string(plotname), kv);
    EXPECT_EQ(std::string(recentfiles[0]), kv);
    EXPECT_EQ(std::string(recentfiles[3]), kv);
    EXPECT_EQ(std::string(startname), kv);
    EXPECT_EQ(headless().caption, kv);

    recentfiles[5].clear();
    doCommand(kCmdRecent5);  // an empty slot does nothing
    EXPECT_EQ(numwindows, 2);
    EXPECT_EQ(headless().beeps, 1);
}

TEST_F(LoadSave, PrintingSendsTheReportWithHeadingsAndStopsOnCancel) {
    startname = "fig.kv";
    // Six lines a page are few enough to spread the report over several pages, so the heading can
    // be checked on more than the first.
    headless().linesPerPage = 6;
    EXPECT_EQ(printFunctionData(), 1);
    const auto& pages = headless().pages;
    ASSERT_GE(pages.size(), 2u);
    for (const auto& page : pages) {
        // Asserted because the heading is read from the third line of the page.
        ASSERT_GE(page.size(), 3u);
        EXPECT_EQ(page[0], "");
        EXPECT_EQ(page[2], "    fig.kv");
        EXPECT_LE(page.size(), 6u);
    }
    // The count is copied, since pages is a reference to a list that the next print job changes.
    const size_t full = pages.size();
    EXPECT_TRUE(headless().boxes.empty());

    // Cancel in the "Printing" box stops the report at the current line.
    const int dlg = headless().nextDialog;
    postMessage(Message{dlg, kMsgCommand, 2, kNotifyClicked});
    EXPECT_EQ(printFunctionData(), 0);
    EXPECT_LT(headless().pages.size(), full);
    EXPECT_EQ(headless().dialogs[dlg].name, "ABORTDLG");
    EXPECT_FALSE(headless().dialogs[dlg].open);

    headless().printFails = true;
    EXPECT_EQ(printFunctionData(), 0);
    ASSERT_NE(lastBox(), nullptr);
    EXPECT_EQ(lastBox()->text, "Printer Trouble:  Unable to proceed!");
}

TEST_F(LoadSave, WithoutAPrinterTheReportCanGoToAPdfFile) {
    // With no lines on a page the backend acts as if there were no printer, and printing asks for
    // a file instead. A cancelled chooser ends the job with 0 and no pages.
    headless().linesPerPage = 0;
    choose("");
    EXPECT_EQ(printFunctionData(), 0);
    EXPECT_TRUE(headless().pages.empty());
    EXPECT_EQ(headless().fileTitles.size(), 1u);

    choose(path("report"));
    EXPECT_EQ(printFunctionData(), 1);
    EXPECT_FALSE(headless().pages.empty());
    EXPECT_TRUE(headless().printFile.empty());  // the printer again for the next job
    EXPECT_TRUE(headless().boxes.empty());
    // The file chosen, with ".pdf" added, was the job's target.
    EXPECT_EQ(headless().printTarget, path("report.pdf"));
}

}  // namespace

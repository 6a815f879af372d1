// Opening figure files every way the window program offers (command line, recent files, Load,
// Undo, the "Q" key): the picture saved beside a figure file comes back whatever its kind, a
// failure is worded the same way everywhere, and Load reads a typed name by its extension.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "shell/loadsave.h"
#include "fixture.h"

namespace fs = std::filesystem;

namespace {

enum Entry { kCommandLine, kRecent, kLoad, kUndo, kQKey };
const char* const kEntryNames[] = {"command line", "recent file", "Load", "Undo", "Q key"};

class FileOpen : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        start();
    }
    void restart() {
        destroyMainWindow();
        headlessDrain();
        headlessReset();
        start();
    }
    // The figure file an entry opens: Undo and "Q" read their fixed files.
    std::string fileFor(Entry e) const {
        if (e == kUndo) return housekeepingPath(kUndoFile);
        if (e == kQKey) return housekeepingPath(kTempPlotFile);
        return dir_ + "/figure.kv";
    }
    void open(Entry e) {
        const std::string kv = fileFor(e);
        headless().boxes.clear();
        headless().beeps = 0;
        switch (e) {
        case kCommandLine:
            destroyMainWindow();
            headlessDrain();
            headlessReset();
            start(kv.c_str());
            break;
        case kRecent:
            pushRecent(kv);
            pushRecent("other.kv");  // the menu's first entry is slot 1
            command(kCmdRecent1);
            break;
        case kLoad:
            loadfilterindex = 1;
            headless().fileAnswers.push_back(kv);
            command(kCmdLoad);
            break;
        case kUndo: command(kCmdUndo); break;
        case kQKey:
            postMessage({kMainWindow, kMsgChar, 'Q', 0});
            headlessDrain();
            break;
        }
    }
    static std::vector<uint8_t> picture() { return std::vector<uint8_t>(picbits, picbits + size_t(picwidth) * picheight); }
    static void scribble(uint8_t v) { std::memset(picbits, v, size_t(picwidth) * picheight); }
    static void writeText(const std::string& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(FileOpen, AFigureSavedWithAGifOrPngOpensWhereverTheUserOpensIt) {
    for (const char* kind : {".gif", ".png"}) {
        for (Entry e : {kCommandLine, kRecent, kLoad, kUndo, kQKey}) {
            SCOPED_TRACE(std::string(kind) + " " + kEntryNames[e]);
            restart();
            FileOptions opt;
            (kind[1] == 'g' ? opt.gif : opt.png) = 1;
            scribble(60);
            picbits[7] = 61;
            fig.iterations = 4321;
            const std::vector<uint8_t> saved = picture();
            ASSERT_EQ(saveParameterFile(fileFor(e).c_str(), opt), 1);
            ASSERT_FALSE(fs::exists(replaceExtension(fileFor(e), ".bmp")));
            scribble(20);
            fig.iterations = 10;
            open(e);
            EXPECT_TRUE(headless().boxes.empty()) << (headless().boxes.empty() ? "" : headless().boxes[0].text);
            EXPECT_EQ(fig.iterations, 4321);
            EXPECT_EQ(picture(), saved);
        }
    }
}

// A file that is not what its kind holds, a missing file and a disk that fails each have one
// message, the same whichever way the file was opened.
TEST_F(FileOpen, EveryWayOfOpeningSaysWhyAFileDidNotOpenInTheSameWords) {
    enum Failure { kTextAsPicture, kMissing, kDiskFails };
    for (Failure f : {kTextAsPicture, kMissing, kDiskFails}) {
        for (Entry e : {kCommandLine, kRecent, kLoad, kUndo, kQKey}) {
            SCOPED_TRACE(std::to_string(f) + " " + kEntryNames[e]);
            restart();
            const std::string kv = fileFor(e), bmp = replaceExtension(kv, ".bmp");
            fs::remove(kv);  // the link of the case before
            ASSERT_EQ(saveParameterFile(kv.c_str(), FileOptions{}), 1);
            std::string text, caption;
            if (f == kTextAsPicture) {
                writeText(bmp, "just some words, renamed\n");
                text = "Can't load this file.\n" + bmp + ": not a BMP picture";
                caption = "Load Function/Palettes (34)";
            } else {
                fs::remove(kv);
                if (f == kDiskFails) fs::create_symlink("/proc/self/mem", kv);  // every read of it fails
                text = f == kMissing ? "Can't locate file.\n" + kv + ": No such file or directory"
                                     : "Problem with disk read/write.\n" + kv + ": Input/output error";
                caption = f == kMissing ? kv : "I/O Error: " + kv;
            }
            open(e);
            ASSERT_GE(headless().boxes.size(), 1u);
            EXPECT_EQ(headless().boxes[0].text, text);
            EXPECT_EQ(headless().boxes[0].caption, caption);
            EXPECT_EQ(headless().boxes[0].icon, kIconWarning);
            EXPECT_GE(headless().beeps, 1);
            EXPECT_EQ(numwindows, 1);
        }
    }
}

// A picture that loads with something to say (here a GIF cut inside its data) says it on the
// status line, alone or beside its figure file, until the next command; a load of figure data
// alone keeps quiet.
TEST_F(FileOpen, WhatAPictureLoadHasToSayGoesOnTheStatusLine) {
    const std::string kv = fileFor(kLoad), gif = replaceExtension(kv, ".gif");
    FileOptions opt;
    opt.gif = 1;
    ASSERT_EQ(saveParameterFile(kv.c_str(), opt), 1);
    const auto size = fs::file_size(gif);
    fs::resize_file(gif, size - 100);
    for (int kind : {4, 1, 6}) {
        SCOPED_TRACE(kind);
        headless().status.clear();
        loadfilterindex = kind;
        headless().fileAnswers.push_back(kind == 4 ? gif : kv);
        command(kCmdLoad);
        const std::string note = "figure.gif: the file ends after " + std::to_string(size - 100) + " bytes";
        EXPECT_EQ(headless().status.rfind(note, 0) == 0, kind != 6) << headless().status;
    }
}

TEST_F(FileOpen, LoadReadsATypedNameAsTheKindItsExtensionNames) {
    struct Case {
        int kind;
        const char* name;
        bool shortList;
        int read;
    };
    const Case cases[] = {
        {1, "a.kv", false, 1},   {1, "a.KV", false, 1},  {1, "a.bmp", false, 1},  {1, "a.png", false, 9},
        {1, "a.GIF", false, 4},  {1, "a.pl", false, 8},  {1, "a.txt", false, 1},  {2, "a.gif", false, 2},
        {3, "a.kv", false, 1},   {5, "a.Bmp", false, 5}, {6, "a.png", false, 9},  {9, "a.bmp", false, 3},
        {3, "a.kv", true, 3},    {3, "a.png", true, 9},  {8, "dir.d/a", false, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(loadKindForName(c.kind, c.name, c.shortList), c.read) << c.kind << " " << c.name;

    // A PNG typed with the figure kind loads as the picture it is, in the current window.
    scribble(90);
    const std::vector<uint8_t> png = picture();
    ASSERT_EQ(writePng((dir_ + "/im_test.png").c_str()), 1);
    scribble(15);
    loadfilterindex = 1;
    headless().fileAnswers.push_back(dir_ + "/im_test.png");
    command(kCmdLoad);
    EXPECT_TRUE(headless().boxes.empty()) << (headless().boxes.empty() ? "" : headless().boxes[0].text);
    EXPECT_EQ(picture(), png);
    EXPECT_EQ(numwindows, 1);
    EXPECT_EQ(loadfilterindex, 1);  // the chooser keeps the kind the user chose
}

}  // namespace

// The settings file (options and recent names, with its fall-backs for short files), the
// recent-file history, and where the housekeeping files live.
#include "fixture.h"
#include "test_util.h"

namespace {

int relabels = 0;
void countRelabel() { relabels++; }

class Settings : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        relabels = 0;
        recentMenuRefresh = countRelabel;
        for (std::string& name : recentfiles) name.clear();
        startname.clear();
        alertflag = backupflag = warnflag = autosave = 0;
    }
    void TearDown() override {
        recentMenuRefresh = nullptr;
        FilesTest::TearDown();
    }
    std::string settingsFile() const { return dir + "/config/korvo/korvo.ini"; }
    void fill() {
        alertflag = 1;
        backupflag = 2;
        warnflag = 3;
        autosave = 40000;
        for (int k = 0; k < kRecentSlots; k++) recentfiles[k] = "/home/u/figure" + std::to_string(k) + ".kv";
    }
};

TEST_F(Settings, WrittenLayoutAndReadBack) {
    fill();
    writeSettings();
    auto f = readFile(settingsFile());
    ASSERT_EQ(f.size(), 1546u);
    EXPECT_EQ(le32(f, 0), 1u);
    EXPECT_EQ(le32(f, 4), 2u);
    EXPECT_EQ(le32(f, 8), 3u);
    EXPECT_EQ(le32(f, 12), 40000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[16 + 255 * 5]), "/home/u/figure5.kv");
    for (size_t i = 16 + 255 * 2 + 18; i < 16 + 255 * 3; i++) EXPECT_EQ(f[i], 0) << i;

    alertflag = backupflag = warnflag = autosave = 9;
    for (std::string& name : recentfiles) name.clear();
    readSettings();
    EXPECT_EQ(alertflag, 1);
    EXPECT_EQ(backupflag, 2);
    EXPECT_EQ(warnflag, 3);
    EXPECT_EQ(autosave, 40000);
    EXPECT_EQ(recentfiles[4], "/home/u/figure4.kv");
    EXPECT_EQ(startname, "/home/u/figure0.kv");
    EXPECT_EQ(relabels, 1);
}

TEST_F(Settings, ShortFilesFallBackFieldByField) {
    fill();
    writeSettings();
    const auto full = readFile(settingsFile());
    struct Case {
        long size;  // -1: no file
        int alert, backup, warn, save;
        bool names;
    };
    const Case cases[] = {
        {-1, 0, 0, 0, 0, false},  {3, 0, 0, 0, 0, false},   {4, 1, 0, 0, 0, false},    {8, 1, 2, 0, 0, false},
        {12, 1, 2, 3, 0, false},  {16, 1, 2, 3, 40000, false}, {100, 1, 2, 3, 40000, false},
        {1545, 1, 2, 3, 40000, false}, {1546, 1, 2, 3, 40000, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(settingsFile());
        if (c.size >= 0) writeFile(settingsFile(), std::vector<uint8_t>(full.begin(), full.begin() + c.size));
        fill();
        startname = "stale";
        relabels = 0;
        readSettings();
        EXPECT_EQ(alertflag, c.alert) << c.size;
        EXPECT_EQ(backupflag, c.backup) << c.size;
        EXPECT_EQ(warnflag, c.warn) << c.size;
        EXPECT_EQ(autosave, c.save) << c.size;
        EXPECT_EQ(recentfiles[3], c.names ? "/home/u/figure3.kv" : "") << c.size;
        EXPECT_EQ(startname, c.names ? "/home/u/figure0.kv" : "") << c.size;
        EXPECT_EQ(relabels, 1) << c.size;
    }
}

TEST_F(Settings, NamesWithoutATerminatorAreCut) {
    std::vector<uint8_t> f(1546, 'a');
    ASSERT_EQ(housekeepingPath(kSettingsFile), settingsFile());  // makes the folder
    writeFile(settingsFile(), f);
    readSettings();
    EXPECT_EQ(recentfiles[5].size(), size_t(kRecentSize - 1));
    EXPECT_EQ(startname.size(), size_t(kRecentSize - 1));
}

// Names too long for their slots follow the slots whole; the slots stay empty, and a damaged
// or cut tail leaves the names of the slots alone.
TEST_F(Settings, LongNamesFollowTheSlots) {
    fill();
    const std::string deep = "/home/u/" + std::string(300, 'd') + "/my figure.kv";
    recentfiles[0] = deep;
    recentfiles[3] = deep + "3";
    writeSettings();
    const auto f = readFile(settingsFile());
    ASSERT_GT(f.size(), 1546u + deep.size());
    EXPECT_EQ(f[16], 0);            // slot 0 holds no cut name
    EXPECT_EQ(f[16 + 255 * 3], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[16 + 255]), "/home/u/figure1.kv");

    for (std::string& name : recentfiles) name.clear();
    readSettings();
    EXPECT_EQ(startname, deep);
    EXPECT_EQ(recentfiles[3], deep + "3");
    EXPECT_EQ(recentfiles[1], "/home/u/figure1.kv");

    for (size_t cut : {f.size() - 1, size_t(1546 + 4 + 2 + 10), size_t(1548)}) {
        writeFile(settingsFile(), std::vector<uint8_t>(f.begin(), f.begin() + cut));
        readSettings();
        EXPECT_EQ(startname, "") << cut;
        EXPECT_EQ(recentfiles[1], "/home/u/figure1.kv") << cut;
    }
    // Without long names the file keeps its 1546 bytes.
    fill();
    writeSettings();
    EXPECT_EQ(readFile(settingsFile()).size(), 1546u);
}

TEST_F(Settings, RecentHistory) {
    pushRecent("A.kv");
    pushRecent("B.kv");
    EXPECT_EQ(recentfiles[0], "B.kv");
    EXPECT_EQ(recentfiles[1], "A.kv");
    pushRecent("B.kv");  // the same name again takes another slot
    EXPECT_EQ(recentfiles[1], "B.kv");
    EXPECT_EQ(recentfiles[2], "A.kv");
    for (int i = 0; i < 4; i++) pushRecent("C.kv");
    EXPECT_EQ(recentfiles[5], "B.kv");  // A fell off the end
    pushRecent(recentfiles[3]);         // a slot's own text
    EXPECT_EQ(recentfiles[0], "C.kv");
    const std::string longName(400, 'n');
    pushRecent(longName);
    EXPECT_EQ(recentfiles[0], longName);
    EXPECT_EQ(relabels, 9);
}

TEST_F(Settings, HousekeepingFilesHaveFixedDistinctPlaces) {
    const std::string state = dir + "/state/korvo/";
    EXPECT_EQ(housekeepingPath(kSettingsFile), dir + "/config/korvo/korvo.ini");
    EXPECT_EQ(housekeepingPath(kUndoFile), state + "kundo.kv");
    EXPECT_EQ(housekeepingPath(kBackupFile), state + "backup.kv");
    EXPECT_EQ(housekeepingPath(kAutoSaveFile), state + "autoplot.kv");
    EXPECT_EQ(housekeepingPath(kTempPlotFile), state + "tempplot.kv");
    EXPECT_EQ(housekeepingPath(kFunctionFile), state + "function.kv");
    EXPECT_EQ(housekeepingPath(kTitlePalette), "title.pl");
    EXPECT_EQ(housekeepingPath(kTitleFigure), "title.kv");
    struct stat st;
    ASSERT_EQ(stat((dir + "/state/korvo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir + "/config/korvo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without the variables (or with relative ones) the home folder's defaults are used.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(housekeepingPath(kSettingsFile), dir + "/.config/korvo/korvo.ini");
    EXPECT_EQ(housekeepingPath(kUndoFile), dir + "/.local/state/korvo/kundo.kv");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(Settings, BackupWritesTheFigureWithItsPicture) {
    pattern(3);
    FileOptions opt;
    opt.gif = 1;
    ASSERT_EQ(writeBackup(opt), 1) << fileErrorDetail();
    EXPECT_EQ(readFile(dir + "/state/korvo/backup.kv").size(), 6u + 1881 + 4 + 8 + 2 + 3 * 1881 + 3 * 8 + 38);
    EXPECT_TRUE(exists(dir + "/state/korvo/backup.gif"));
}

}  // namespace

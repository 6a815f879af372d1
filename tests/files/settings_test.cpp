// The settings file (options and recent names, with its fall-backs for short files), the
// configuration folder and engine.conf, and where the housekeeping files live.
#include "fixture.h"
#include "test_util.h"

namespace {

// Checks the settings file, engine.conf and the housekeeping paths against real files below the
// fixture's folder. The settings tests write with writeSettings, inspect or cut the raw bytes,
// then read them back with readSettings and compare both the values and the problem text. The
// engine.conf tests go through parseEngineConf for single texts and readThreadSetting for the
// file. Tests that move HOME put it back at their end, since the environment is shared by the
// whole process.
class SettingsFile : public FilesTest {
protected:
    std::string settingsFile() const { return dir + "/config/korvo/korvo.ini"; }
    static Settings filled() {
        // Each option gets its own nonzero value, so swapped or dropped fields show up. 40000 is
        // above 32767 and would not survive a signed 16-bit field.
        Settings s;
        s.alertflag = 1;
        s.backupflag = 2;
        s.warnflag = 3;
        s.autosave = 40000;
        for (int k = 0; k < kRecentSlots; k++) s.recentfiles[k] = "/home/u/figure" + std::to_string(k) + ".kv";
        return s;
    }
};

TEST_F(SettingsFile, WrittenLayoutAndReadBack) {
    writeSettings(filled());
    auto f = readFile(settingsFile());
    // Four 32-bit options take 16 bytes, then six name slots of 255 bytes take 1530, which makes
    // 1546.
    ASSERT_EQ(f.size(), 1546u);
    EXPECT_EQ(le32(f, 0), 1u);
    EXPECT_EQ(le32(f, 4), 2u);
    EXPECT_EQ(le32(f, 8), 3u);
    EXPECT_EQ(le32(f, 12), 40000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[16 + 255 * 5]), "/home/u/figure5.kv");
    // The name in slot 2 is 18 characters long, so everything from its terminator to the end of
    // the slot must be zero, with no stray bytes written.
    for (size_t i = 16 + 255 * 2 + 18; i < 16 + 255 * 3; i++) EXPECT_EQ(f[i], 0) << i;

    const Settings in = readSettings();
    EXPECT_EQ(in.alertflag, 1);
    EXPECT_EQ(in.backupflag, 2);
    EXPECT_EQ(in.warnflag, 3);
    EXPECT_EQ(in.autosave, 40000);
    EXPECT_EQ(in.recentfiles[0], "/home/u/figure0.kv");
    EXPECT_EQ(in.recentfiles[4], "/home/u/figure4.kv");
}

TEST_F(SettingsFile, ShortFilesFallBackFieldByField) {
    writeSettings(filled());
    const auto full = readFile(settingsFile());
    struct Case {
        long size;  // -1: no file
        int alert, backup, warn, save;
        bool names;
    };
    // An option counts only when all four of its bytes are there: 3 bytes give none, 4 give the
    // first. The names come all or not at all, so at 1545 bytes even the complete slot 0 is
    // dropped.
    const Case cases[] = {
        {-1, 0, 0, 0, 0, false},  {3, 0, 0, 0, 0, false},   {4, 1, 0, 0, 0, false},    {8, 1, 2, 0, 0, false},
        {12, 1, 2, 3, 0, false},  {16, 1, 2, 3, 40000, false}, {100, 1, 2, 3, 40000, false},
        {1545, 1, 2, 3, 40000, false}, {1546, 1, 2, 3, 40000, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(settingsFile());
        if (c.size >= 0) writeFile(settingsFile(), std::vector<uint8_t>(full.begin(), full.begin() + c.size));
        // The starting text shows that readSettings clears the string itself when there is nothing
        // to report.
        std::string problem = "not asked";
        const Settings in = readSettings(&problem);
        // A missing file is as normal as a full one and gives no message. Below 16 bytes the
        // message also has to mention the options.
        if (c.size < 0 || c.size == 1546)
            EXPECT_EQ(problem, "") << c.size;
        else
            EXPECT_EQ(problem, settingsFile() + ": the file ends after " + std::to_string(c.size) + " of 1546 bytes, so " +
                                   (c.size < 16 ? "some options are off and " : "") + "the recent files are not restored.");
        EXPECT_EQ(in.alertflag, c.alert) << c.size;
        EXPECT_EQ(in.backupflag, c.backup) << c.size;
        EXPECT_EQ(in.warnflag, c.warn) << c.size;
        EXPECT_EQ(in.autosave, c.save) << c.size;
        EXPECT_EQ(in.recentfiles[0], c.names ? "/home/u/figure0.kv" : "") << c.size;
        EXPECT_EQ(in.recentfiles[3], c.names ? "/home/u/figure3.kv" : "") << c.size;
    }
    // A settings file that cannot be read at all says why.
    std::filesystem::remove(settingsFile());
    // A folder in the file's place exists but cannot be read as a file, so unlike a missing file
    // it must be reported.
    std::filesystem::create_directory(settingsFile());
    std::string problem;
    EXPECT_EQ(readSettings(&problem).alertflag, 0);
    EXPECT_EQ(problem, settingsFile() + ": not a regular file. The options are off and there are no recent files.");
}

TEST_F(SettingsFile, NamesWithoutATerminatorAreCut) {
    // No slot contains a zero byte, so a reader that trusted the terminator would run on into the
    // next slot.
    std::vector<uint8_t> f(1546, 'a');
    ASSERT_EQ(housekeepingPath(kSettingsFile), settingsFile());  // makes the folder
    writeFile(settingsFile(), f);
    const Settings in = readSettings();
    for (const std::string& name : in.recentfiles) EXPECT_EQ(name.size(), size_t(kRecentSize - 1));
}

// Names too long for their slots follow the slots whole; the slots stay empty, and a damaged
// or cut tail leaves the names of the slots alone.
TEST_F(SettingsFile, LongNamesFollowTheSlots) {
    Settings out = filled();
    // This name has 321 characters, too many for a slot of 255. The second long name differs only
    // by its final 3, so a mix-up of the two would be seen.
    const std::string deep = "/home/u/" + std::string(300, 'd') + "/my figure.kv";
    out.recentfiles[0] = deep;
    out.recentfiles[3] = deep + "3";
    writeSettings(out);
    const auto f = readFile(settingsFile());
    ASSERT_GT(f.size(), 1546u + deep.size());
    EXPECT_EQ(f[16], 0);            // slot 0 holds no cut name
    EXPECT_EQ(f[16 + 255 * 3], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[16 + 255]), "/home/u/figure1.kv");

    Settings in = readSettings();
    EXPECT_EQ(in.recentfiles[0], deep);
    EXPECT_EQ(in.recentfiles[3], deep + "3");
    EXPECT_EQ(in.recentfiles[1], "/home/u/figure1.kv");

    // The cuts leave the tail one byte short, stop inside it at 1562 bytes, and stop two bytes
    // after the slots. Even one missing byte costs the long name of slot 0, while slot 1 still
    // reads.
    for (size_t cut : {f.size() - 1, size_t(1546 + 4 + 2 + 10), size_t(1548)}) {
        writeFile(settingsFile(), std::vector<uint8_t>(f.begin(), f.begin() + cut));
        std::string problem;
        in = readSettings(&problem);
        EXPECT_EQ(problem, settingsFile() + ": the long names after the recent files are damaged and are not restored.")
            << cut;
        EXPECT_EQ(in.recentfiles[0], "") << cut;
        EXPECT_EQ(in.recentfiles[1], "/home/u/figure1.kv") << cut;
    }
    // Without long names the file keeps its 1546 bytes.
    writeSettings(filled());
    EXPECT_EQ(readFile(settingsFile()).size(), 1546u);
}

// korvo.ini and engine.conf are found by one rule: $XDG_CONFIG_HOME/korvo when the variable is
// an absolute path, else ~/.config/korvo.
TEST_F(SettingsFile, OneConfigurationFolderForEveryFile) {
    // A missing HOME is remembered as an empty string, because a std::string cannot be built from
    // a null pointer.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    // An empty, a relative and an unset variable must all lead to the same folder below HOME.
    const char* const variables[] = {"", "relative/place", nullptr};
    for (const char* xdg : variables) {
        if (xdg) setenv("XDG_CONFIG_HOME", xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        const std::string folder = dir + "/.config/korvo";
        EXPECT_EQ(configFolder(), folder) << (xdg ? xdg : "unset");
        // housekeepingPath also makes the folder, which the stream below needs because it creates
        // files but no folders.
        EXPECT_EQ(housekeepingPath(kSettingsFile), folder + "/korvo.ini");
        EXPECT_EQ(housekeepingPath(kEngineConfFile), folder + "/engine.conf");
        // The temporary stream closes at the end of the statement, so the line is on disk before
        // readThreadSetting opens the file.
        std::ofstream(folder + "/engine.conf") << "threads=6\n";
        std::string error;
        EXPECT_EQ(readThreadSetting(error), 6) << (xdg ? xdg : "unset");
        // Every round uses the same folder, so a file left here could satisfy the next round by
        // mistake.
        std::filesystem::remove(folder + "/engine.conf");
    }
    // With an absolute path the variable wins again, which the last check confirms.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(configFolder(), dir + "/config/korvo");
}

TEST_F(SettingsFile, EngineConfLines) {
    struct Case {
        const char* text;
        int result, threads;
        // The result is 1 when a setting is found, 0 when there is none and -1 for a bad value.
        // The first threads line wins, so 7 is taken and not 2; spaces and the carriage return are
        // ignored, and a last line needs no newline. Blank lines count in the reported line
        // number.
        const char* error;
    } cases[] = {
        {"threads=3\n", 1, 3, ""},
        {"# plot threads\n\n  threads = 7  \r\nthreads=2\n", 1, 7, ""},
        {"other=5\nthreads=0", 1, 0, ""},
        {"", 0, -1, ""},
        {"threadsx=4\nthreads\n", 0, -1, ""},
        {"\nthreads=many\n", -1, -1, "engine.conf line 2: threads takes a number of 0 (all cores) to 1024"},
        {"threads=2000\n", -1, -1, "engine.conf line 1: threads takes a number of 0 (all cores) to 1024"},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows whether a value was delivered, since 0 is a valid setting; it is
        // still -1 when nothing or something bad was found.
        int threads = -1;
        std::string error;
        EXPECT_EQ(parseEngineConf(c.text, threads, error), c.result) << c.text;
        EXPECT_EQ(threads, c.threads) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(SettingsFile, ThreadSettingOfTheFile) {
    ASSERT_EQ(makeFolders(dir + "/config/korvo"), 1);
    const std::string conf = dir + "/config/korvo/engine.conf";
    std::string error;
    EXPECT_EQ(readThreadSetting(error), 0);  // no file: all cores
    EXPECT_EQ(error, "");
    std::ofstream(conf) << "threads=3\n";
    EXPECT_EQ(readThreadSetting(error), 3);
    // Opening the stream again empties the file, so the earlier threads=3 cannot be found any
    // more.
    std::ofstream(conf) << "threads=lots\n";
    EXPECT_EQ(readThreadSetting(error), 0);
    EXPECT_EQ(error, "engine.conf line 1: threads takes a number of 0 (all cores) to 1024. Plots use all cores.");
    std::filesystem::remove(conf);
    std::filesystem::create_directory(conf);
    // Clearing the text makes sure that the message checked below comes from this call.
    error.clear();
    EXPECT_EQ(readThreadSetting(error), 0);
    EXPECT_EQ(error, conf + ": not a regular file. Plots use all cores.");
}

TEST_F(SettingsFile, HousekeepingFilesHaveFixedDistinctPlaces) {
    const std::string state = dir + "/state/korvo/";
    EXPECT_EQ(housekeepingPath(kSettingsFile), dir + "/config/korvo/korvo.ini");
    EXPECT_EQ(housekeepingPath(kUndoFile), state + "kundo.kv");
    EXPECT_EQ(housekeepingPath(kBackupFile), state + "backup.kv");
    EXPECT_EQ(housekeepingPath(kAutoSaveFile), state + "autoplot.kv");
    EXPECT_EQ(housekeepingPath(kTempPlotFile), state + "tempplot.kv");
    EXPECT_EQ(housekeepingPath(kFunctionFile), state + "function.kv");
    // The title files are plain names without a folder, so they resolve against the working
    // directory.
    EXPECT_EQ(housekeepingPath(kTitlePalette), "title.pl");
    EXPECT_EQ(housekeepingPath(kTitleFigure), "title.kv");
    struct stat st;
    ASSERT_EQ(stat((dir + "/state/korvo").c_str(), &st), 0);
    // The mask leaves only the permission bits: the folder must be open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir + "/config/korvo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without the variables (or with relative ones) the home folder's defaults are used.
    const std::string home = getenv("HOME") ? getenv("HOME") : "";
    // HOME points into the test's folder, so the defaults are not looked up in the real home
    // folder.
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(housekeepingPath(kSettingsFile), dir + "/.config/korvo/korvo.ini");
    EXPECT_EQ(housekeepingPath(kUndoFile), dir + "/.local/state/korvo/kundo.kv");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(SettingsFile, BackupWritesTheFigureWithItsPicture) {
    pattern(3);
    FileOptions opt;
    opt.gif = 1;
    ASSERT_EQ(writeBackup(opt), 1) << fileErrorDetail();
    // The sum is 7606 bytes: it counts four records of 1881 bytes, and the final 38 are the
    // trailer.
    EXPECT_EQ(readFile(dir + "/state/korvo/backup.kv").size(), 6u + 1881 + 4 + 8 + 2 + 3 * 1881 + 3 * 8 + 38);
    EXPECT_TRUE(exists(dir + "/state/korvo/backup.gif"));
}

}  // namespace

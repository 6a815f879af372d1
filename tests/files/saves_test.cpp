// Saving a figure with its picture as one step: interrupted at every step, on a full disk,
// through links; pairs that do not belong together; only regular files read.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "files/trailer.h"

namespace {

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

class Saves : public FilesTest {
protected:
    FileOptions rgb() const {
        FileOptions o;
        o.rgb = 1;
        return o;
    }
    // Saves the first pair (iterations 100, picture pattern 1) as `name`.kv/.bmp and sets up the
    // figure and picture of a second save that differs from it in both files.
    void firstPair(const std::string& name) {
        fig.iterations = 100;
        pattern(1);
        ASSERT_EQ(saveParameterFile(path(name + ".kv").c_str(), rgb()), 1) << fileErrorDetail();
        oldKv = readFile(path(name + ".kv"));
        oldBmp = readFile(path(name + ".bmp"));
        oldPicture = picture();
        fig.iterations = 200;
        pattern(2);
        newPicture = picture();
    }
    // The bytes a completed second save writes, made in a folder of their own.
    void secondPairBytes() {
        ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
        ASSERT_EQ(saveParameterFile(path("new/p.kv").c_str(), rgb()), 1);
        newKv = readFile(path("new/p.kv"));
        newBmp = readFile(path("new/p.bmp"));
        std::filesystem::remove_all(path("new"));
    }
    std::vector<uint8_t> oldKv, oldBmp, newKv, newBmp, oldPicture, newPicture;
};

// Loads path in a child process, so that this one keeps the figures of the second save:
// kMismatch when the picture was reported, kSecond when the figure is the second save's; -1
// when the load fails.
constexpr int kMismatch = 1, kSecond = 2;
int loadInChild(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (!loadParameterFile(path.c_str(), FileOptions{})) _exit(100);
        _exit((pictureMismatch() ? kMismatch : 0) | (fig.iterations == 200 ? kSecond : 0));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
    return WEXITSTATUS(status);
}

int stepsLeft = 0;
void killAtStep(int) {
    if (--stepsLeft == 0) raise(SIGKILL);
}

TEST_F(Saves, AKillAtAnyStepLeavesAWholePairOrAReportedOne) {
    firstPair("p");
    secondPairBytes();
    const std::string kv = path("p.kv"), bmp = path("p.bmp");
    int trials = 0;
    for (int k = 1;; k++) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stepsLeft = k;
            setSaveStepHook(killAtStep);
            _exit(saveParameterFile(kv.c_str(), rgb()) == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(readFile(kv), newKv);
            EXPECT_EQ(readFile(bmp), newBmp);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << k;
        trials++;
        const auto k1 = readFile(kv), b1 = readFile(bmp);
        const bool kvNew = k1 == newKv, bmpNew = b1 == newBmp;
        EXPECT_TRUE(kvNew || k1 == oldKv) << "figure file damaged at step " << k;
        EXPECT_TRUE(bmpNew || b1 == oldBmp) << "picture damaged at step " << k;
        EXPECT_FALSE(bmpNew && !kvNew) << "the figure file goes in first, step " << k;
        EXPECT_EQ(loadInChild(kv), (kvNew && !bmpNew ? kMismatch : 0) | (kvNew ? kSecond : 0)) << k;

        // Whatever the kill left is gone after the next save in the folder.
        writeFile(kv, oldKv);
        writeFile(bmp, oldBmp);
        ASSERT_EQ(saveParameterFile(path("q.kv").c_str(), rgb()), 1);
        EXPECT_EQ(names(dir), (std::vector<std::string>{"p.bmp", "p.kv", "q.bmp", "q.kv"})) << k;
    }
    // Each write piece, each flush, and the naming and placing of both files.
    EXPECT_GE(trials, 10);
}

TEST_F(Saves, AShortWriteAnywhereKeepsTheOldPairAndLeavesNothing) {
    firstPair("p");
    secondPairBytes();
    const long kvSize = long(newKv.size()), bmpSize = long(newBmp.size());
    struct Case {
        long after;
        int code;
    };
    // Figure-file codes by section (the trailer counts with the last one), then the BMP's.
    const Case cases[] = {{0, 2}, {1000, 3}, {3000, 11}, {kvSize - 1, 17}, {kvSize, 42}, {kvSize + 13, 42},
                          {kvSize + 14, 43}, {kvSize + bmpSize / 2, 43}, {kvSize + bmpSize - 1, 43}};
    for (const Case& c : cases) {
        failWritesAfter(c.after);
        EXPECT_EQ(saveParameterFile(path("p.kv").c_str(), rgb()), 0) << c.after;
        EXPECT_EQ(fileErrorCode(), c.code) << c.after;
        EXPECT_EQ(fileErrorReason(), path(c.after < kvSize ? "p.kv" : "p.bmp") + ": No space left on device");
        EXPECT_EQ(readFile(path("p.kv")), oldKv) << c.after;
        EXPECT_EQ(readFile(path("p.bmp")), oldBmp) << c.after;
        EXPECT_EQ(names(dir), (std::vector<std::string>{"p.bmp", "p.kv"})) << c.after;
    }
    failWritesAfter(-1);
    ASSERT_EQ(saveParameterFile(path("p.kv").c_str(), rgb()), 1);
    EXPECT_EQ(readFile(path("p.kv")), newKv);
    EXPECT_EQ(readFile(path("p.bmp")), newBmp);
}

// A real full disk: a small tmpfs the test mounts (needs root; skipped otherwise).
TEST_F(Saves, AFullDiskKeepsTheOldPair) {
    const std::string disk = path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};

    fig.iterations = 100;
    pattern(1);
    const std::string kv = disk + "/p.kv", bmp = disk + "/p.bmp";
    ASSERT_EQ(saveParameterFile(kv.c_str(), rgb()), 1);
    const auto oldK = readFile(kv), oldB = readFile(bmp);
    fig.iterations = 200;
    pattern(2);
    // Free space short of the picture, then short of the figure file.
    for (size_t free : {size_t(64) << 10, size_t(4) << 10}) {
        std::filesystem::remove(disk + "/filler");
        const size_t used = oldK.size() + oldB.size() + 8192;
        writeFile(disk + "/filler", std::vector<uint8_t>((size_t(1) << 20) - used - free, 0));
        EXPECT_EQ(saveParameterFile(kv.c_str(), rgb()), 0) << free;
        EXPECT_NE(fileErrorCode(), 0);
        EXPECT_NE(fileErrorReason().find(": No space left on device"), std::string::npos) << fileErrorReason();
        EXPECT_EQ(readFile(kv), oldK) << free;
        EXPECT_EQ(readFile(bmp), oldB) << free;
        EXPECT_EQ(names(disk), (std::vector<std::string>{"filler", "p.bmp", "p.kv"}));
    }
}

TEST_F(Saves, APictureNotSavedWithTheFigureIsReportedAndStillLoads) {
    firstPair("p");
    ASSERT_EQ(saveParameterFile(path("p.kv").c_str(), rgb()), 1);
    const std::string kv = path("p.kv");
    std::vector<TrailerBlock> blocks;
    const auto saved = readFile(kv);
    ASSERT_TRUE(readTrailer(saved.data(), saved.size(), saved.size() - 38, blocks));
    ASSERT_NE(findBlock(blocks, "PICK"), nullptr);

    struct Case {
        const char* what;
        std::vector<uint8_t> kvBytes, bmpBytes;
        int mismatch;
    };
    std::vector<uint8_t> noTrailer(saved.begin(), saved.end() - 38);
    std::vector<uint8_t> shortCheck = noTrailer;
    TrailerBlock cut = *findBlock(blocks, "PICK");
    cut.payload.resize(12);
    appendTrailer(shortCheck, {cut});
    const Case cases[] = {
        {"its own picture", saved, readFile(path("p.bmp")), 0},
        {"an older picture", saved, oldBmp, 1},
        {"a file without the check", noTrailer, oldBmp, 0},
        {"a damaged check", shortCheck, readFile(path("p.bmp")), 1},
    };
    for (const Case& c : cases) {
        writeFile(kv, c.kvBytes);
        writeFile(path("p.bmp"), c.bmpBytes);
        fig.iterations = 1;
        ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1) << c.what;
        EXPECT_EQ(pictureMismatch(), c.mismatch) << c.what;
        EXPECT_EQ(fig.iterations, 200) << c.what;
        EXPECT_EQ(picture(), c.bmpBytes == oldBmp ? oldPicture : newPicture) << c.what;
    }

    // A figure file saved alone over a pair does not take the old picture for its own; loading
    // it as data alone asks nothing of the picture.
    writeFile(path("p.bmp"), oldBmp);
    FileOptions dataonly;
    dataonly.dataonly = 1;
    ASSERT_EQ(saveParameterFile(kv.c_str(), dataonly), 1);
    ASSERT_EQ(loadParameterFile(kv.c_str(), FileOptions{}), 1);
    EXPECT_EQ(pictureMismatch(), 1);
    ASSERT_EQ(loadParameterFile(kv.c_str(), dataonly), 1);
    EXPECT_EQ(pictureMismatch(), 0);
}

TEST_F(Saves, SavingThroughLinksWritesTheFilesTheyPointTo) {
    ASSERT_EQ(mkdir(path("real").c_str(), 0700), 0);
    writeFile(path("real/r.kv"), {1, 2, 3});
    ASSERT_EQ(chmod(path("real/r.kv").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/r.kv", path("l.kv").c_str()), 0);           // relative
    ASSERT_EQ(symlink(path("real/r.bmp").c_str(), path("l.bmp").c_str()), 0);  // dangling, absolute
    pattern(3);
    ASSERT_EQ(saveParameterFile(path("l.kv").c_str(), rgb()), 1) << fileErrorDetail();
    struct stat st;
    ASSERT_EQ(lstat(path("l.kv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(path("l.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(path("real/r.kv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its mode";
    EXPECT_GT(readFile(path("real/r.kv")).size(), 7000u);
    EXPECT_GT(readFile(path("real/r.bmp")).size(), 300000u);
    EXPECT_EQ(names(path("real")), (std::vector<std::string>{"r.bmp", "r.kv"}));
    ASSERT_EQ(loadParameterFile(path("l.kv").c_str(), FileOptions{}), 1);
    EXPECT_EQ(pictureMismatch(), 0);

    // Something that is not a regular file is never replaced.
    ASSERT_EQ(mkdir(path("d.kv").c_str(), 0700), 0);
    FileOptions dataonly;
    dataonly.dataonly = 1;
    EXPECT_EQ(saveParameterFile(path("d.kv").c_str(), dataonly), 0);
    EXPECT_EQ(fileErrorCode(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(path("d.kv")));
}

// A read-only file is not replaced, for root too: the save fails with the code of the file
// that cannot be created and the system's reason, and the pair stays as it was.
TEST_F(Saves, AReadOnlyFileIsRefusedWithTheReason) {
    firstPair("r");
    struct Case {
        const char* file;
        int code;
    };
    for (const Case& c : {Case{"r.kv", 1}, Case{"r.bmp", 40}}) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(chmod(path(c.file).c_str(), 0444), 0);
        EXPECT_EQ(saveParameterFile(path("r.kv").c_str(), rgb()), 0);
        EXPECT_EQ(fileErrorCode(), c.code);
        EXPECT_EQ(fileErrorReason(), path(c.file) + ": " + strerror(EACCES));
        EXPECT_EQ(readFile(path("r.kv")), oldKv);
        EXPECT_EQ(readFile(path("r.bmp")), oldBmp);
        EXPECT_EQ(names(dir), (std::vector<std::string>{"r.bmp", "r.kv"}));
        ASSERT_EQ(chmod(path(c.file).c_str(), 0644), 0);
    }
}

TEST_F(Saves, PipesAndFoldersAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo(path("pipe.pl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("pipe.kv").c_str(), 0600), 0);
    ASSERT_EQ(makeFolders(dir + "/config/korvo"), 1);
    ASSERT_EQ(mkfifo((dir + "/config/korvo/korvo.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("folder.pl").c_str(), 0700), 0);
    // Each would wait for a writer forever if it were opened for reading as it is.
    EXPECT_EQ(loadPaletteFile(path("pipe.pl").c_str()), 0);
    EXPECT_EQ(fileErrorReason(), path("pipe.pl") + ": not a regular file");
    EXPECT_EQ(loadPaletteFile(path("folder.pl").c_str()), 0);
    EXPECT_EQ(loadParameterFile(path("pipe.kv").c_str(), FileOptions{}), 0);
    EXPECT_EQ(readSettings().alertflag, 0);
}

}  // namespace

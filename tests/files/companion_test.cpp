// Which picture a figure file opens with, and what a failed read says it was: a missing file,
// a file that is not what its kind holds, or a failure of the disk.
#include "fixture.h"

namespace {

class Companion : public FilesTest {};

FileOptions asking(int gif, int png) {
    FileOptions opt;
    opt.gif = gif;
    opt.png = png;
    return opt;
}

TEST_F(Companion, AFigureOpensWithThePictureSavedBesideItWhateverKindIsAsked) {
    colourSlot(0, 3);
    switchSlot(0);
    pattern(1);
    ASSERT_EQ(saveParameterFile(path("a.kv").c_str(), FileOptions()), 1);
    // Saved again with a GIF: the older BMP stays beside it and must not be taken for its picture.
    pattern(2);
    const auto saved = picture();
    ASSERT_EQ(saveParameterFile(path("a.kv").c_str(), asking(1, 0)), 1);
    ASSERT_TRUE(exists(path("a.bmp")));
    ASSERT_EQ(rename(path("a.gif").c_str(), path("a.Gif").c_str()), 0);  // any case of the extension
    for (const FileOptions& asked : {asking(0, 0), asking(1, 0), asking(0, 1)}) {
        memset(picbits, 0, size_t(picwidth) * picheight);
        ASSERT_EQ(loadParameterFile(path("a.kv").c_str(), asked), 1) << fileErrorDetail();
        EXPECT_EQ(picture(), saved);
        EXPECT_EQ(pictureMismatch(), 0);
    }
    // A PNG alone beside its figure file; without any picture the BMP is the one missing.
    pattern(3);
    const auto png = picture();
    ASSERT_EQ(saveParameterFile(path("p.kv").c_str(), asking(0, 1)), 1);
    EXPECT_FALSE(exists(path("p.bmp")));
    memset(picbits, 0, size_t(picwidth) * picheight);
    ASSERT_EQ(loadParameterFile(path("p.kv").c_str(), FileOptions()), 1) << fileErrorDetail();
    EXPECT_EQ(picture(), png);
    std::filesystem::remove(path("p.png"));
    EXPECT_EQ(loadParameterFile(path("p.kv").c_str(), FileOptions()), 0);
    EXPECT_EQ(fileErrorMark(), kMarkNotFound);
    EXPECT_EQ(std::string(fileErrorDetail()), path("p.bmp"));
    // When no picture matches the figure file's check, the first there is shown and the load
    // says it was not saved with the figure file.
    ASSERT_EQ(std::filesystem::copy_file(path("a.Gif"), path("p.gif")), true);
    memset(picbits, 0, size_t(picwidth) * picheight);
    ASSERT_EQ(loadParameterFile(path("p.kv").c_str(), FileOptions()), 1);
    EXPECT_EQ(pictureMismatch(), 1);
    EXPECT_EQ(picture(), saved);
}

TEST_F(Companion, FailedReadsTellMissingFromNotAFileFromTheDisk) {
    writeFile(path("plain"), {'x'});
    std::filesystem::create_directory(path("folder.kv"));
    std::filesystem::create_symlink("/proc/self/mem", path("mem.kv"));  // every read of it fails (EIO)
    struct Case {
        const char* name;
        int mark;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.kv", kMarkNotFound, "No such file or directory"},
        {"plain/inside.kv", kMarkNotFound, "Not a directory"},
        {"folder.kv", kMarkNotLoadable, "not a regular file"},
        {"mem.kv", kMarkNone, "Input/output error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadParameterFile(path(c.name).c_str(), FileOptions()), 0) << c.name;
        EXPECT_EQ(fileErrorMark(), c.mark) << c.name;
        EXPECT_EQ(std::string(fileErrorDetail()), path(c.name)) << c.name;
        EXPECT_EQ(fileErrorReason(), path(c.name) + ": " + c.reason) << c.name;
    }
}

}  // namespace

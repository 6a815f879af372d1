// Shared inside files/: setting the failure detail, whole-file reads and atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "files/files.h"
#include "files/output.h"
#include "figure/figure.h"
#include "files/trailer.h"

// String-table ids of the files folder.
constexpr int kStrInterlace = 3300;
constexpr int kStrPlaneName = 3301;  // + julia - 10 for julia 10..13
constexpr int kStrMapName = 3310;    // + limitflag 0..8
constexpr int kStrDocName = 3320;

// Sets the code and mark and forgets any earlier reason.
void setFileError(int code, int mark = kMarkNone);
// The file and the plain-words reason of the failure just set (after setFileError or
// setFileErrorName), e.g. a reader's "the file ends after 3127 of 9216 bytes" or strerror(errno).
void setFileReason(const std::string& file, const std::string& reason);
// The detail becomes the file name (the "Can't locate file." case).
void setFileErrorName(const std::string& path);

// loadParameterFile on the bytes of the file at path (its companion picture is beside path).
int loadParameterBuffer(const std::vector<uint8_t>& file, const char* path, const FileOptions& opt);

// setFileError and setFileErrorName for a read or write that failed on the disk: the file and
// the system's reason ("No space left on device") go with them.
void setDiskError(int code, int mark = kMarkNone);
void setDiskErrorName(const std::string& path);
// Adds that reason to the failure detail already set.
void addDiskReason();

// Reads the file, or its first `limit` bytes when it is longer (formats of a known greatest
// size need no more, and a huge file picked by mistake is not read into memory); 0 when it
// cannot be opened or read, or is not a regular file (a pipe, device or folder is never waited on).
int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// A regular file read in ranges: its size is known before anything is read, so a reader can
// check a header against it and read only the bytes the header says it needs.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();
    // 0 when the file cannot be opened or is not a regular file (the reason is kept for
    // setDiskError and setDiskErrorName).
    int open(const std::string& path);
    uint64_t size() const { return size_; }
    // n bytes from offset; false on a read failure (reason kept) or when the file ends first.
    bool read(uint64_t offset, size_t n, uint8_t* out);
    // The first min(size, n) bytes.
    bool head(size_t n, std::vector<uint8_t>& out);
    bool failed() const { return failed_; }  // a read failed in the system

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool failed_ = false;
    std::string path_;
};

// A ByteReader over a FileReader: the file is read in pieces as the reader goes, and only the
// bytes from the reader's position on are kept.
class FileStream : public ByteSource {
public:
    explicit FileStream(FileReader& file) : file_(file) {}
    ByteReader reader() { return ByteReader{window_.data(), 0, 0, this, 0}; }
    bool fill(ByteReader& r, size_t need) override;

private:
    FileReader& file_;
    std::vector<uint8_t> window_;
};

// openStaged, the data written and flushStaged: returns n on success, -1 when the file cannot be
// created, otherwise the bytes written before a short write; nothing is left on disk on failure.
long stageFile(const std::string& path, const uint8_t* data, size_t n, StagedFile& s);
// stageFile and commitStaged for one file: returns n, -1 or the bytes of a short write.
long writeFileAtomic(const std::string& path, const uint8_t* data, size_t n);

// Tests: writes fail once this many more bytes are written (negative: no failure).
void failWritesAfter(long bytes);
// Tests: called at each step of a save, so that a test can end the process there.
enum SaveStep { kStepWrote, kStepFlushed, kStepNamed, kStepPlaced };
void setSaveStepHook(void (*hook)(int step));

// The figure file's check of its picture (trailer block "PICK"). n = 0: saved without one.
uint64_t contentHash(const uint8_t* data, size_t n);
TrailerBlock pictureCheckBlock(const uint8_t* picture, size_t n);
// Whether the picture file of this size is the one saved with the figure file whose trailer
// blocks these are (its bytes are read for the hash only when the size matches); true when
// the figure file carries no check.
bool pictureBelongs(const std::vector<TrailerBlock>& blocks, uint64_t size, const std::string& file);
// The picture length the check records (0 for a figure saved without one); false without a check.
bool checkedPictureSize(const std::vector<TrailerBlock>& blocks, uint64_t& size);

// The figures' deep regions and long iteration counts (trailer block "DEEP"). deepDataBlock:
// false when no record has any. readDeepData gives the records what the block holds for them;
// 0 (records untouched) when the block is damaged, 1 otherwise (also without a block).
bool deepDataBlock(const FigureRecord* const records[4], TrailerBlock& block);
int readDeepData(const std::vector<TrailerBlock>& blocks, FigureRecord* const records[4]);

// Creates dir and its missing parents with mode 0700; 1 when dir exists afterwards.
int makeFolders(const std::string& dir);

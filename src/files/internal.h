// Shared inside files/: setting the failure detail, whole-file reads and atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// openStaged, writeStaged and flushStaged: returns n on success, -1 when the file cannot be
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
// Whether the picture file of this size and hash is the one saved with the figure file whose
// trailer blocks these are; true when the file carries no check.
bool pictureBelongs(const std::vector<TrailerBlock>& blocks, uint64_t size, uint64_t hash);
// The picture length the check records (0 for a figure saved without one); false without a check.
bool checkedPictureSize(const std::vector<TrailerBlock>& blocks, uint64_t& size);

// The figures' deep regions and long iteration counts (trailer block "DEEP"). deepDataBlock:
// false when no record has any. readDeepData gives the records what the block holds for them;
// 0 (records untouched) when the block is damaged, 1 otherwise (also without a block).
bool deepDataBlock(const FigureRecord* const records[4], TrailerBlock& block);
int readDeepData(const std::vector<TrailerBlock>& blocks, FigureRecord* const records[4]);

// Creates dir and its missing parents with mode 0700; 1 when dir exists afterwards.
int makeFolders(const std::string& dir);

// Shared inside files/: setting the failure detail, whole-file reads and atomic writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"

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

// Reads the file, or its first `limit` bytes when it is longer (formats of a known greatest
// size need no more, and a huge file picked by mistake is not read into memory); 0 when it
// cannot be opened or read.
int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// Writes data to a temporary file in path's folder, in pieces of at most 32768 bytes, and
// renames it over path once everything is written. Returns n on success, -1 when the file
// cannot be created or put in place, otherwise the bytes written before a short write (the
// temporary file is removed and a file already at path is untouched).
long writeFileAtomic(const std::string& path, const uint8_t* data, size_t n);
// Tests: the next writes fail after this many bytes (negative: no failure).
void failWritesAfter(long bytes);

// Creates dir and its missing parents with mode 0700; 1 when dir exists afterwards.
int makeFolders(const std::string& dir);

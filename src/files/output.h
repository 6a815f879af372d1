// Files written beside their target and put in place only when complete, for every writer of
// both programs: a failed or interrupted write leaves the previous file as it was and no
// temporary file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A new file beside its target, not yet in place. The target is the file a symbolic link at
// the given path points to, so the link stays. `reason` says why the last step failed.
struct StagedFile {
    std::string target;
    int fd = -1;
    std::string named;   // its temporary name while it has one (unnamed files have none)
    bool replaces = false, swapped = false;
    std::string reason;
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();
};

// Opens a new file for path. Refused before anything is created when the name is empty, the
// target is a folder, pipe or device, or a file that may not be written (read-only, also for
// root), or when its folder is missing or takes no new file. 1, or 0 with `reason` set.
// The caller writes to `fd`, then flushes and commits.
int openStaged(const std::string& path, StagedFile& s);
// Flushes the file to the disk; 1, or 0 with `reason` set.
int flushStaged(StagedFile& s);
// Puts the staged files in place in the given order. 1, or 0 with every target as it was before.
int commitStaged(StagedFile* const* files, int count);
// Drops a staged file that is not to be put in place.
void discardStaged(StagedFile& s);

// Whether path can be written, checked as openStaged does and leaving nothing behind: 1, or 0
// with the failure detail set to `code` and the file and the system's reason.
int checkOutputFile(const std::string& path, int code);

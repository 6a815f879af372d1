// Whole-file reads, writes that replace a file only once the new one is complete, and folders.
//
// A write goes to an unnamed file in the target's folder (O_TMPFILE), so a process killed while
// writing leaves nothing behind. Once every file of a save is written and flushed, each gets a
// short-lived name of our own pattern and is swapped with its target; when one of them cannot be
// put in place, those already swapped get their old files back. Names of our pattern left by a
// process that died between those steps are removed at the next write in that folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "files/internal.h"

namespace {

constexpr size_t kPiece = 32768;
constexpr const char* kTempMark = ".korvo-tmp-";
constexpr const char* kNotRegular = "not a regular file";
long& failBudget = filestate.failBudget;
void (*&stepHook)(int) = filestate.stepHook;

// The file and the reason of the last failed read or write.
std::string& failFile = filestate.failFile;
std::string& failReason = filestate.failReason;

void clearFailure() {
    failFile.clear();
    failReason.clear();
    filestate.failMark = kMarkNone;
}

bool failed(const std::string& file, const char* reason) {
    failFile = file;
    failReason = reason;
    return false;
}

bool failedErrno(const std::string& file, int err) { return failed(file, strerror(err)); }

void step(int n) {
    if (stepHook) stepHook(n);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to path replaces: symbolic links are followed, so the file they point to is
// written and the links stay.
std::string writeTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; hops++) {
        char buf[4096];
        ssize_t n = readlink(target.c_str(), buf, sizeof buf - 1);
        if (n <= 0) break;
        buf[n] = 0;
        if (buf[0] == '/' || target.find('/') == std::string::npos)
            target = buf;
        else
            target = target.substr(0, target.rfind('/') + 1) + buf;
    }
    return target;
}

// ".NAME.korvo-tmp-PID-RANDOM": hidden, and telling which process it belongs to.
std::string tempName(const std::string& target) {
    static std::mt19937 gen(std::random_device{}());
    char suffix[32];
    snprintf(suffix, sizeof suffix, "%ld-%08x", long(getpid()), unsigned(gen()));
    const std::string dir = folderOf(target);
    return (dir == "/" ? "" : dir) + "/." + baseOf(target) + kTempMark + suffix;
}

// Removes temporaries of our pattern in dir whose process has ended. This process's own are
// left alone: a save of two files may hold one while it opens the other.
void removeStaleTemporaries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') continue;
        const char* mark = strstr(e->d_name, kTempMark);
        if (!mark) continue;
        char* end = nullptr;
        long pid = strtol(mark + strlen(kTempMark), &end, 10);
        if (pid <= 0 || !end || *end != '-') continue;
        if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// The mode a new file gets: the one of the file it replaces, else 0666 less the umask.
void takeOverMode(int fd, const struct stat* old) {
    if (old) {
        fchmod(fd, old->st_mode & 07777);
        if (fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Only the owner or root can give the file away; it stays ours.
        }
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

int openTemporary(const std::string& target, std::string& named) {
    named.clear();
    // An unnamed file can be given a name later only through /proc or with root's rights.
    static const bool canName = access("/proc/self/fd", F_OK) == 0 || geteuid() == 0;
    int fd = canName ? open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) return fd;
    // File systems without unnamed files get a named temporary.
    for (int tries = 0; tries < 20; tries++) {
        named = tempName(target);
        fd = open(named.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) named.clear();
    return fd;
}

// Gives an unnamed file a name of our pattern beside its target.
bool nameTemporary(StagedFile& s) {
    if (!s.named.empty()) return true;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", s.fd);
    for (int tries = 0; tries < 20; tries++) {
        std::string name = tempName(s.target);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && linkat(s.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
            s.named = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void syncFolder(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

void failWritesAfter(long bytes) { failBudget = bytes; }

void addDiskReason() {
    if (!failReason.empty()) setFileReason(failFile, failReason);
}

void setDiskError(int code, int mark) {
    setFileError(code, mark);
    addDiskReason();
}

void setDiskErrorName(const std::string& path) {
    setFileErrorName(path);
    filestate.errmark = filestate.failMark;
    addDiskReason();
}
void setSaveStepHook(void (*hook)(int)) { stepHook = hook; }

int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    clearFailure();
    // Without O_NONBLOCK opening a named pipe waits for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        filestate.failMark = errno == ENOENT || errno == ENOTDIR ? kMarkNotFound : kMarkNone;
        return failedErrno(path, errno);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        filestate.failMark = kMarkNotLoadable;
        return failed(path, kNotRegular);
    }
    uint8_t buf[kPiece];
    while (out.size() < limit) {
        ssize_t got = read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (got > 0) filestate.bytesRead += uint64_t(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failedErrno(path, errno);
            close(fd);
            out.clear();
            return 0;
        }
        if (got == 0) break;
        out.insert(out.end(), buf, buf + got);
    }
    close(fd);
    return 1;
}

StagedFile::~StagedFile() { discardStaged(*this); }

namespace {

bool refused(StagedFile& s, const std::string& file, const char* reason) {
    failed(file, reason);
    s.reason = reason;
    return false;
}

bool refusedErrno(StagedFile& s, const std::string& file, int err) { return refused(s, file, strerror(err)); }

// Whether what stands at the target may be replaced: nothing, or a regular file that may be
// written. A file nobody may write is read-only for root too, as it is to the user.
bool replaceable(StagedFile& s, const struct stat* old) {
    if (!old) return true;
    if (S_ISDIR(old->st_mode)) return refusedErrno(s, s.target, EISDIR);
    if (!S_ISREG(old->st_mode)) return refused(s, s.target, kNotRegular);
    if (faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) return refusedErrno(s, s.target, errno);
    if (!(old->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return refusedErrno(s, s.target, EACCES);
    return true;
}

// The bytes written before a write failed (all n when none did).
size_t writeSome(StagedFile& s, const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        size_t piece = std::min(kPiece, n - done);
        if (failBudget >= 0) {
            if (failBudget == 0) {
                refusedErrno(s, s.target, ENOSPC);
                break;
            }
            piece = std::min(piece, size_t(failBudget));
        }
        ssize_t put = write(s.fd, data + done, piece);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            refusedErrno(s, s.target, put < 0 ? errno : ENOSPC);
            break;
        }
        done += size_t(put);
        if (failBudget >= 0) failBudget -= put;
        step(kStepWrote);
    }
    return done;
}

}  // namespace

int openStaged(const std::string& path, StagedFile& s) {
    discardStaged(s);
    clearFailure();
    s.reason.clear();
    if (baseOf(path).empty()) return refused(s, path, "no file name");
    s.target = writeTarget(path);
    struct stat old;
    s.replaces = stat(s.target.c_str(), &old) == 0;
    if (!replaceable(s, s.replaces ? &old : nullptr)) return 0;
    removeStaleTemporaries(folderOf(s.target));
    s.fd = openTemporary(s.target, s.named);
    if (s.fd < 0) return refusedErrno(s, s.target, errno);
    takeOverMode(s.fd, s.replaces ? &old : nullptr);
    return 1;
}

int flushStaged(StagedFile& s) {
    if (s.fd < 0) return refusedErrno(s, s.target, EBADF);
    if (fsync(s.fd) != 0) return refusedErrno(s, s.target, errno);
    step(kStepFlushed);
    return 1;
}

long stageFile(const std::string& path, const uint8_t* data, size_t n, StagedFile& s) {
    if (n == 0 || !openStaged(path, s)) return -1;
    const size_t done = writeSome(s, data, n);
    if (done < n || !flushStaged(s)) {
        discardStaged(s);
        return done < n ? long(done) : long(n) - 1;
    }
    return long(n);
}

int checkOutputFile(const std::string& path, int code) {
    StagedFile s;
    if (openStaged(path, s)) return 1;
    setDiskError(code);
    return 0;
}

void discardStaged(StagedFile& s) {
    if (s.fd >= 0) close(s.fd);
    if (!s.named.empty()) unlink(s.named.c_str());
    s.fd = -1;
    s.named.clear();
}

int commitStaged(StagedFile* const* files, int count) {
    clearFailure();
    int placed = 0;
    bool ok = true;
    for (; placed < count; placed++) {
        StagedFile& s = *files[placed];
        if (s.fd < 0 || !nameTemporary(s)) {
            ok = refusedErrno(s, s.target, s.fd < 0 ? EBADF : errno);
            break;
        }
        step(kStepNamed);
        // Swapped with the old file, the temporary name holds the old one until every file of
        // the save is in place, so a failure further on can put it back.
        if (s.replaces && renameat2(AT_FDCWD, s.named.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE) == 0) {
            s.swapped = true;
        } else if (rename(s.named.c_str(), s.target.c_str()) == 0) {
            s.swapped = false;
            s.named.clear();
        } else {
            ok = refusedErrno(s, s.target, errno);
            break;
        }
        step(kStepPlaced);
    }
    if (!ok) {
        for (int i = placed - 1; i >= 0; i--) {
            StagedFile& s = *files[i];
            if (s.swapped)
                renameat2(AT_FDCWD, s.named.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE);
            else if (!s.replaces)
                unlink(s.target.c_str());
            // A file put in place by a plain rename over an old one cannot be undone.
        }
    }
    for (int i = 0; i < count; i++) {
        StagedFile& s = *files[i];
        discardStaged(s);
        s.swapped = false;
    }
    if (ok && count > 0) syncFolder(folderOf(files[0]->target));
    return ok ? 1 : 0;
}

long writeFileAtomic(const std::string& path, const uint8_t* data, size_t n) {
    StagedFile s;
    long done = stageFile(path, data, n, s);
    if (done != long(n)) return done;
    StagedFile* list[] = {&s};
    return commitStaged(list, 1) ? long(n) : -1;
}

int makeFolders(const std::string& dir) {
    if (dir.empty()) return 0;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(dir.substr(0, slash))) return 0;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

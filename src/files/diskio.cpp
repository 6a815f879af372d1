// Whole-file reads, atomic writes (temporary file renamed over the target) and folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "files/internal.h"

namespace {

constexpr size_t kPiece = 32768;
long failAfter = -1;

}  // namespace

void failWritesAfter(long bytes) { failAfter = bytes; }

int readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    uint8_t buf[kPiece];
    while (out.size() < limit) {
        ssize_t got = read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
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

long writeFileAtomic(const std::string& path, const uint8_t* data, size_t n) {
    if (n == 0) return -1;
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return -1;
    std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;

    // The new file gets the mode of the one it replaces, else the usual 0666 less the umask.
    struct stat st;
    mode_t mode;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    size_t done = 0;
    bool ok = true;
    while (done < n) {
        size_t piece = std::min(kPiece, n - done);
        if (failAfter >= 0) {
            if (done >= size_t(failAfter)) {
                ok = false;
                break;
            }
            piece = std::min(piece, size_t(failAfter) - done);
        }
        ssize_t put = write(fd, data + done, piece);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += size_t(put);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(name.data());
        return done < n ? long(done) : long(n) - 1;
    }
    if (rename(name.data(), path.c_str()) != 0) {
        unlink(name.data());
        return -1;
    }
    return long(n);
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

// Reading files in ranges and as streams, so that readers look at a header and the file's size
// before they read more, and never read what they do not need.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/internal.h"

namespace {

constexpr size_t kPiece = 32768;
constexpr size_t kStreamPiece = size_t(1) << 16;

bool fail(const std::string& file, const char* reason) {
    filestate.failFile = file;
    filestate.failReason = reason;
    return false;
}

}  // namespace

FileReader::~FileReader() {
    if (fd_ >= 0) close(fd_);
}

int FileReader::open(const std::string& path) {
    filestate.failFile.clear();
    filestate.failReason.clear();
    filestate.failMark = kMarkNone;
    path_ = path;
    // Without O_NONBLOCK opening a named pipe waits for a writer.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        filestate.failMark = errno == ENOENT || errno == ENOTDIR ? kMarkNotFound : kMarkNone;
        return fail(path, strerror(errno));
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        filestate.failMark = kMarkNotLoadable;
        return fail(path, "not a regular file");
    }
    size_ = uint64_t(st.st_size);
    return 1;
}

bool FileReader::read(uint64_t offset, size_t n, uint8_t* out) {
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
        const ssize_t got = pread(fd_, out, std::min(n, kPiece), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed_ = true;
            // A file that became shorter while it was read ends early; the rest is the system's.
            return fail(path_, got < 0 ? strerror(errno) : "the file became shorter while it was read");
        }
        filestate.bytesRead += uint64_t(got);
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

bool FileReader::head(size_t n, std::vector<uint8_t>& out) {
    out.resize(size_t(std::min<uint64_t>(size_, n)));
    return read(0, out.size(), out.data());
}

bool FileStream::fill(ByteReader& r, size_t need) {
    // What the reader has passed is not needed again.
    const size_t keep = r.left();
    const size_t at = std::min(r.pos, r.size);
    if (keep > 0) memmove(window_.data(), window_.data() + at, keep);
    window_.resize(keep);
    r.base += at;
    r.pos = 0;
    const uint64_t next = uint64_t(r.base) + keep;
    const uint64_t rest = file_.size() - std::min<uint64_t>(next, file_.size());
    const size_t want = size_t(std::min<uint64_t>(rest, std::max(need - std::min(need, keep), kStreamPiece)));
    window_.resize(keep + want);
    if (want > 0 && !file_.read(next, want, window_.data() + keep)) window_.resize(keep);
    r.data = window_.data();
    r.size = window_.size();
    return need <= r.left();
}

// Output files streamed beside their target and put in place when complete.
#include "cli/outfile.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/interrupt.h"

PictureKind pictureKindOf(const char* path) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    // A dot before the last slash belongs to a directory, not to the file's extension.
    if (!dot || (slash && dot < slash)) return kNoPicture;
    if (strcasecmp(dot, ".bmp") == 0) return kBmp;
    if (strcasecmp(dot, ".gif") == 0) return kGif;
    if (strcasecmp(dot, ".png") == 0) return kPng;
    return kNoPicture;
}

std::string keptName(const std::string& path) {
    std::string target = path;
    // realpath fails when the target doesn't exist yet; the path is then used as given.
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    return target + ".partial";
}

// Never registers a pending file, so a second signal leaves the partial file for the next run.
int OutputFile::openKept(const std::string& path, long from) {
    abort();
    kept = keptName(path);
    // If the old partial file can't be cut to its first `from` bytes, writing starts over with an
    // empty one.
    if (from == 0 || truncate(kept.c_str(), from) != 0) from = 0;
    file = fopen(kept.c_str(), from ? "r+b" : "wb");
    if (!file || fseek(file, from, SEEK_SET) != 0) {
        // Read before abort(), whose own calls may change errno.
        error = strerror(errno);
        abort();
        return 0;
    }
    return 1;
}

int OutputFile::open(const std::string& path) {
    abort();
    if (!openStaged(path, staged)) {
        error = staged.reason;
        return 0;
    }
    // A second signal removes a named temporary; an unnamed one goes with the process.
    if (!staged.named.empty()) setPendingFile(staged.named.c_str());
    // The stream gets a descriptor of its own, so commit() can close it while staged.fd stays open
    // for flushStaged and commitStaged.
    const int fd = dup(staged.fd);
    file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        error = strerror(errno);
        if (fd >= 0) ::close(fd);
        abort();
        return 0;
    }
    return 1;
}

// A non-empty `kept` marks a file opened by openKept, which is renamed here; otherwise the staged
// file is put in place.
int OutputFile::commit() {
    if (!file) return 0;
    if (!kept.empty()) {
        // Takes off the 8 characters of ".partial" that keptName added.
        const std::string target = kept.substr(0, kept.size() - 8);
        // The data reaches the disk before the rename, so the target's name can't come to stand
        // for contents that were not yet written out.
        bool ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
        // fclose stands first so that it runs even after a failed flush.
        ok = fclose(file) == 0 && ok;
        file = nullptr;
        if (!ok || rename(kept.c_str(), target.c_str()) != 0) {
            error = strerror(errno);
            kept.clear();
            return 0;
        }
        kept.clear();
        return 1;
    }
    bool ok = fflush(file) == 0;
    if (!ok) error = strerror(errno);
    // The stream is closed in either case, but an earlier error keeps its message.
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    }
    file = nullptr;
    StagedFile* list[] = {&staged};
    if (ok && !(flushStaged(staged) && commitStaged(list, 1))) {
        ok = false;
        error = staged.reason;
    }
    // Cleared only after the staged commit, so until then a second signal still finds the
    // temporary file's name.
    setPendingFile(nullptr);
    if (!ok) abort();
    return ok ? 1 : 0;
}

// May be called again at any time: open, openKept and the destructor all start from it.
void OutputFile::abort() {
    if (file) fclose(file);
    file = nullptr;
    kept.clear();   // a partial file stays for the next run
    discardStaged(staged);
    setPendingFile(nullptr);
}

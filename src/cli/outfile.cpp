// Temporary output files renamed over their target when complete.
#include "cli/outfile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/interrupt.h"

// Picks a picture kind by extension, and writes output through a hidden temporary file that commit
// renames over the target. A non-empty temp means there is a file on disk to remove, and a
// non-null file means the stream is open; abort looks at each by itself, so it can be called in
// any state. setPendingFile follows temp, so that a second signal can remove the same file.
PictureKind pictureKindOf(const char* path) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return kNoPicture;
    if (strcasecmp(dot, ".bmp") == 0) return kBmp;
    if (strcasecmp(dot, ".gif") == 0) return kGif;
    if (strcasecmp(dot, ".png") == 0) return kPng;
    return kNoPicture;
}

int OutputFile::open(const std::string& path) {
    abort();
    target = path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        error = "not a file name";
        return 0;
    }
    // The temporary file sits in the target's own directory because rename cannot cross file
    // systems. For "/x.png" dir is empty and the name starts "/.x.png.".
    std::string name = dir + "/." + base + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = strerror(errno);
        return 0;
    }
    // The new file gets the mode of the one it replaces, else 0666 less the umask.
    struct stat st;
    mode_t mode;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put back at once.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    temp = name;
    setPendingFile(temp.c_str());
    file = fdopen(fd, "wb");
    if (!file) {
        error = strerror(errno);
        ::close(fd);
        abort();
        return 0;
    }
    return 1;
}

int OutputFile::commit() {
    if (!file) return 0;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    bool ok = fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (!ok) error = strerror(errno);
    if (fclose(file) != 0 && ok) {
        ok = false;
        error = strerror(errno);
    }
    // fclose ends the stream even when it fails, so the pointer is cleared to keep abort from
    // closing it again.
    file = nullptr;
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        error = strerror(errno);
    }
    if (!ok) {
        abort();
        return 0;
    }
    setPendingFile(nullptr);
    temp.clear();
    return 1;
}

void OutputFile::abort() {
    if (file) fclose(file);
    file = nullptr;
    if (!temp.empty()) {
        unlink(temp.c_str());
        setPendingFile(nullptr);
        temp.clear();
    }
}

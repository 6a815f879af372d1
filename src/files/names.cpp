// File names: replacing the extension, and finding a file's extension whatever its case.
#include "files/files.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <memory>

// Builds a sibling path by swapping what follows the last dot, and looks on disk for the spelling
// really there. The lookup probes the extension as given, then in upper case, and reads the folder
// only when both miss. A dot counts only after the last slash: with ".pl", "a.b/c" becomes
// "a.b/c.pl" and "x.kv" becomes "x.pl".
std::string replaceExtension(const std::string& path, const char* ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ext;
    return path + ext;
}

namespace {

bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// A file in name's folder whose name is name's but for the case of the extension ext; "" if none.
std::string sameBaseAnyCase(const std::string& name, size_t extLength) {
    const size_t slash = name.rfind('/');
    // For a name directly under the root the text before the slash is empty, which opendir would
    // refuse, hence "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string base = leaf.substr(0, leaf.size() - extLength);
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(folder.c_str()), closedir);
    if (!d) return "";
    while (const dirent* e = readdir(d.get())) {
        const std::string found = e->d_name;
        // Only the extension ignores case: "x.Pl" matches "x.pl", but "X.pl" does not.
        if (found.size() == leaf.size() && found.compare(0, base.size(), base) == 0 &&
            strcasecmp(found.c_str() + base.size(), leaf.c_str() + base.size()) == 0)
            return name.substr(0, name.size() - leaf.size()) + found;
    }
    return "";
}

}  // namespace

std::string existingWithExtension(const std::string& path, const char* ext) {
    const std::string name = replaceExtension(path, ext);
    if (exists(name)) return name;
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string upperName = replaceExtension(path, upper.c_str());
    if (exists(upperName)) return upperName;
    const std::string other = sameBaseAnyCase(name, std::char_traits<char>::length(ext));
    // The path returned may not exist, so a missing file shows when the caller opens it.
    return other.empty() ? name : other;
}

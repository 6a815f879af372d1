// File names: replacing the extension.
#include "files/files.h"

#include <unistd.h>

#include <cctype>

// Only a dot after the last slash counts, so "a.b/pic" gains the extension instead of losing part
// of its folder name.
std::string replaceExtension(const std::string& path, const char* ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ext;
    return path + ext;
}

// Tries ext as given, then in capitals; when neither exists the first name is returned, for the
// caller's error message.
std::string existingWithExtension(const std::string& path, const char* ext) {
    std::string name = replaceExtension(path, ext);
    if (access(name.c_str(), F_OK) == 0) return name;
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string other = replaceExtension(path, upper.c_str());
    return access(other.c_str(), F_OK) == 0 ? other : name;
}

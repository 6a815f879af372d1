// File names: replacing the extension.
#include "files/files.h"

std::string replaceExtension(const std::string& path, const char* ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + ext;
    return path + ext;
}

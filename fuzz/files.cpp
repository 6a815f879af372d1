// Files read through the file system as the program reads them: pictures (FUZZ_PICTURE: the
// first byte picks a BMP, GIF or PNG name, the file follows), palette files (FUZZ_PALETTE), the settings file
// (FUZZ_SETTINGS) and engine.conf's text (FUZZ_ENGINECONF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "scratch.h"
#include "surfaces/surfaces.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", scratchPath("config").c_str(), 1);
    setenv("XDG_STATE_HOME", scratchPath("state").c_str(), 1);
    if (startSurfaces() != 1) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_PICTURE)
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    const std::string path = scratchPath(kind == 1 ? "p.gif" : kind == 2 ? "p.png" : "p.bmp");
    putFile(path, data + 1, size - 1);
    loadPictureNamed(path.c_str());
    if (kind == 0) loadPaletteFromPicture(path.c_str());
#elif defined(FUZZ_PALETTE)
    const std::string path = scratchPath("f.pl");
    putFile(path, data, size);
    loadPaletteFile(path.c_str());
#elif defined(FUZZ_SETTINGS)
    putFile(housekeepingPath(kSettingsFile), data, size);
    const Settings s = readSettings();
    for (const std::string& name : s.recentfiles)  // names as the history keeps them
        if (name.size() > kLongNameMax || name.find('\0') != std::string::npos) abort();
#elif defined(FUZZ_ENGINECONF)
    int threads = 0;
    std::string error;
    parseEngineConf(std::string(reinterpret_cast<const char*>(data), size), threads, error);
#endif
    return 0;
}

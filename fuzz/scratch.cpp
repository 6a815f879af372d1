/*
 * Backs the file-based fuzz targets with one mkdtemp folder per process, from which all their
 * paths are built, and aborts when a folder or input cannot be written.
 */
#include "scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

const std::string& scratchFolder() {
    static const std::string dir = [] {
        std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/korvo-fuzz-XXXXXX");
        if (!mkdtemp(tmpl.data())) {
            perror("mkdtemp");
            abort();
        }
        // The captureless exit handler needs a static path; constructed before atexit is called,
        // it outlives the handler.
        static std::string made = tmpl;
        atexit([] { std::filesystem::remove_all(made); });
        return tmpl;
    }();
    return dir;
}

std::string scratchPath(const char* name) { return scratchFolder() + "/" + name; }

void putFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    // Empty input skips fwrite but still leaves a zero-length file.
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

void copyData(const char* name, const std::string& path) {
    std::filesystem::copy_file(std::string(KORVO_FUZZ_DATA) + "/" + name, path,
                               std::filesystem::copy_options::overwrite_existing);
}

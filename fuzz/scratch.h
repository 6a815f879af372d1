// Shared by the fuzz targets that read through the file system: a scratch folder (on a tmpfs
// when there is one) removed at exit, and whole-file writes into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The folder, made on first use.
const std::string& scratchFolder();
// scratchFolder() + "/" + name.
std::string scratchPath(const char* name);
void putFile(const std::string& path, const uint8_t* data, size_t size);
// Copies a file of the checked-in fuzz data (fuzz/data/name) to path.
void copyData(const char* name, const std::string& path);

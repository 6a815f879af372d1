// The settings file (four options and six recent names, 1546 bytes) and the fixed places of
// the housekeeping files.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/internal.h"

int alertflag = 0, backupflag = 0, warnflag = 0, autosave = 0;
char recentfiles[kRecentSlots][kRecentSize];
char startname[kStartNameSize];
void (*recentMenuRefresh)() = nullptr;

namespace {

constexpr size_t kSettingsSize = 16 + kRecentSlots * kRecentSize;

void relabel() {
    if (recentMenuRefresh) recentMenuRefresh();
}

void setName(char* slot, size_t n, const char* text) {
    size_t len = strnlen(text, n - 1);
    memset(slot, 0, n);
    memcpy(slot, text, len);
}

std::string homeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : ".";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
std::string baseFolder(const char* var, const char* fallback) {
    const char* v = getenv(var);
    if (v && v[0] == '/') return v;
    return homeFolder() + fallback;
}

}  // namespace

void readSettings() {
    std::vector<uint8_t> file;
    if (!readWholeFile(housekeepingPath(kSettingsFile), file, kSettingsSize)) file.clear();
    int* options[4] = {&alertflag, &backupflag, &warnflag, &autosave};
    for (int i = 0; i < 4; i++) {
        // No pointer into the buffer is formed before the bytes are known to be there: a missing
        // file leaves it empty, without storage.
        if (file.size() < size_t(4 * i + 4)) {
            *options[i] = 0;
            continue;
        }
        const uint8_t* p = &file[size_t(4 * i)];
        *options[i] = int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    const bool complete = file.size() >= kSettingsSize;
    for (int k = 0; k < kRecentSlots; k++) {
        if (complete)
            setName(recentfiles[k], kRecentSize, reinterpret_cast<const char*>(file.data()) + 16 + k * kRecentSize);
        else
            memset(recentfiles[k], 0, kRecentSize);
    }
    if (complete)
        setName(startname, kStartNameSize, recentfiles[0]);
    else
        memset(startname, 0, kStartNameSize);
    relabel();
}

void writeSettings() {
    std::vector<uint8_t> out(kSettingsSize, 0);
    const int options[4] = {alertflag, backupflag, warnflag, autosave};
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 4; b++) out[4 * i + b] = uint8_t(uint32_t(options[i]) >> (8 * b));
    for (int k = 0; k < kRecentSlots; k++) {
        size_t len = strnlen(recentfiles[k], kRecentSize - 1);
        memcpy(&out[16 + k * kRecentSize], recentfiles[k], len);
    }
    writeFileAtomic(housekeepingPath(kSettingsFile), out.data(), out.size());
}

void pushRecent(const char* name) {
    const std::string copy = name ? std::string(name, strnlen(name, kRecentSize - 1)) : "";  // name may be a slot
    for (int k = kRecentSlots - 1; k > 0; k--) memcpy(recentfiles[k], recentfiles[k - 1], kRecentSize);
    setName(recentfiles[0], kRecentSize, copy.c_str());
    relabel();
}

std::string housekeepingPath(HouseFile which) {
    static const char* const kNames[] = {"korvo.ini", "kundo.kv",  "backup.kv", "autoplot.kv",
                                         "tempplot.kv", "function.kv", "title.pl", "title.kv"};
    if (which == kTitlePalette || which == kTitleFigure) return kNames[which];
    std::string dir = which == kSettingsFile ? baseFolder("XDG_CONFIG_HOME", "/.config")
                                             : baseFolder("XDG_STATE_HOME", "/.local/state");
    dir += "/korvo";
    makeFolders(dir);
    return dir + "/" + kNames[which];
}

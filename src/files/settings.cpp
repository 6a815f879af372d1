// The settings file (four options and six recent names, 1546 bytes, then the names too long
// for their slots), the configuration folder and the fixed places of the housekeeping files.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/bytes.h"
#include "files/internal.h"

namespace {

constexpr size_t kSettingsSize = 16 + kRecentSlots * kRecentSize;
// Names that do not fit their 255-byte slot follow the slots: "KLNG", then for each slot a
// 16-bit length (0: the slot holds the name) and the name. Their slots stay empty, so a reader
// of the 1546 bytes alone never takes a cut name for a file.
constexpr char kLongMagic[4] = {'K', 'L', 'N', 'G'};
constexpr size_t kLongestSettings = kSettingsSize + 4 + kRecentSlots * (2 + kLongNameMax);

bool fitsSlot(const std::string& name) { return name.size() < size_t(kRecentSize); }

// The names after the slots; false when there are none or they are damaged.
bool readLongNames(const std::vector<uint8_t>& file, std::string (&names)[kRecentSlots]) {
    ByteReader r{file.data(), file.size()};
    r.pos = kSettingsSize;
    uint8_t magic[4];
    if (!r.bytes(magic, 4) || memcmp(magic, kLongMagic, 4) != 0) return false;
    for (std::string& name : names) {
        int n = 0;
        if (!r.u16(n) || size_t(n) > kLongNameMax || !r.has(size_t(n))) return false;
        name.assign(reinterpret_cast<const char*>(r.data + r.pos), size_t(n));
        r.pos += size_t(n);
        if (name.find('\0') != std::string::npos) return false;
    }
    return true;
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

std::string configFolder() { return baseFolder("XDG_CONFIG_HOME", "/.config") + "/korvo"; }

int readConfigFile(const char* name, std::vector<uint8_t>& out, size_t limit, std::string* problem) {
    const std::string path = configFolder() + "/" + name;
    if (!readWholeFile(path, out, limit)) {
        struct stat st;
        if (problem && (lstat(path.c_str(), &st) == 0 || errno != ENOENT)) *problem = filestate.failFile + ": " + filestate.failReason;
        out.clear();
        return 0;
    }
    return 1;
}

Settings readSettings(std::string* problem) {
    Settings s;
    std::vector<uint8_t> file;
    std::string unread;
    const bool read = readConfigFile("korvo.ini", file, kLongestSettings, &unread);
    if (problem) *problem = unread.empty() ? "" : unread + ". The options are off and there are no recent files.";
    if (problem && read && file.size() < kSettingsSize)
        *problem = configFolder() + "/korvo.ini: the file ends after " + std::to_string(file.size()) + " of " +
                   std::to_string(kSettingsSize) + " bytes, so " +
                   (file.size() < 16 ? "some options are off and " : "") + "the recent files are not restored.";
    int* options[4] = {&s.alertflag, &s.backupflag, &s.warnflag, &s.autosave};
    for (int i = 0; i < 4; i++) {
        // No pointer into the buffer is formed before the bytes are known to be there: a missing
        // file leaves it empty, without storage.
        if (file.size() < size_t(4 * i + 4)) continue;
        const uint8_t* p = &file[size_t(4 * i)];
        *options[i] = int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    if (file.size() < kSettingsSize) return s;
    std::string longNames[kRecentSlots];
    const bool hasLong = readLongNames(file, longNames);
    if (problem && !hasLong && file.size() > kSettingsSize)
        *problem = configFolder() + "/korvo.ini: the long names after the recent files are damaged and are "
                   "not restored.";
    for (int k = 0; k < kRecentSlots; k++) {
        const char* slot = reinterpret_cast<const char*>(file.data()) + 16 + k * kRecentSize;
        s.recentfiles[k].assign(slot, strnlen(slot, kRecentSize - 1));
        if (hasLong && !longNames[k].empty()) s.recentfiles[k] = longNames[k];
    }
    return s;
}

void writeSettings(const Settings& s) {
    std::vector<uint8_t> out(kSettingsSize, 0);
    const int options[4] = {s.alertflag, s.backupflag, s.warnflag, s.autosave};
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 4; b++) out[4 * i + b] = uint8_t(uint32_t(options[i]) >> (8 * b));
    bool anyLong = false;
    for (int k = 0; k < kRecentSlots; k++) {
        if (fitsSlot(s.recentfiles[k]))
            memcpy(&out[16 + k * kRecentSize], s.recentfiles[k].data(), s.recentfiles[k].size());
        else
            anyLong = true;
    }
    if (anyLong) {
        putBytes(out, reinterpret_cast<const uint8_t*>(kLongMagic), 4);
        for (const std::string& name : s.recentfiles) {
            const size_t n = fitsSlot(name) ? 0 : std::min(name.size(), kLongNameMax);
            put16le(out, int(n));
            putBytes(out, reinterpret_cast<const uint8_t*>(name.data()), n);
        }
    }
    writeFileAtomic(housekeepingPath(kSettingsFile), out.data(), out.size());
}

std::string housekeepingPath(HouseFile which) {
    static const char* const kNames[] = {"korvo.ini",   "kundo.kv",    "backup.kv", "autoplot.kv",
                                         "tempplot.kv", "function.kv", "title.pl",  "title.kv",
                                         "engine.conf"};
    if (which == kTitlePalette || which == kTitleFigure) return kNames[which];
    std::string dir = which == kSettingsFile || which == kEngineConfFile
                          ? configFolder()
                          : baseFolder("XDG_STATE_HOME", "/.local/state") + "/korvo";
    makeFolders(dir);
    return dir + "/" + kNames[which];
}

// The settings file (four options and six recent names, 1546 bytes, then the names too long
// for their slots) and the fixed places of the housekeeping files.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/bytes.h"
#include "files/internal.h"

int alertflag = 0, backupflag = 0, warnflag = 0, autosave = 0;
std::string recentfiles[kRecentSlots];
std::string startname;
void (*recentMenuRefresh)() = nullptr;

namespace {

constexpr size_t kSettingsSize = 16 + kRecentSlots * kRecentSize;
// Names that do not fit their 255-byte slot follow the slots: "KLNG", then for each slot a
// 16-bit length (0: the slot holds the name) and the name. Their slots stay empty, so a reader
// of the 1546 bytes alone never takes a cut name for a file.
constexpr char kLongMagic[4] = {'K', 'L', 'N', 'G'};
constexpr size_t kLongNameMax = 4096;
constexpr size_t kLongestSettings = kSettingsSize + 4 + kRecentSlots * (2 + kLongNameMax);

void relabel() {
    if (recentMenuRefresh) recentMenuRefresh();
}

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

void readSettings() {
    std::vector<uint8_t> file;
    if (!readWholeFile(housekeepingPath(kSettingsFile), file, kLongestSettings)) file.clear();
    int* options[4] = {&alertflag, &backupflag, &warnflag, &autosave};
    for (int i = 0; i < 4; i++) {
        const uint8_t* p = file.data() + 4 * i;
        *options[i] = file.size() >= size_t(4 * i + 4)
                          ? int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                          : 0;
    }
    const bool complete = file.size() >= kSettingsSize;
    std::string longNames[kRecentSlots];
    const bool hasLong = complete && readLongNames(file, longNames);
    for (int k = 0; k < kRecentSlots; k++) {
        recentfiles[k].clear();
        if (!complete) continue;
        const char* slot = reinterpret_cast<const char*>(file.data()) + 16 + k * kRecentSize;
        recentfiles[k].assign(slot, strnlen(slot, kRecentSize - 1));
        if (hasLong && !longNames[k].empty()) recentfiles[k] = longNames[k];
    }
    startname = recentfiles[0];
    relabel();
}

void writeSettings() {
    std::vector<uint8_t> out(kSettingsSize, 0);
    const int options[4] = {alertflag, backupflag, warnflag, autosave};
    for (int i = 0; i < 4; i++)
        for (int b = 0; b < 4; b++) out[4 * i + b] = uint8_t(uint32_t(options[i]) >> (8 * b));
    bool anyLong = false;
    for (int k = 0; k < kRecentSlots; k++) {
        if (fitsSlot(recentfiles[k]))
            memcpy(&out[16 + k * kRecentSize], recentfiles[k].data(), recentfiles[k].size());
        else
            anyLong = true;
    }
    if (anyLong) {
        putBytes(out, reinterpret_cast<const uint8_t*>(kLongMagic), 4);
        for (const std::string& name : recentfiles) {
            const size_t n = fitsSlot(name) ? 0 : name.size();
            put16le(out, int(n));
            putBytes(out, reinterpret_cast<const uint8_t*>(name.data()), n);
        }
    }
    writeFileAtomic(housekeepingPath(kSettingsFile), out.data(), out.size());
}

void pushRecent(const std::string& name) {
    // A name longer than any path the system opens is not kept.
    const std::string copy = name.size() > kLongNameMax ? std::string() : name;  // name may be a slot
    for (int k = kRecentSlots - 1; k > 0; k--) recentfiles[k] = recentfiles[k - 1];
    recentfiles[0] = copy;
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

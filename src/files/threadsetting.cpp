// The thread setting's text: a count as typed, and the threads= line of engine.conf.
#include <sstream>

#include "files/internal.h"

namespace {

// Follows the setting's name in a message. The test itself uses kMaxThreadSetting, so the two must
// change together.
const char* const kRangeMessage = "takes a number of 0 (all cores) to 1024";
// engine.conf holds a few lines; the rest of a bigger file is ignored.
constexpr size_t kEngineConfLimit = 64 * 1024;

// Dropping '\r' lets files with CRLF line ends parse.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

bool threadCountText(const std::string& s, int& out) {
    // Four digits at most keep v within 9999, so it cannot overflow; "0008" gives 8 but "00008" is
    // refused.
    if (s.empty() || s.size() > 4) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxThreadSetting) return false;
    out = v;
    return true;
}

// Returns 1 when a count was found, 0 when there is no threads line and -1 when its value is bad.
// The first threads line decides and later ones are not read; threads changes only on 1.
int parseEngineConf(const std::string& text, int& threads, std::string& error) {
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "threads") continue;
        int n;
        if (!threadCountText(trimmed(line.substr(eq + 1)), n)) {
            error = "engine.conf line " + std::to_string(number) + ": threads " + kRangeMessage;
            return -1;
        }
        threads = n;
        return 1;
    }
    return 0;
}

// Each failure returns 0, which means all cores. error stays untouched when readConfigFile reports
// no problem, as for an absent file.
int readThreadSetting(std::string& error) {
    std::vector<uint8_t> file;
    std::string unread;
    if (!readConfigFile("engine.conf", file, kEngineConfLimit, &unread)) {
        if (!unread.empty()) error = unread + ". Plots use all cores.";
        return 0;
    }
    int threads = 0;
    if (parseEngineConf(std::string(file.begin(), file.end()), threads, error) < 0) {
        error += ". Plots use all cores.";
        return 0;
    }
    return threads;
}

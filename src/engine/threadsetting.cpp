// Reading the thread setting from the command line and from engine.conf.
#include "engine/threadsetting.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/threadpool.h"

namespace {

// Settles how many threads to plot with. takeThreadsOption strips the option from argv and keeps
// its value here; applyThreadSetting uses that value or else reads the file through
// parseEngineConf. Both sources share wholeNumber, so they accept the same range. The command line
// has to be taken before the setting is applied, or only the file counts.
int g_commandLineThreads = -1;   // -1: the command line set none

const char* const kRangeMessage = "takes a number of 0 (all cores) to 1024";

bool wholeNumber(const std::string& s, int& out) {
    // Four digits at most keep v below 10000, so it cannot overflow; "0008" passes and "01024"
    // does not. A refused text leaves out unchanged.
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

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

int takeThreadsOption(int& argc, char** argv, std::string& error) {
    g_commandLineThreads = -1;
    int taken = -1;
    int out = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") != 0) {
            // Kept arguments close up in place: "korvo --threads 4 a" becomes "korvo a" with argc
            // 2.
            argv[out++] = argv[i];
            continue;
        }
        int n;
        if (i + 1 >= argc || !wholeNumber(argv[i + 1], n)) {
            error = std::string("--threads ") + kRangeMessage;
            return 0;
        }
        taken = n;
        i++;
    }
    g_commandLineThreads = taken;
    argc = out;
    // Keeps the null pointer that ends argv by convention at its new end.
    argv[argc] = nullptr;
    return 1;
}

int parseEngineConf(const std::string& text, int& threads, std::string& error) {
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines count too, so the number in a message matches the file.
    for (int number = 1; std::getline(in, line); number++) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "threads") continue;
        int n;
        if (!wholeNumber(trimmed(line.substr(eq + 1)), n)) {
            error = "engine.conf line " + std::to_string(number) + ": threads " + kRangeMessage;
            return -1;
        }
        threads = n;
        return 1;
    }
    return 0;
}

std::string engineConfPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    if (xdg && *xdg) {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home ? home : "") + "/.config";
    }
    return dir + "/korvo/engine.conf";
}

int applyThreadSetting() {
    int threads = 0;
    // An explicit 0 also overrides the file; only -1 lets it be read.
    if (g_commandLineThreads >= 0) {
        threads = g_commandLineThreads;
    } else {
        std::ifstream in(engineConfPath(), std::ios::binary);
        if (in) {
            std::string text(64 * 1024, '\0');   // a few lines; the rest of a bigger file is ignored
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            // Cuts the buffer to the bytes read, dropping the zero filling.
            text.resize(static_cast<size_t>(in.gcount()));
            std::string error;
            if (parseEngineConf(text, threads, error) < 0) {
                std::fprintf(stderr, "korvo: %s\n", error.c_str());
                threads = 0;
            }
        }
    }
    return threads;
}

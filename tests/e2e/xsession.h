// What the window tests share: a private Xvfb, the real program started on it with a view dump,
// and pictures read back through ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace xsession {

using namespace std::chrono_literals;

inline bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Xvfb, xdotool and ImageMagick, which every window test needs.
inline bool toolsPresent() { return onPath("Xvfb") && onPath("xdotool") && onPath("convert") && onPath("identify"); }

// CI=true: the machine is set up for every test, so a window test that cannot have its
// display is a failure there, not a skip that leaves the run looking green.
inline bool strict() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace xsession

// Skips the test, or fails it under CI=true; for SetUp and test bodies.
#define XSESSION_UNAVAILABLE(why)                      \
    do {                                               \
        if (xsession::strict()) FAIL() << (why);       \
        GTEST_SKIP() << (why);                         \
    } while (0)

namespace xsession {

inline bool waitFor(const std::filesystem::path& file, std::chrono::seconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// An RGB picture read through ImageMagick; empty when it cannot be read.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* at(int x, int y) const { return &bytes[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline Rgb readPicture(const std::string& path) {
    Rgb r;
    const std::string raw = path + ".rgb";
    if (std::system(("convert '" + path + "' -depth 8 'rgb:" + raw + "' 2>/dev/null").c_str()) != 0) return r;
    FILE* p = popen(("identify -format '%w %h' '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return r;
    if (std::fscanf(p, "%d %d", &r.width, &r.height) != 2) r.width = r.height = 0;
    pclose(p);
    std::ifstream in(raw, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (r.bytes.size() != static_cast<size_t>(r.width) * r.height * 3) r = {};
    return r;
}

// One X server and the program on it; both are stopped when the session ends.
class Session {
public:
    ~Session() {
        stop(program);
        stop(server);
    }

    // Xvfb picks a free display and writes its number to the pipe once it takes connections;
    // DISPLAY is set to it. Its output goes to log.
    bool startServer(const std::string& log = "/dev/null") {
        serverLog = log;
        int fds[2];
        if (pipe(fds) != 0) return false;
        server = fork();
        if (server == 0) {
            close(fds[0]);
            if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and the newline in two writes and ends with a fatal error
        // when the second finds the pipe closed: read the whole line, up to the server's own
        // close, before closing this end.
        std::string number;
        char c = 0;
        while (number.size() < 16) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (server < 0 || c != '\n' || number.empty()) {
            std::ifstream out(log);
            std::ostringstream text;
            text << out.rdbuf();
            failure = "no X server could be started; its output:\n" + text.str();
            return false;
        }
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        return true;
    }

    // The program in folder dir with an optional figure argument, writing its view to dump after
    // its first picture and each plot, and its output to dir/korvo.log.
    bool startProgram(const std::string& program, const std::string& dir, const std::string& dump,
                      const std::string& figure = "") {
        this->program = fork();
        if (this->program == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("KORVO_VIEW_DUMP", dump.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            const std::string log = dir + "/korvo.log";
            if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
            if (figure.empty())
                execl(program.c_str(), "korvo", static_cast<char*>(nullptr));
            else
                execl(program.c_str(), "korvo", figure.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return this->program > 0;
    }

    // Starts the program and waits for its first picture. A start that shows none is a failure,
    // told with how the program ended (or that it still runs) and what it printed.
    bool startAndWaitForFirstPlot(const std::string& program, const std::string& dir, const std::string& dump,
                                  const std::string& figure = "") {
        if (!startProgram(program, dir, dump, figure)) return false;
        int status = 0;
        pid_t ended = 0;
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            if (std::filesystem::exists(dump)) return true;
            if ((ended = waitpid(this->program, &status, WNOHANG)) == this->program) break;
            std::this_thread::sleep_for(50ms);
        }
        std::string how = "is still running";
        if (ended == this->program) {
            this->program = -1;
            how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                    : "was ended by signal " + std::to_string(WTERMSIG(status));
        }
        std::ifstream log(dir + "/korvo.log");
        std::cerr << "no first plot: the program " << how << "; its output:\n" << log.rdbuf() << "\n";
        // A server that ended under the program is told with its own output.
        if (waitpid(server, &status, WNOHANG) == server) {
            server = -1;
            std::ifstream serverOutput(serverLog);
            std::cerr << "the X server of " << display << " had ended ("
                      << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                              : "status " + std::to_string(WEXITSTATUS(status)))
                      << "); its output:\n" << serverOutput.rdbuf() << "\n";
        }
        return false;
    }

    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t server = -1, program = -1;
    std::string display, serverLog;
    std::string failure;   // why startServer failed
};

}  // namespace xsession

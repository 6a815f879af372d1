// korvo-render run as a user runs it, for the band, film and size tests: the program in a
// process of its own, its pictures read back, figure files made for it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/outfile.h"
#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"

// Runs the renderer in a child process and turns what it leaves behind into values a test can
// compare: exit status, error text, pixels, file names, CPU time and memory. The free functions
// start the child, sample it through /proc and read files back; the fixture builds on them and
// gives each test its own temporary directory. Figure files are made in this process through the
// program's global figure state, so that state is set up before a save and its surfaces are
// released afterwards.
extern char** environ;

namespace fs = std::filesystem;

struct Picture {
    // A width of 0 marks a picture that could not be read.
    int width = 0, height = 0;
    bool rgb = false;
    std::vector<uint8_t> pixels;   // top row first; indices, or 3 bytes a pixel
    std::vector<Rgb> table;
};

// A file that fails to open, or fails part way through its rows, gives a default Picture, not a
// partial one.
inline Picture readPng(const std::string& path) {
    Picture p;
    PngIn in;
    if (!in.open(path)) return p;
    p.width = in.width;
    p.height = in.height;
    p.rgb = in.rgb;
    p.table.assign(in.table, in.table + 256);
    const size_t row = size_t(in.width) * (in.rgb ? 3 : 1);
    p.pixels.resize(row * size_t(in.height));
    for (int y = 0; y < in.height; y++)
        if (!in.row(&p.pixels[row * size_t(y)])) return Picture{};
    return p;
}

// The width test keeps two failed reads from comparing equal. Tables count only for indexed
// pictures, since RGB pixels hold their colours themselves.
inline bool samePixels(const Picture& a, const Picture& b) {
    return a.width > 0 && a.width == b.width && a.height == b.height && a.rgb == b.rgb && a.pixels == b.pixels &&
           (a.rgb || a.table == b.table);
}

inline std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at white space only and knows no quotes, so a path with a blank in it would become two
// arguments.
inline std::vector<std::string> words(const std::string& args) {
    std::istringstream in(args);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// korvo-render started with stdout and stderr going to files.
inline pid_t spawnRender(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    std::vector<std::string> all = {KORVO_RENDER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must stay unchanged until the spawn call
    // has used them.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // SIGINT stays caught even when this process ignores it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &def);
    // The default set takes effect only with this flag; otherwise an ignored SIGINT would stay
    // ignored across the exec.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// CPU time a process has used, from /proc (-1 once it is gone).
inline double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain blanks or a ')', so fields are
    // counted from the last one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3, the state field after the name; 14 and 15 are user and system time in
    // clock ticks. At 100 ticks a second, 150 and 50 give 2.0.
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Peak resident memory of a running process from /proc, in kB (0 once it is gone).
inline long peakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

class Bands : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/korvo-bands-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    struct Outcome {
        int status = -1;
        std::string err;
    };
    Outcome run(const std::string& args) const {
        Outcome r;
        pid_t pid = spawnRender(words(args), path("out.txt"), path("err.txt"));
        int s = 0;
        // A child ended by a signal reports 128 plus its number, so SIGINT (2) gives 130; -1 stays
        // when it could not be started or waited for.
        if (pid > 0 && waitpid(pid, &s, 0) == pid) r.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        auto e = bytesOf(path("err.txt"));
        r.err.assign(e.begin(), e.end());
        // Both capture files go, so that files() lists only what the run and the test made.
        fs::remove(path("out.txt"));
        fs::remove(path("err.txt"));
        return r;
    }
    void render(const std::string& args) const {
        Outcome r = run(args);
        // A failed assertion leaves only this function; the calling test carries on unless it
        // checks for the failure itself.
        ASSERT_EQ(r.status, 0) << args << ": " << r.err;
    }
    // A figure file: the start-up figure changed by edit, saved at a 640-wide picture.
    std::string figure(const std::string& name, const std::function<void(Figure&)>& edit) const {
        headlessReset();
        exhandle = 1;
        fpArmFull();
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(startSurfaces(), 1);
        EXPECT_EQ(setPictureSize(640), 1);
        figurenumber = 0;
        setStartupFigure();
        edit(fig);
        // The edited figure goes into record 0 and is applied from there before the save, matching
        // figurenumber 0.
        store(workset.records[0]);
        apply(workset.records[0]);
        const std::string file = path(name);
        EXPECT_EQ(saveParameterFile(file.c_str(), FileOptions{0, 0, 1}), 1);
        releaseSurfaces();
        return file;
    }
    // What korvo-render shows on a terminal (stderr; stdout goes nowhere), and its status.
    Outcome onTerminal(const std::string& args) const {
        std::vector<std::string> all = {KORVO_RENDER};
        for (const std::string& w : words(args)) all.push_back(w);
        // The argument list is built before the fork, leaving the child only to redirect stdout
        // and exec.
        std::vector<char*> argv;
        for (std::string& w : all) argv.push_back(w.data());
        argv.push_back(nullptr);
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execv(argv[0], argv.data());
            // Reached only if execv fails; _exit keeps the child from running this process's exit
            // handlers or flushing its copied buffers.
            _exit(127);
        }
        Outcome r;
        char buf[4096];
        // Reading comes before waitpid, as a child blocked on a full terminal buffer would never
        // exit. On Linux the read fails once the child's side is closed, which ends the loop.
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
        int s = 0;
        waitpid(pid, &s, 0);
        close(master);
        // Unlike run(), death by a signal gives -1 here.
        r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return r;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        // Directory order is unspecified, so sorting lets tests compare against a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};


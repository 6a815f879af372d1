// Posters against the usual picture: korvo-render runs of the start-up view at 1000
// iterations, 1024x768 (best of several runs) and a 32000x24000 poster in bands, with the
// wall time, the peak resident memory (wait4) and the pixels a second of each.
//   poster_bench [--quick] [--width W] [--scan 0|1|2] [--symmetry 0..3] [--aa N] [--threads N] [RENDER]
// RENDER defaults to the korvo-render of this build; --quick makes an 8000-wide poster.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "figure/fpsig.h"
#include "files/files.h"
#include "palette/palette.h"
#include "platform/headless/headless.h"
#include "surfaces/surfaces.h"

// Compares the cost per pixel of a small picture and a poster by running the renderer as a
// separate process. The figure is first written to a temporary directory by this process, then
// runRender starts the program on it five times for the small picture and once for the poster.
// Separate processes matter because peak memory never goes down within one process: each run gets
// a peak of its own, untouched by the runs before it. The children inherit this environment.
extern char** environ;

namespace {

// A run that cannot be started, is ended by a signal or returns a code other than zero leaves ok
// false.
struct Run {
    double seconds = 0;
    double cpu = 0;        // user and system time of the process
    long peakKb = 0;
    bool ok = false;
};

// The arguments are taken by value, so the program's path can be put in front without changing the
// caller's list.
Run runRender(const std::string& render, std::vector<std::string> args) {
    args.insert(args.begin(), render);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so they are collected only after the
    // insertion, which may move the strings; args must stay unchanged until the process has
    // started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Sends the child's standard output to nowhere, so it cannot mix with the table printed here.
    // Its error output still shows.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawn does not search PATH, so a name without a slash is looked for in the current
    // directory.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage use;
        // wait4 reports the resources of this one child, where getrusage for children would mix
        // all of them.
        if (wait4(pid, &status, 0, &use) == pid) {
            r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            r.peakKb = use.ru_maxrss;
            r.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                    double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

// The start-up figure at 1000 iterations with the given scan, as a figure file.
bool writeFigure(const std::string& path, int scan, int symmetry) {
    headlessReset();
    exhandle = 1;
    fpArmFull();
    if (!startSurfaces() || !setPictureSize(1024)) return false;
    figurenumber = 0;
    setStartupFigure();
    // These settings come after setStartupFigure, which fills in the figure they change.
    fig.iterations = 1000;
    fig.solidflag = scan;
    fig.symmetry = symmetry;
    switchSlot(0);
    realisePalette(0);
    store(workset.records[0]);
    apply(workset.records[0]);
    const int ok = saveParameterFile(path.c_str(), FileOptions{0, 0, 1});
    releaseSurfaces();
    return ok != 0;
}

std::string defaultRender() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "korvo-render";
    self[n] = 0;
    std::string dir(self);
    // Works from the program's own place and not the current directory: /b/bench/poster_bench
    // gives /b/bench/../src/cli/korvo-render.
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../src/cli/korvo-render";
}

}  // namespace

int main(int argc, char** argv) {
    int width = 32000, scan = 1, aa = 1, threads = 0, symmetry = 0;
    std::string render = defaultRender();
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--quick") {
            width = 8000;
        } else if (a == "--width" && i + 1 < argc) {
            width = std::atoi(argv[++i]);
        } else if (a == "--scan" && i + 1 < argc) {
            scan = std::atoi(argv[++i]);
        } else if (a == "--symmetry" && i + 1 < argc) {
            symmetry = std::atoi(argv[++i]);
        } else if (a == "--aa" && i + 1 < argc) {
            aa = std::atoi(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a[0] != '-') {
            render = a;
        } else {
            std::fprintf(stderr, "usage: poster_bench [--quick] [--width W] [--scan 0|1|2] [--symmetry 0..3] [--aa N] "
                                 "[--threads N] [RENDER]\n");
            return 1;
        }
    }
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/korvo-poster-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl, figure = dir + "/view.kv";
    if (!writeFigure(figure, scan, symmetry)) {
        std::fprintf(stderr, "poster_bench: cannot write the figure file\n");
        return 1;
    }
    // The arguments both sizes share; 0 threads is passed on as it is and shown as "all" in the
    // heading.
    std::vector<std::string> common = {figure, "--quiet", "--threads", std::to_string(threads)};

    // The usual picture: best of five.
    Run small;
    for (int k = 0; k < 5; k++) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--size", "1024", "-o", dir + "/small.png"});
        if (aa > 1) args.insert(args.end(), {"--aa", std::to_string(aa)});
        Run r = runRender(render, args);
        if (!r.ok) {
            std::fprintf(stderr, "poster_bench: the 1024x768 render failed\n");
            return 2;
        }
        // The fastest run by wall time is kept whole, so its processor time and peak memory belong
        // to the same run.
        if (k == 0 || r.seconds < small.seconds) small = r;
    }
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--size", std::to_string(width), "-o", dir + "/poster.png"});
    if (aa > 1) args.insert(args.end(), {"--aa", std::to_string(aa)});
    const Run big = runRender(render, args);
    if (!big.ok) {
        std::fprintf(stderr, "poster_bench: the poster render failed\n");
        return 2;
    }
    // Three quarters of the width, rounded to the nearest whole number: 32000 gives 24000 and 1001
    // gives 751. It serves the report only; the renderer is given just the width.
    const int height = (width * 3 + 2) / 4;
    const double smallPx = 1024.0 * 768, bigPx = double(width) * height;
    const char* scans[] = {"line scan", "solid guessing", "tesseral"};
    // A scan outside 0 to 2 is named "line scan" here, which keeps the index within the array.
    std::printf("start-up view, 1000 iterations, %s, symmetry %d, aa %d, threads %s\n",
                scans[scan < 0 || scan > 2 ? 0 : scan], symmetry, aa, threads ? std::to_string(threads).c_str() : "all");
    std::printf("| picture | wall time | CPU time | peak memory | pixels a second |\n|---|---|---|---|---|\n");
    std::printf("| 1024 x 768 (best of 5) | %.3f s | %.3f s | %.0f MB | %.1f M |\n", small.seconds, small.cpu,
                small.peakKb / 1024.0, smallPx / small.seconds / 1e6);
    std::printf("| %d x %d | %.2f s | %.1f s | %.0f MB | %.1f M |\n", width, height, big.seconds, big.cpu,
                big.peakKb / 1024.0, bigPx / big.seconds / 1e6);
    // A value of 1.00 means that a poster pixel costs as much as one of the small picture. At
    // 32000 x 24000 the poster has about 977 times the pixels.
    std::printf("time a pixel, poster / 1024x768: wall %.2f, CPU %.2f\n", (big.seconds / bigPx) / (small.seconds / smallPx),
                (big.cpu / bigPx) / (small.cpu / smallPx));
    // rmdir removes only an empty directory, so the files go first.
    unlink(figure.c_str());
    unlink((dir + "/small.png").c_str());
    unlink((dir + "/poster.png").c_str());
    rmdir(dir.c_str());
    return 0;
}

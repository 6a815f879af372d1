// korvo: the interactive plotter's entry point.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"

namespace {

const char kUsage[] =
    "usage: korvo [--threads N] [FIGURE.kv]\n"
    "       korvo --version | --help\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("korvo %s\n", KORVO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::string threadsError;   // `--threads N` is the program's own, not part of the figure name
    if (!takeThreadsOption(argc, argv, threadsError)) {
        std::fprintf(stderr, "korvo: %s\n", threadsError.c_str());
        return 1;
    }
    if (!platformStart(argc, argv)) {
        std::fprintf(stderr, "korvo: cannot open the display\n");
        return 1;
    }
    // The toolkit has taken its own options. The figure file is one argument, whole: a file
    // manager passes a name with blanks as one; a name that starts with '-' follows "--".
    const char* figure = "";
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (options && std::strcmp(argv[i], "--") == 0) {
            options = false;
        } else if (options && argv[i][0] == '-' && argv[i][1]) {
            std::fprintf(stderr, "korvo: unknown option %s\n%s", argv[i], kUsage);
            platformEnd();
            return 1;
        } else if (!*figure) {
            figure = argv[i];
        }
    }
    int code = 1;
    if (shellStart(figure, kShowNormal)) code = shellRun();
    platformEnd();
    return code;
}

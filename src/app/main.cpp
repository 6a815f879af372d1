// korvo: the interactive plotter's entry point.
#include <cstdio>
#include <string>

#include "engine/threadsetting.h"
#include "platform/platform.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    std::string threadsError;   // `--threads N` is the program's own, not part of the figure name
    if (!takeThreadsOption(argc, argv, threadsError)) {
        std::fprintf(stderr, "korvo: %s\n", threadsError.c_str());
        return 1;
    }
    if (!platformStart(argc, argv)) {
        std::fprintf(stderr, "korvo: cannot open the display\n");
        return 1;
    }
    // The command line as one text, as the shell takes its first word from it.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    int code = 1;
    if (shellStart(line.c_str(), kShowNormal)) code = shellRun();
    platformEnd();
    return code;
}

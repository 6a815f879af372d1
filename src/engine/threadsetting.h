// The program's thread setting: `--threads N` on the command line, else a `threads=N` line
// in $XDG_CONFIG_HOME/korvo/engine.conf (~/.config when unset); N = 0 means all cores.
#pragma once

#include <string>

constexpr int kMaxThreadSetting = 1024;

// Takes `--threads N` out of argv (argc shrinks). Returns 0 with a message in `error` when
// N is missing or not a number of 0 to 1024; the last of several options counts. Each call
// replaces what an earlier one took.
int takeThreadsOption(int& argc, char** argv, std::string& error);

// The value of the first `threads=N` line of an engine.conf text (blanks around the parts,
// '#' comment lines and other keys are ignored): 1 with `threads` set, 0 when the text has no
// such line, -1 with a message in `error` for a bad value.
int parseEngineConf(const std::string& text, int& threads, std::string& error);

// Where engine.conf lives.
std::string engineConfPath();

// The plot threads: the command line's option when one was taken, else the file's line,
// else 0 (all cores). A bad file line is reported on stderr and gives all cores.
int applyThreadSetting();

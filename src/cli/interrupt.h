// Ctrl+C and termination signals: the running plot is stopped, the output being written is
// removed, and the program then ends by the same signal.
#pragma once

#include <atomic>

// Catches SIGINT (unless it was ignored when the program started), SIGTERM and SIGHUP.
void catchInterrupts();
// True once a signal came.
bool interrupted();
// The stop request of the plot that is running (null between plots).
void setPlotStop(std::atomic<int>* stop);
// The temporary file being written, removed by a second signal before the program ends
// at once (null when none).
void setPendingFile(const char* path);
// Ends the program by the signal that came, after the caller cleaned up.
[[noreturn]] void endByInterrupt();

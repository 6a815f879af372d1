// Signal handling for korvo-render: the handler only raises flags, except on a second
// signal, when it removes the pending temporary file and ends the program at once.
#include "cli/interrupt.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t caught = 0;
std::atomic<std::atomic<int>*> plotStop{nullptr};
// The pending file's name, copied in whole before it is published.
char pendingName[2][4096];
std::atomic<int> pending{-1};

void onSignal(int sig) {
    if (caught) {
        int k = pending.load();
        if (k >= 0) unlink(pendingName[k]);
        _exit(128 + sig);
    }
    caught = sig;
    if (std::atomic<int>* s = plotStop.load()) s->store(1);
}

void install(int sig, bool keepIgnored) {
    struct sigaction old;
    if (keepIgnored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void catchInterrupts() {
    install(SIGINT, true);
    install(SIGTERM, false);
    install(SIGHUP, true);
}

bool interrupted() { return caught != 0; }

void setPlotStop(std::atomic<int>* stop) {
    plotStop.store(stop);
    if (stop && caught) stop->store(1);
}

void setPendingFile(const char* path) {
    if (!path) {
        pending.store(-1);
        return;
    }
    const int k = pending.load() == 0 ? 1 : 0;
    strncpy(pendingName[k], path, sizeof pendingName[k] - 1);
    pendingName[k][sizeof pendingName[k] - 1] = 0;
    pending.store(k);
}

void endByInterrupt() {
    const int sig = caught ? int(caught) : SIGINT;
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}

// The progress line: percentage and a time left from the rate so far.
#include "cli/progress.h"

#include <cstdio>

namespace {

std::string clock(long s) {
    char t[32];
    if (s >= 3600)
        snprintf(t, sizeof t, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(t, sizeof t, "%ld:%02ld", s / 60, s % 60);
    return t;
}

}  // namespace

long ProgressLine::elapsedMs() const {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void ProgressLine::tick() {
    // Calls are counted only while the line is on, and one in 64 goes on to read the clock.
    if (on && (++calls & 63) == 0) redraw();
}

void ProgressLine::redraw(bool force) {
    if (!on) return;
    const long ms = elapsedMs();
    if (!force && ms - lastMs < 250) return;
    lastMs = ms;
    double f = total > 0 ? (done + part.load(std::memory_order_relaxed)) / total : 0;
    // Held below one so that int(f * 100) shows at most 99 before the closing line.
    if (f > 0.999) f = 0.999;
    if (f < 0) f = 0;
    // Time left is elapsed time times (1 - f) / f: 10 s at 25% gives 0:30 left. Very early rates
    // are not shown, which also keeps f = 0 out of the division.
    std::string left = f > 0.005 && ms > 1000 ? clock(long(ms / 1000.0 * (1 - f) / f + 0.5)) + " left" : "";
    fprintf(stderr, "\rkorvo-render: %s %3d%%  %s\033[K", what.c_str(), int(f * 100), left.c_str());
    fflush(stderr);
}

void ProgressLine::advance(double units) {
    done += units;
    // The units just added to done include the running piece, so its share goes back to zero or it
    // would be counted twice.
    part.store(0, std::memory_order_relaxed);
    redraw(true);
}

void ProgressLine::finish() {
    if (!on) return;
    fprintf(stderr, "\rkorvo-render: %s done in %s\033[K\n", what.c_str(), clock(elapsedMs() / 1000).c_str());
}

// The progress line on stderr: percentage done and time left, redrawn at most a few times a
// second; nothing unless it is on (a terminal, and no --quiet).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

struct ProgressLine {
    bool on = false;
    std::string what;              // "32000 x 24000", "frame 3 of 120", ...
    double total = 1;              // units of the whole work
    double done = 0;               // units finished (main thread)
    std::atomic<double> part{0};   // units of the running piece finished so far
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    long lastMs = -1000;
    unsigned calls = 0;

    long elapsedMs() const;
    // Redraws when due; cheap enough to call before every pixel (one thread only).
    void tick();
    // Draws the line now with force, else when the last one is a quarter second old.
    void redraw(bool force = false);
    // A piece of `units` finished; the line is drawn at once.
    void advance(double units);
    // The closing line with the time taken.
    void finish();
};

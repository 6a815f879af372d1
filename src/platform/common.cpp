// Backend-independent part of the platform layer: message queue, window procedures,
// accelerators and the clock.
#include <chrono>
#include <deque>
#include <map>

#include "platform/backend.h"
#include "platform/platform.h"

namespace {
std::deque<Message> g_queue;
std::map<int, WindowProc> g_procs;
// The table is borrowed, not copied, so it must stay alive until another acceleratorSet replaces
// it.
const Accelerator* g_accel = nullptr;
int g_accelCount = 0;
}  // namespace

void windowSetProc(int window, WindowProc proc) {
    if (proc)
        g_procs[window] = proc;
    else
        g_procs.erase(window);
}

void postMessage(const Message& m) { g_queue.push_back(m); }

void postQuit(int code) { g_queue.push_back({kNoWindow, kMsgQuit, code, 0}); }

// Polls the backend only when the queue is empty. Returns 1 for a quit message too, so callers
// must check the kind.
int peekMessage(Message& m) {
    if (g_queue.empty()) backendPoll();
    if (g_queue.empty()) return 0;
    m = g_queue.front();
    g_queue.pop_front();
    return 1;
}

int waitMessage(Message& m) {
    while (g_queue.empty()) {
        // The queue is tested again because the wait may post messages even when it returns 0.
        if (!backendWait() && g_queue.empty()) {
            m = {kNoWindow, kMsgQuit, -1, 0};
            return 0;
        }
    }
    m = g_queue.front();
    g_queue.pop_front();
    // On quit the result is 0, but m still carries the exit code.
    return m.kind != kMsgQuit;
}

long dispatchMessage(const Message& m) {
    auto it = g_procs.find(m.window);
    return it == g_procs.end() ? 0 : it->second(m);
}

// Runs the window procedure before returning, ahead of anything still queued.
long sendMessage(const Message& m) { return dispatchMessage(m); }

long long clockMillis() {
    using namespace std::chrono;
    // Set on the first call, so times count from there.
    static const auto start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

void acceleratorSet(const Accelerator* table, int n) {
    g_accel = table;
    g_accelCount = n;
    backendShowAccelerators(table, n);
}

int acceleratorTranslate(const Message& m) {
    if (m.kind != kMsgKeyDown || m.window != kMainWindow) return 0;
    for (int i = 0; i < g_accelCount; ++i) {
        const Accelerator& a = g_accel[i];
        // The three modifiers must match exactly: a Ctrl entry ignores Ctrl+Shift. Other bits of
        // m.b are masked out.
        if (a.key == m.a && a.modifiers == (m.b & (kModShift | kModCtrl | kModAlt))) {
            sendMessage({kMainWindow, kMsgCommand, a.command, 0});
            return 1;
        }
    }
    return 0;
}

std::string menuName(const char* name) {
    std::string out;
    for (const char* c = name ? name : ""; *c; ++c) {
        // Doubles each ampersand, so "R&D" becomes "R&&D"; a null name gives an empty string.
        if (*c == '&') out += '&';
        out += *c;
    }
    return out;
}

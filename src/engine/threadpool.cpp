// Worker threads taking jobs by index from one atomic counter; the caller waits with a
// timeout so it can pump its messages and raise a stop.
#include "engine/threadpool.h"

#include <sched.h>

#include <chrono>

ThreadPool::ThreadPool(int threads) { start(threads); }

ThreadPool::~ThreadPool() { stopWorkers(); }

int ThreadPool::hardwareThreads() {
    // The CPUs this process may run on (taskset, a container's or a batch job's share).
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

void ThreadPool::resize(int threads) {
    stopWorkers();
    start(threads);
}

void ThreadPool::start(int threads) {
    if (threads <= 0) threads = hardwareThreads();
    quit_.store(false, std::memory_order_relaxed);
    workers_.reserve(threads);
    const unsigned now = generation_.load(std::memory_order_relaxed);
    for (int i = 0; i < threads; i++) workers_.emplace_back([this, i, now] {
        unsigned seen = now;
        for (;;) {
            generation_.wait(seen, std::memory_order_acquire);
            seen = generation_.load(std::memory_order_acquire);
            if (quit_.load(std::memory_order_acquire)) return;
            runJobs(i);
        }
    });
}

void ThreadPool::stopWorkers() {
    quit_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

// One worker's part of a run: jobs until none is left or the run is halted. A worker that
// comes in after the run was closed takes nothing (the caller then waits for it to leave).
void ThreadPool::runJobs(int slot) {
    inside_.fetch_add(1, std::memory_order_seq_cst);
    if (!closed_.load(std::memory_order_seq_cst)) {
        const auto& job = *job_;
        const unsigned count = count_;
        for (;;) {
            const unsigned i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) break;   // past the last job, or halted (kHalt is above every index)
            job(static_cast<int>(i), slot);
        }
    }
    if (inside_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lk(m_);
        done_.notify_one();
    }
}

int ThreadPool::run(int count, const std::function<void(int)>& job,
                    const std::function<bool()>& pump, int pumpMs) {
    return run(count, std::function<void(int, int)>([&job](int i, int) { job(i); }), pump, pumpMs);
}

int ThreadPool::run(int count, const std::function<void(int, int)>& job,
                    const std::function<bool()>& pump, int pumpMs) {
    if (count <= 0) return 0;
    if (busy_ || workers_.empty()) {
        // Called again from inside pump() (the workers are busy with the outer run), or a pool
        // without workers: the jobs run on the calling thread.
        int i = 0;
        for (; i < count; i++) {
            job(i, size());
            if (pump && pump()) {
                i++;
                break;
            }
        }
        return i;
    }
    busy_ = true;
    // One pump before the workers wake, so what came before the run (a key, a close) stops it
    // even when the workers would finish before this thread runs again; then one at least
    // every pumpMs.
    if (pump && pump()) {
        busy_ = false;
        return 0;
    }
    job_ = &job;
    count_ = static_cast<unsigned>(count);
    next_.store(0, std::memory_order_relaxed);
    closed_.store(false, std::memory_order_seq_cst);   // after the job, which workers read next
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();

    unsigned stoppedAt = 0;   // next_ when the run was halted, with kHalt
    std::unique_lock<std::mutex> lk(m_);
    auto finished = [this] {
        return next_.load(std::memory_order_relaxed) >= count_ && inside_.load(std::memory_order_acquire) == 0;
    };
    while (!finished()) {
        if (!pump) {
            done_.wait(lk, finished);
            break;
        }
        if (done_.wait_for(lk, std::chrono::milliseconds(pumpMs), finished)) break;
        lk.unlock();
        const bool stop = pump();
        if (stop && !stoppedAt) stoppedAt = next_.fetch_or(kHalt, std::memory_order_relaxed) | kHalt;
        lk.lock();
    }
    // Every job has ended; a worker waking now finds the run closed and only passes through.
    closed_.store(true, std::memory_order_seq_cst);
    done_.wait(lk, [this] { return inside_.load(std::memory_order_seq_cst) == 0; });
    lk.unlock();
    // Jobs started: every index handed out before the halt (or all of them), never more
    // than count.
    const unsigned handed = stoppedAt ? stoppedAt & ~kHalt : next_.load(std::memory_order_relaxed);
    job_ = nullptr;
    busy_ = false;
    return static_cast<int>(handed < count_ ? handed : count_);
}

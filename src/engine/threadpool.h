// Worker threads for a plot: independent jobs (columns, stripes, rectangles) run on the
// workers while the calling thread waits, pumping its messages every few milliseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThreadPool {
public:
    // threads <= 0: one per hardware thread.
    explicit ThreadPool(int threads = 0);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return static_cast<int>(workers_.size()); }
    // Stops the workers and starts `threads` new ones (<= 0: one per hardware thread).
    void resize(int threads);

    // Runs job(0) .. job(count - 1), each exactly once unless stopped, and returns when all
    // started jobs have ended. Jobs start in index order. Meanwhile the calling thread calls
    // pump() once before any job starts and then at least every pumpMs milliseconds; when
    // pump returns true no further job starts. Returns the number of jobs started: jobs 0 .. result - 1 ran (a job that
    // should end early on a stop must watch the stop request itself). Jobs must not throw.
    // A call made from inside pump() runs its jobs on the calling thread.
    int run(int count, const std::function<void(int)>& job,
            const std::function<bool()>& pump = nullptr, int pumpMs = 5);
    // The same with the slot of the thread that runs each job: 0 .. size() - 1 for the
    // workers, size() for the calling thread (a run made from inside pump()).
    int run(int count, const std::function<void(int job, int slot)>& job,
            const std::function<bool()>& pump = nullptr, int pumpMs = 5);

    // The CPUs this process may run on (its affinity; at least 1).
    static int hardwareThreads();

private:
    void start(int threads);
    void stopWorkers();
    void runJobs(int slot);

    // A run wakes every worker at once through one word (a futex) and the workers take job
    // indices from one atomic counter, so they start within one wake-up of each other. A
    // worker that wakes after the run's jobs are all taken finds none; the run does not wait
    // for workers that have not woken yet.
    static constexpr unsigned kHalt = 1u << 31;   // in next_: no further job starts
    std::vector<std::thread> workers_;
    std::atomic<unsigned> generation_{0};   // bumped by each run and by the workers' leave
    std::atomic<unsigned> next_{0};         // next job index, with kHalt once stopped
    std::atomic<int> inside_{0};            // workers inside a run
    std::atomic<bool> closed_{true};        // the run takes no more workers
    const std::function<void(int, int)>* job_ = nullptr;
    unsigned count_ = 0;
    bool busy_ = false;   // a run is in progress (read by the calling thread only)
    std::atomic<bool> quit_{false};   // workers leave (read by a worker that wakes late, too)
    std::mutex m_;
    std::condition_variable done_;   // a worker left the run
};

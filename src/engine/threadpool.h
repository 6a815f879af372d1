// Worker threads for a plot: independent jobs (columns, stripes, rectangles) run on the
// workers while the calling thread waits, pumping its messages every few milliseconds.
#pragma once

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
    // pump() at least every pumpMs milliseconds; when pump returns true no further job
    // starts. Returns the number of jobs started: jobs 0 .. result - 1 ran (a job that
    // should end early on a stop must watch the stop request itself). Jobs must not throw.
    // A call made from inside pump() runs its jobs on the calling thread.
    int run(int count, const std::function<void(int)>& job,
            const std::function<bool()>& pump = nullptr, int pumpMs = 5);
    // The same with the slot of the thread that runs each job: 0 .. size() - 1 for the
    // workers, size() for the calling thread (a run made from inside pump()).
    int run(int count, const std::function<void(int job, int slot)>& job,
            const std::function<bool()>& pump = nullptr, int pumpMs = 5);

    // Threads of this machine (at least 1).
    static int hardwareThreads();

private:
    void work(int slot);
    void start(int threads);
    void stopWorkers();

    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* job_ = nullptr;
    int count_ = 0;
    int next_ = 0;          // next job to start
    int running_ = 0;       // jobs started and not yet ended
    bool halt_ = false;     // no further job starts in this run
    bool quit_ = false;     // workers leave
};

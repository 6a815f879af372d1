// Worker threads taking jobs by index under one lock; the caller waits with a timeout so it
// can pump its messages and raise a stop.
#include "engine/threadpool.h"

#include <atomic>
#include <chrono>
#include <memory>

ThreadPool::ThreadPool(int threads) { start(threads); }

ThreadPool::~ThreadPool() { stopWorkers(); }

int ThreadPool::hardwareThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 1;
}

void ThreadPool::resize(int threads) {
    stopWorkers();
    start(threads);
}

void ThreadPool::start(int threads) {
    if (threads <= 0) threads = hardwareThreads();
    quit_ = false;
    workers_.reserve(threads);
    for (int i = 0; i < threads; i++) workers_.emplace_back([this, i] { work(i); });
}

void ThreadPool::stopWorkers() {
    {
        std::lock_guard<std::mutex> lk(m_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

void ThreadPool::work(int slot) {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        wake_.wait(lk, [this] { return quit_ || (job_ && !halt_ && next_ < count_); });
        if (quit_) return;
        int i = next_++;
        running_++;
        const std::function<void(int, int)>* job = job_;
        lk.unlock();
        (*job)(i, slot);
        lk.lock();
        running_--;
        if (running_ == 0 && (halt_ || next_ >= count_)) done_.notify_all();
    }
}

int ThreadPool::run(int count, const std::function<void(int)>& job,
                    const std::function<bool()>& pump, int pumpMs) {
    return run(count, std::function<void(int, int)>([&job](int i, int) { job(i); }), pump, pumpMs);
}

int ThreadPool::run(int count, const std::function<void(int, int)>& job,
                    const std::function<bool()>& pump, int pumpMs) {
    if (count <= 0) return 0;
    std::unique_lock<std::mutex> lk(m_);
    if (job_) {
        // Called again from inside pump(): the workers are busy with the outer run, so this
        // one runs on the calling thread.
        lk.unlock();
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
    job_ = &job;
    count_ = count;
    next_ = 0;
    running_ = 0;
    halt_ = false;
    wake_.notify_all();
    auto finished = [this] { return running_ == 0 && (halt_ || next_ >= count_); };
    while (!finished()) {
        if (!pump) {
            done_.wait(lk, finished);
            break;
        }
        if (done_.wait_for(lk, std::chrono::milliseconds(pumpMs), finished)) break;
        lk.unlock();
        bool stop = pump();
        lk.lock();
        if (stop) halt_ = true;
    }
    int started = next_;
    job_ = nullptr;
    count_ = next_ = 0;
    return started;
}

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Runs handed-over jobs in hand-over order on at most `max_threads` threads,
// created only when a job finds no idle worker, so never more threads than
// jobs. Shutting down (or destruction) runs every job already handed over, the
// waiting ones included, and joins every worker.
//
// Written on the standard library rather than on QThreadPool: Qt's mutexes
// wait on futexes that ThreadSanitizer cannot see, so every job handed to an
// idle QThreadPool worker shows up as a data race, and the only suppression
// that silences it would hide real races in all job code as well.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t max_threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Jobs must not throw. Not to be called once shut_down() has begun.
    void submit(std::function<void()> job);
    void shut_down();

private:
    void work();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable job_waiting_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    std::size_t idle_workers_ = 0;
    bool shutting_down_ = false;
};

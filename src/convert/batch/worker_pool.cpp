/*
 * Runs jobs from one shared queue, first in first out, on threads that are started as needed and
 * then kept until shut_down(). The mutex is released while a job runs.
 */
#include "convert/batch/worker_pool.h"

#include <algorithm>

WorkerPool::WorkerPool(std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(1, max_threads)) {}

WorkerPool::~WorkerPool() {
    shut_down();
}

void WorkerPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // A notified worker counts as idle until it wakes: with one idle, a second quick submit sees 2
    // > 1 and starts another thread.
    if (jobs_.size() > idle_workers_ && workers_.size() < max_threads_) {
        workers_.emplace_back([this] { work(); });
    } else {
        job_waiting_.notify_one();
    }
}

void WorkerPool::shut_down() {
    {
        std::lock_guard lock(mutex_);
        shutting_down_ = true;
    }
    job_waiting_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_workers_;
        job_waiting_.wait(lock, [this] { return !jobs_.empty() || shutting_down_; });
        --idle_workers_;
        // Even when shutting down, workers leave only once the queue is empty.
        if (jobs_.empty()) {
            return;
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

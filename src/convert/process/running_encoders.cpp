#include "convert/process/running_encoders.h"

#include <signal.h>

#include <algorithm>

void RunningEncoders::stop_all() {
    signal_all(SIGTERM);
}

void RunningEncoders::kill_all() {
    signal_all(SIGKILL);
}

void RunningEncoders::signal_all(int signal_number) {
    {
        std::lock_guard lock(mutex_);
        stopped_.store(true);
        for (pid_t pid : pids_) {
            ::kill(pid, signal_number);
        }
        // A stopped process keeps a SIGTERM pending until it runs again: it
        // must run to act on it, and to end its result as a stop does. (SIGKILL
        // ends it stopped or not.)
        if (paused_) {
            for (pid_t pid : pids_) {
                ::kill(pid, SIGCONT);
            }
            paused_ = false;
        }
    }
    resumed_.notify_all();
}

void RunningEncoders::pause_all() {
    std::lock_guard lock(mutex_);
    if (stopped_.load() || paused_) {
        return;
    }
    paused_ = true;
    for (pid_t pid : pids_) {
        ::kill(pid, SIGSTOP);
    }
}

void RunningEncoders::resume_all() {
    {
        std::lock_guard lock(mutex_);
        if (!paused_) {
            return;
        }
        paused_ = false;
        for (pid_t pid : pids_) {
            ::kill(pid, SIGCONT);
        }
    }
    resumed_.notify_all();
}

bool RunningEncoders::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

std::size_t RunningEncoders::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<EncoderProcess> RunningEncoders::start(const std::vector<std::string>& argv) {
    std::unique_lock lock(mutex_);
    // A file not yet started stays so while the batch is paused.
    ++held_;
    resumed_.wait(lock, [this] { return !paused_ || stopped_.load(); });
    --held_;
    if (stopped_.load()) {
        return std::nullopt;
    }
    EncoderProcess encoder = EncoderProcess::start(argv);
    pids_.push_back(encoder.pid());
    encoder.on_reap([this](pid_t pid) { forget(pid); });
    return encoder;
}

void RunningEncoders::forget(pid_t pid) {
    std::lock_guard lock(mutex_);
    std::erase(pids_, pid);
}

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
    std::lock_guard lock(mutex_);
    stopped_.store(true);
    for (pid_t pid : pids_) {
        ::kill(pid, signal_number);
    }
}

std::optional<EncoderProcess> RunningEncoders::start(const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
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

#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/process/encoder_process.h"

// The encoder processes that jobs have started and not yet reaped, so that the
// program can stop them all when it is told to quit.
class RunningEncoders {
public:
    // From now on no job starts an encoder; each running encoder is sent SIGTERM.
    // Safe to call from any thread, but not from a signal handler.
    void stop_all();
    // As stop_all(), but with SIGKILL: for encoders that did not end when asked
    // to (ffmpeg blocked writing a pipe never sees its SIGTERM).
    void kill_all();
    bool stopped() const { return stopped_.load(); }

    // Starts an encoder (see EncoderProcess::start) unless stop_all() has been
    // called, in which case nothing is started. The check and the start are one
    // step as far as stop_all() is concerned, so no encoder slips through.
    std::optional<EncoderProcess> start(const std::vector<std::string>& argv);

private:
    void signal_all(int signal_number);

    // Called just before a child is reaped, so that stop_all() never signals a
    // pid that the system may already have given to another process.
    void forget(pid_t pid);

    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    std::vector<pid_t> pids_;
};

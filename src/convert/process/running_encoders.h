#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/process/encoder_process.h"

// The encoder processes that jobs have started and not yet reaped, so that the
// program can stop them all when it is told to quit, or hold them all while
// the user has paused the batch.
class RunningEncoders {
public:
    // From now on no job starts an encoder; each running encoder is sent SIGTERM.
    // Safe to call from any thread, but not from a signal handler.
    void stop_all();
    // As stop_all(), but with SIGKILL: for encoders that did not end when asked
    // to (ffmpeg blocked writing a pipe never sees its SIGTERM).
    void kill_all();
    bool stopped() const { return stopped_.load(); }

    // Holds the batch where it is: each running encoder is sent SIGSTOP, and
    // start() waits instead of starting one until resume_all() or a stop.
    // Each encoder is signalled on its own rather than through the process
    // group they share: the group also holds the guard that kills it when
    // this process dies, and the batch's readers, which must go on answering.
    // A stop while paused works as it does while running (see stop_all()).
    void pause_all();
    // Lets the held encoders go on where they were (SIGCONT), and held
    // starts proceed.
    void resume_all();
    bool paused() const;
    // Starts waiting for resume_all() right now.
    std::size_t held() const;

    // Starts an encoder (see EncoderProcess::start) unless stop_all() has been
    // called, in which case nothing is started. The check and the start are one
    // step as far as stop_all() and pause_all() are concerned, so no encoder
    // slips through. While paused, waits for resume_all() or a stop first.
    std::optional<EncoderProcess> start(const std::vector<std::string>& argv);

private:
    void signal_all(int signal_number);

    // Called just before a child is reaped, so that stop_all() never signals a
    // pid that the system may already have given to another process.
    void forget(pid_t pid);

    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    std::atomic<bool> stopped_{false};
    bool paused_ = false;
    std::size_t held_ = 0;
    std::vector<pid_t> pids_;
};

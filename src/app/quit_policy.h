#pragma once

#include <chrono>
#include <functional>

#include "app/batch_stop.h"

// What the program does on a quit signal (SIGINT, SIGTERM, SIGHUP): the event
// loop is asked to end with status 128 + the first signal's number, and the
// running batch is stopped, escalating as BatchStop does. Should the batch not
// end even after its encoders were killed, the process ends at once with that
// same status, without waiting for its threads. GUI thread only.
class QuitPolicy {
public:
    using Exit = std::function<void(int status)>;

    // `exit_loop` ends the event loop with a status; `exit_now` ends the process.
    QuitPolicy(std::function<void()> stop_batch, std::function<void()> kill_batch,
               Exit exit_loop = default_exit_loop, Exit exit_now = default_exit_now,
               std::chrono::milliseconds grace_period = BatchStop::kGracePeriod);

    void on_quit_signal(int signal_number);

    // 0 until the first quit signal.
    int exit_status() const { return exit_status_; }

    static void default_exit_loop(int status);
    static void default_exit_now(int status);

private:
    int exit_status_ = 0;
    Exit exit_loop_;
    Exit exit_now_;
    BatchStop batch_stop_;
};

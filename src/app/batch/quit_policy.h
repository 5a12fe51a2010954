#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

#include "app/batch/batch_stop.h"

// What the program does on a quit signal (SIGINT, SIGTERM, SIGHUP): the event
// loop is asked to end with status 128 + the first signal's number, and each
// signal is a request to stop the running batch, which escalates as BatchStop
// does. Should the batch not end even after its encoders were killed, the
// process ends with that same status, without waiting for its threads: two
// grace periods after the first signal, or one after a later one. GUI thread
// only.
class QuitPolicy {
public:
    using Exit = std::function<void(int status)>;

    // `stop_batch` makes one request to stop the running batch (see
    // BatchStop); `exit_loop` ends the event loop with a status; `exit_now`
    // ends the process.
    explicit QuitPolicy(std::function<void()> stop_batch, Exit exit_loop = default_exit_loop,
                        Exit exit_now = default_exit_now,
                        std::chrono::milliseconds grace_period = BatchStop::kGracePeriod);

    void on_quit_signal(int signal_number);

    // 0 until the first quit signal.
    int exit_status() const { return exit_status_; }

    static void default_exit_loop(int status);
    static void default_exit_now(int status);

private:
    int exit_status_ = 0;
    std::function<void()> stop_batch_;
    Exit exit_loop_;
    Exit exit_now_;
    const std::chrono::milliseconds grace_period_;
    QTimer give_up_timer_;
};

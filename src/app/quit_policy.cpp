#include "app/quit_policy.h"

#include <QCoreApplication>
#include <cstdlib>

QuitPolicy::QuitPolicy(std::function<void()> stop_batch, std::function<void()> kill_batch,
                       Exit exit_loop, Exit exit_now, std::chrono::milliseconds grace_period)
    : exit_loop_(std::move(exit_loop))
    , exit_now_(std::move(exit_now))
    , batch_stop_(
          std::move(stop_batch), std::move(kill_batch),
          // The encoders were killed a grace period ago, yet the batch
          // goes on: a job blocked writing a console that nobody reads,
          // or an encoder stuck in the kernel. Waiting could last for
          // ever. What ending now can leave behind is at most one
          // encoder's hidden staged file per such job, which the next
          // batch removes; never a result under its own name.
          [this] { exit_now_(exit_status_); }, grace_period) {}

void QuitPolicy::on_quit_signal(int signal_number) {
    // A further signal only hurries the stop; the status names the first.
    if (exit_status_ == 0) {
        exit_status_ = 128 + signal_number;
        exit_loop_(exit_status_);
    }
    batch_stop_.on_quit_signal();
}

void QuitPolicy::default_exit_loop(int status) {
    QCoreApplication::exit(status);
}

void QuitPolicy::default_exit_now(int status) {
    std::_Exit(status);
}

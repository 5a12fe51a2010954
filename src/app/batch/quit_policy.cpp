#include "app/batch/quit_policy.h"

#include <QCoreApplication>
#include <cstdlib>

QuitPolicy::QuitPolicy(std::function<void()> stop_batch, Exit exit_loop, Exit exit_now,
                       std::chrono::milliseconds grace_period)
    : stop_batch_(std::move(stop_batch))
    , exit_loop_(std::move(exit_loop))
    , exit_now_(std::move(exit_now))
    , grace_period_(grace_period) {
    give_up_timer_.setSingleShot(true);
    // The encoders were killed a grace period ago, yet the batch goes on: a
    // job blocked writing a console that nobody reads, or an encoder stuck in
    // the kernel. Waiting could last for ever. What ending now can leave
    // behind is at most one encoder's hidden staged file per such job, which
    // the next batch removes; never a result under its own name.
    QObject::connect(&give_up_timer_, &QTimer::timeout, &give_up_timer_,
                     [this] { exit_now_(exit_status_); });
}

void QuitPolicy::on_quit_signal(int signal_number) {
    // A further signal only hurries the stop; the status names the first.
    const bool first = exit_status_ == 0;
    if (first) {
        exit_status_ = 128 + signal_number;
        exit_loop_(exit_status_);
    }
    stop_batch_();
    // The encoders are killed one grace period after the first request at the
    // latest, and at once on a further one (the window's stop may have been
    // the first).
    const std::chrono::milliseconds until_give_up = first ? 2 * grace_period_ : grace_period_;
    if (!give_up_timer_.isActive() || give_up_timer_.remainingTimeAsDuration() > until_give_up) {
        give_up_timer_.start(until_give_up);
    }
}

void QuitPolicy::default_exit_loop(int status) {
    QCoreApplication::exit(status);
}

void QuitPolicy::default_exit_now(int status) {
    std::_Exit(status);
}

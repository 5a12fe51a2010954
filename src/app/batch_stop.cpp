#include "app/batch_stop.h"

BatchStop::BatchStop(std::function<void()> stop, std::function<void()> kill,
                     std::function<void()> give_up, std::chrono::milliseconds grace_period)
    : stop_(std::move(stop)), kill_(std::move(kill)) {
    for (QTimer* timer : {&kill_timer_, &give_up_timer_}) {
        timer->setSingleShot(true);
        timer->setInterval(grace_period);
    }
    QObject::connect(&kill_timer_, &QTimer::timeout, &kill_timer_, [this] { kill_encoders(); });
    QObject::connect(&give_up_timer_, &QTimer::timeout, &give_up_timer_, std::move(give_up));
}

void BatchStop::on_quit_signal() {
    if (stopping_) {
        kill_encoders();
        return;
    }
    stopping_ = true;
    stop_();
    kill_timer_.start();
}

void BatchStop::kill_encoders() {
    if (killed_) {
        return;
    }
    killed_ = true;
    kill_timer_.stop();
    // ffmpeg ends on SIGTERM only once it gets to handle it: one blocked writing
    // a pipe nobody reads, or waiting on a stalled network mount, never does.
    kill_();
    give_up_timer_.start();
}

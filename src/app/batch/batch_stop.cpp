#include "app/batch/batch_stop.h"

BatchStop::BatchStop(std::function<void()> stop, std::function<void()> kill,
                     std::chrono::milliseconds grace_period)
    : stop_(std::move(stop)), kill_(std::move(kill)) {
    kill_timer_.setSingleShot(true);
    kill_timer_.setInterval(grace_period);
    QObject::connect(&kill_timer_, &QTimer::timeout, &kill_timer_, [this] { kill_encoders(); });
}

void BatchStop::request() {
    if (requested_) {
        kill_encoders();
        return;
    }
    requested_ = true;
    stop_();
    kill_timer_.start();
}

void BatchStop::hurry() {
    if (!requested_) {
        requested_ = true;
        stop_();
    }
    kill_encoders();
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
}

#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

// How a running batch is stopped, from the window or by a quit signal alike.
// The first request asks the encoders to stop (SIGTERM) and no new one starts;
// any still running after the grace period, or at once on a further request,
// is killed (SIGKILL). One per batch. GUI thread only.
class BatchStop {
public:
    static constexpr std::chrono::milliseconds kGracePeriod = std::chrono::seconds(5);

    // `stop` asks the running encoders to end and starts no new one; `kill`
    // makes them end.
    BatchStop(std::function<void()> stop, std::function<void()> kill,
              std::chrono::milliseconds grace_period = kGracePeriod);

    void request();
    // Kills the encoders now, whether or not they were asked to stop.
    void hurry();
    bool requested() const { return requested_; }

private:
    void kill_encoders();

    std::function<void()> stop_;
    std::function<void()> kill_;
    QTimer kill_timer_;
    bool requested_ = false;
    bool killed_ = false;
};

#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

// How a quit signal stops a running batch. The encoders are asked to stop
// (SIGTERM) and no new one starts; any still running after the grace period,
// or at once on a further quit signal, is killed (SIGKILL). Should the batch
// still not have ended one grace period after that, `give_up` is called.
// GUI thread only.
class BatchStop {
public:
    static constexpr std::chrono::milliseconds kGracePeriod = std::chrono::seconds(5);

    // `stop` asks the running encoders to end and starts no new one; `kill`
    // makes them end.
    BatchStop(std::function<void()> stop, std::function<void()> kill, std::function<void()> give_up,
              std::chrono::milliseconds grace_period = kGracePeriod);

    void on_quit_signal();

private:
    void kill_encoders();

    std::function<void()> stop_;
    std::function<void()> kill_;
    QTimer kill_timer_;
    QTimer give_up_timer_;
    bool stopping_ = false;
    bool killed_ = false;
};

#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

class RunningEncoders;

// How a quit signal stops a running batch. The encoders are asked to stop
// (SIGTERM) and no new one starts; any still running after the grace period,
// or at once on a further quit signal, is killed (SIGKILL). Should the batch
// still not have ended one grace period after that, `give_up` is called.
// GUI thread only.
class BatchStop {
public:
    static constexpr std::chrono::milliseconds kGracePeriod = std::chrono::seconds(5);

    BatchStop(RunningEncoders& encoders, std::function<void()> give_up,
              std::chrono::milliseconds grace_period = kGracePeriod);

    void on_quit_signal();

private:
    void kill_encoders();

    RunningEncoders& encoders_;
    QTimer kill_timer_;
    QTimer give_up_timer_;
    bool stopping_ = false;
    bool killed_ = false;
};

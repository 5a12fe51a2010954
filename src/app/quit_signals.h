#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Delivers SIGINT, SIGTERM and SIGHUP to the GUI thread's event loop. A signal
// handler may not call into Qt, so it only writes the signal's number to a pipe
// whose read end the event loop watches.
class QuitSignals {
public:
    // Needs a running QCoreApplication; one instance at a time.
    explicit QuitSignals(std::function<void(int signal_number)> on_signal);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void deliver_pending();

    std::function<void(int)> on_signal_;
    int read_end_ = -1;
    int write_end_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

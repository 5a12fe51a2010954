#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "convert/process/descriptors.h"

class QSocketNotifier;

// Delivers the quit signals (SIGINT, SIGTERM, SIGHUP) to the GUI thread's event
// loop. A signal handler may not call into Qt, so it only writes the signal's
// number to a pipe whose read end the event loop watches. A quit signal that is
// ignored when this is set up stays ignored: under nohup, or in a background
// job of a script, the shell meant it so.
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
    Pipe pipe_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<int> handled_;
};

#pragma once

#include <atomic>

// The set of encoder processes that jobs have started and not yet waited for,
// so that the program can stop them all when it is told to quit.
class RunningEncoders {
public:
    // From now on no job starts an encoder; each running encoder is sent SIGTERM.
    // Safe to call from any thread, but not from a signal handler.
    void stop_all();
    bool stopped() const { return stopped_.load(); }

private:
    std::atomic<bool> stopped_{false};
};

#pragma once

#include <cstddef>
#include <memory>

// Keeps the machine from idle sleep while a batch runs: from construction until
// release() or destruction, whichever comes first. Taken once per batch, not per
// file, so that the machine cannot doze off in the gap between two files.
//
// Never blocks the GUI thread on the power manager: on Linux the request to
// logind is asynchronous, and a hold released before logind answered drops the
// answer's descriptor as it arrives. When the machine cannot be kept awake the
// batch runs anyway; one line on standard error says so.
//
// GUI thread only (it uses the event loop to receive logind's answer).
class SleepInhibitor {
public:
    // file_count names the batch in the reason the power manager shows.
    explicit SleepInhibitor(std::size_t file_count);
    ~SleepInhibitor();
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Lets the machine sleep again; further calls do nothing.
    void release();

    struct Hold;

private:
    std::shared_ptr<Hold> hold_;
};

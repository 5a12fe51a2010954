#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// What the batch thread tells the window: either "the first k files of the
// selection have finished" or "the batch is over".
class ProgressEvent {
public:
    static ProgressEvent finished_count(std::size_t count) { return ProgressEvent(count); }
    static ProgressEvent end_of_batch() { return ProgressEvent(kEndOfBatch); }

    bool is_end_of_batch() const { return count_ == kEndOfBatch; }
    // Only meaningful when !is_end_of_batch(); counts start at 1.
    std::size_t count() const { return count_; }

    friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;

private:
    // Counts start at 1, so 0 can never be mistaken for one.
    static constexpr std::size_t kEndOfBatch = 0;

    explicit ProgressEvent(std::size_t count) : count_(count) {}

    std::size_t count_;
};

// Unbounded FIFO between the batch thread (producer) and the GUI thread's poll
// (consumer). take() never blocks: the poll runs on the event loop and must
// return at once when nothing is waiting.
class ProgressQueue {
public:
    void put(ProgressEvent event);
    std::optional<ProgressEvent> take();

private:
    std::mutex mutex_;
    std::deque<ProgressEvent> events_;
};

#include "convert/batch/progress_queue.h"

void ProgressQueue::put(ProgressEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

std::optional<ProgressEvent> ProgressQueue::take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) {
        return std::nullopt;
    }
    ProgressEvent next = events_.front();
    events_.pop_front();
    return next;
}

#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "convert/batch/conversion_batch.h"

// Stands in for the engine: the batch thread waits in it until released, and
// the test posts the batch's events, media time and outcomes itself, as that
// thread and its jobs would.
class ScriptedBatch {
public:
    ConversionBatch::Runner runner() {
        return [this](BatchSources&, std::size_t, const ConversionJob&, ProgressQueue& progress,
                      BatchOutcomes& outcomes) {
            std::unique_lock lock(mutex_);
            queue_ = &progress;
            outcomes_ = &outcomes;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        };
    }
    // Once the batch thread runs: where it would post.
    ProgressQueue& queue() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_ != nullptr; });
        return *queue_;
    }
    BatchOutcomes& outcomes() {
        queue();
        return *outcomes_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    ProgressQueue* queue_ = nullptr;
    BatchOutcomes* outcomes_ = nullptr;
    bool released_ = false;
};

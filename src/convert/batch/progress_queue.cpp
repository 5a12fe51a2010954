/*
 * Keeps two independent things under one mutex: a FIFO of batch events, and a record of media time
 * and outcome for each source. Setters overwrite the record, and those that alter a source's
 * visible state also queue its index through changed(). The reader drains these indices with
 * take_source_changes(), or sums the records with media_progress(). Records must first exist
 * through start_media() or add_media(), as setters ignore an index beyond them.
 */
#include "convert/batch/progress_queue.h"

#include <algorithm>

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

void ProgressQueue::start_media(std::size_t sources) {
    std::lock_guard lock(mutex_);
    times_.assign(sources, SourceTime{});
    changed_.assign(sources, false);
    // Indices left from an earlier batch could lie beyond the new records, and
    // take_source_changes() reads them unchecked.
    changes_.clear();
}

void ProgressQueue::add_media(std::size_t sources) {
    std::lock_guard lock(mutex_);
    times_.resize(times_.size() + sources);
    changed_.resize(times_.size(), false);
}

void ProgressQueue::remove_media(std::size_t source) {
    std::lock_guard lock(mutex_);
    if (source < times_.size()) {
        // The record stays in place, so that later sources keep their indices.
        times_[source].removed = true;
    }
}

// The caller holds the mutex and has checked the index. The flag keeps a source in changes_ at
// most once between two takes, so a hundred encoder reports cost one entry.
void ProgressQueue::changed(std::size_t source) {
    if (!changed_[source] && !times_[source].removed) {
        changed_[source] = true;
        changes_.push_back(source);
    }
}

void ProgressQueue::set_duration(std::size_t source, double seconds) {
    std::lock_guard lock(mutex_);
    if (source < times_.size()) {
        // A negative duration becomes 0, and the source still counts as timed.
        times_[source].duration = std::max(0.0, seconds);
        times_[source].timed = true;
    }
}

void ProgressQueue::start_encoding(std::size_t source) {
    std::lock_guard lock(mutex_);
    if (source < times_.size()) {
        times_[source].encoding = true;
        changed(source);
    }
}

void ProgressQueue::set_encoded(std::size_t source, double seconds) {
    std::lock_guard lock(mutex_);
    // A report of 0 or less is dropped, which keeps the last positive time.
    if (source < times_.size() && seconds > 0) {
        times_[source].encoded = seconds;
        changed(source);
    }
}

void ProgressQueue::finish_media(std::size_t source) {
    std::lock_guard lock(mutex_);
    if (source < times_.size()) {
        times_[source].finished = true;
        changed(source);
    }
}

void ProgressQueue::set_outcome(std::size_t source, JobResult result, std::string reason) {
    std::lock_guard lock(mutex_);
    if (source < times_.size()) {
        times_[source].result = result;
        times_[source].reason = std::move(reason);
        changed(source);
    }
}

std::vector<SourceChange> ProgressQueue::take_source_changes() {
    std::lock_guard lock(mutex_);
    std::vector<SourceChange> taken;
    taken.reserve(changes_.size());
    for (const std::size_t source : changes_) {
        // Cleared for a removed source too; from here on, a further change queues the source
        // again.
        changed_[source] = false;
        const SourceTime& time = times_[source];
        if (time.removed) {
            continue;
        }
        SourceState state;
        // Tested first, because encoding stays set after the end. An outcome stored before
        // finish_media() is therefore not shown until the source has finished.
        if (time.finished) {
            state.phase = SourceState::Phase::ended;
            state.result = time.result.value_or(JobResult::not_started);
            state.reason = time.reason;
        } else if (time.encoding) {
            state.phase = SourceState::Phase::encoding;
            state.duration = time.duration;
            state.encoded = time.encoded;
        }
        taken.push_back({source, std::move(state)});
    }
    changes_.clear();
    return taken;
}

MediaProgress ProgressQueue::media_progress() const {
    std::lock_guard lock(mutex_);
    MediaProgress progress;
    for (std::size_t source = 0; source < times_.size(); ++source) {
        const SourceTime& time = times_[source];
        if (time.removed) {
            continue;
        }
        ++progress.sources;
        progress.finished_sources += time.finished ? 1 : 0;
        // A source that ended untold of how counts as done.
        if (time.finished && (!time.result || (*time.result != JobResult::stopped &&
                                               *time.result != JobResult::not_started))) {
            ++progress.ended_sources;
        }
        if (!time.finished) {
            if (time.encoding) {
                progress.encoding.push_back({source, time.duration, time.encoded});
            } else {
                progress.waiting.push_back(time.duration);
            }
        }
        // A source that ended without a known duration (skipped, say) is as
        // timed as it will ever be: it adds nothing to either sum.
        if (!time.timed && !time.finished) {
            continue;
        }
        ++progress.timed_sources;
        // With one source of 100 s finished, one of 60 s encoding and reported at 61.5, and one of
        // 40 s waiting, the total is 200 and the encoded sum 100 + 60 + 0 = 160.
        progress.total_seconds += time.duration;
        // An encoder may report a little past the container's duration.
        progress.encoded_seconds +=
            time.finished ? time.duration : std::min(time.encoded, time.duration);
    }
    return progress;
}

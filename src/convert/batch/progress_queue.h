#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/job/job_outcome.h"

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

// A source whose encoder runs.
struct EncodingSource {
    // Its place in the selection, from 0.
    std::size_t source = 0;
    // 0 where not known.
    double duration = 0;
    // The time its encoder last reported; 0 until it has reported one.
    double encoded = 0;
};

// How far a batch is by media time: the seconds of its sources' durations
// known so far, and how many of them are encoded. A finished source counts as
// wholly encoded, however it ended.
struct MediaProgress {
    double encoded_seconds = 0;
    double total_seconds = 0;
    // Sources whose duration is known (0 where nothing tells it) or that have
    // finished, of all sources in the batch.
    std::size_t timed_sources = 0;
    std::size_t sources = 0;
    // Sources that have finished, however they ended.
    std::size_t finished_sources = 0;
    // Of those, the ones whose work is really done: converted, skipped,
    // failed or not processable; not stopped, nor never started.
    std::size_t ended_sources = 0;
    // What is still to do: the sources being encoded, and the durations of
    // those not started, in selection order, the order the pool starts them
    // in (0 where not known).
    std::vector<EncodingSource> encoding;
    std::vector<double> waiting;
};

// Where one source is, for the window's list of files.
struct SourceState {
    enum class Phase { waiting, encoding, ended };
    Phase phase = Phase::waiting;
    // While encoding: 0 where not known.
    double duration = 0;
    double encoded = 0;
    // Once ended.
    JobResult result = JobResult::not_started;
    // For failed and error, in the window's language.
    std::string reason;
};

struct SourceChange {
    std::size_t source;
    SourceState state;
};

// Unbounded FIFO between the batch thread (producer) and the GUI thread's poll
// (consumer). take() never blocks: the poll runs on the event loop and must
// return at once when nothing is waiting.
class ProgressQueue {
public:
    void put(ProgressEvent event);
    std::optional<ProgressEvent> take();

    // Media time, beside the events: not a queue but the latest figures, which
    // jobs update on any thread and the poll reads whenever it likes. Sources
    // are counted by their place in the selection, from 0. A duration of 0
    // says that the source's duration is known not to be known.
    void start_media(std::size_t sources);
    // Sources added at the end while the batch runs, and one taken out
    // before it began: from then on it is not part of the batch's figures,
    // nor of the changes.
    void add_media(std::size_t sources);
    void remove_media(std::size_t source);
    void set_duration(std::size_t source, double seconds);
    // When the source's encoder has started, and each time it reports.
    void start_encoding(std::size_t source);
    void set_encoded(std::size_t source, double seconds);
    void finish_media(std::size_t source);
    // How the source's job ended, just before its finish_media().
    void set_outcome(std::size_t source, JobResult result, std::string reason);
    MediaProgress media_progress() const;
    // The sources whose state has changed since the last call, each once, in
    // the order they first changed: a reader keeps its own copy up to date
    // at the cost of what changed, not of the batch's size.
    std::vector<SourceChange> take_source_changes();

private:
    struct SourceTime {
        double duration = 0;
        double encoded = 0;
        bool timed = false;
        bool encoding = false;
        bool finished = false;
        bool removed = false;
        std::optional<JobResult> result;
        std::string reason;
    };
    void changed(std::size_t source);

    mutable std::mutex mutex_;
    std::deque<ProgressEvent> events_;
    std::vector<SourceTime> times_;
    std::vector<bool> changed_;
    std::vector<std::size_t> changes_;
};

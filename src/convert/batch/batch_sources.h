#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The files of one batch while it runs, each at its place: the window adds
// files at the end and takes out files whose turn has not come; the runner
// hands each place to the pool in order, and each job begins only if its file
// is still there. A place never changes, whatever is taken out before it, so
// that the progress figures and the outcomes keep to one numbering.
//
// Once closed (the batch is being stopped, or the runner has found nothing
// left to hand over) nothing more is added or taken out: the batch's files
// are then what they will be.
class BatchSources {
public:
    explicit BatchSources(std::vector<std::string> paths = {});
    BatchSources(const BatchSources&) = delete;
    BatchSources& operator=(const BatchSources&) = delete;

    // Any thread: adds `paths` at the end; the first new place, or nothing
    // once closed (then nothing is added).
    std::optional<std::size_t> add(const std::vector<std::string>& paths);
    // Any thread: takes the file at `place` out, unless its job has begun or
    // the list is closed; whether it did.
    bool remove_waiting(std::size_t place);
    // Whether remove_waiting() would take it out now.
    bool waiting(std::size_t place) const;
    // Any thread: no more files are added or taken out.
    void close();

    // The runner: nothing added since `known` places were handed over, the
    // list closes; whether it did.
    bool close_at(std::size_t known);
    // The runner: blocks until the file at `place` is over (its job ended, or
    // taken out) or more than `known` places exist.
    void wait_past(std::size_t place, std::size_t known);
    // A job: its file begins, unless it was taken out (then it never runs).
    bool begin(std::size_t place);
    // A job: its file is over, whether it ran or not.
    void end(std::size_t place);
    // Blocks until the file at `place` is over.
    void wait_over(std::size_t place);

    std::size_t size() const;
    std::string path(std::size_t place) const;
    bool over(std::size_t place) const;
    bool removed(std::size_t place) const;
    // The places of `path` still in the batch.
    std::vector<std::size_t> places_of(const std::string& path) const;

private:
    enum class Stage { waiting, begun, ended, removed };
    // With mutex_ held.
    bool is_over(std::size_t place) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    std::vector<Stage> stages_;
    bool closed_ = false;
};

#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// Which encoders of a batch may start, given their estimated peak memory.
//
// Jobs start strictly in order: the first waiting job starts once the running
// encoders' estimates plus its own stay within the budget, or when nothing
// runs at all, so that a file larger than the whole budget still converts on
// its own. A later, smaller job never passes it. That keeps every wait finite:
// the first job waits only for running encoders to end, and every job becomes
// the first after finitely many starts. Letting small jobs pass would use the
// budget more fully, but a large file could then be passed for as long as
// small ones keep arriving; and since the batch reports files in their order,
// a file started early behind a held one would not show up sooner anyway.
//
// Returns how many of `waiting` (estimates, front first) may start now, from
// the front. `max_running` (the pool's size) bounds the running encoders
// whatever the budget; without a budget only it limits.
std::size_t admissible(std::optional<std::uint64_t> budget, std::span<const std::uint64_t> running,
                       std::span<const std::uint64_t> waiting, std::size_t max_running);

// The policy above shared by the batch's workers: each one holds the gate
// for the life of its encoder.
class AdmissionGate {
public:
    AdmissionGate(std::optional<std::uint64_t> budget, std::size_t max_running);

    // Blocks until the policy lets this encoder start; callers are served in
    // the order of their calls.
    void acquire(std::uint64_t estimate);
    // Once the encoder has ended; `estimate` is the one given to acquire().
    void release(std::uint64_t estimate);

    // Callers blocked in acquire() right now.
    std::size_t waiting() const;

private:
    const std::optional<std::uint64_t> budget_;
    const std::size_t max_running_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Callers take tickets in the order of their calls; the one holding
    // served_ is the first in line.
    std::uint64_t next_ticket_ = 0;
    std::uint64_t served_ = 0;
    std::vector<std::uint64_t> running_;
};

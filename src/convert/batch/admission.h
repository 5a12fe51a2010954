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
//
// A batch's jobs reach the gate in whatever order their probes end, but the
// window counts files in the order they were chosen: were the gate to serve
// them as they come, a short file chosen last could take the memory the
// first one needs, and the count would stand still while later files finish.
// So a source's encoder, given its place in the selection, starts only once
// every source before it has started its encoder or passed the gate by (it
// was skipped, refused, stopped: pass()). A job waits that way only on jobs
// that are under way already, since the pool starts them in selection order.
class AdmissionGate {
public:
    // `sources`: how many places the selection has; 0 for a gate whose
    // callers give none.
    AdmissionGate(std::optional<std::uint64_t> budget, std::size_t max_running,
                  std::size_t sources = 0);

    // Blocks until the policy lets this encoder start; callers are served in
    // the order of their calls.
    void acquire(std::uint64_t estimate);
    // Blocks until the policy lets the encoder of the source at `place`
    // start, after those of all the places before it; a place passed before
    // it asks waits for none.
    void acquire(std::uint64_t estimate, std::size_t place);
    // The job at `place` will not, or no longer, ask: those after it need not
    // wait for it. Any thread, any number of times.
    void pass(std::size_t place);
    // Places added at the end of the selection, to start after every one
    // before them.
    void add_places(std::size_t count);
    // Once the encoder has ended; `estimate` is the one given to acquire().
    void release(std::uint64_t estimate);

    // Callers blocked in acquire() right now.
    std::size_t waiting() const;

private:
    // With mutex_ held.
    bool fits(std::uint64_t estimate) const;
    void admit(std::uint64_t estimate);
    void mark_through(std::size_t place);

    const std::optional<std::uint64_t> budget_;
    const std::size_t max_running_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Callers without a place take tickets in the order of their calls; the
    // one holding served_ is the first in line.
    std::uint64_t next_ticket_ = 0;
    std::uint64_t served_ = 0;
    // Places whose job has started its encoder or passed; first_open_ is the
    // first place that has done neither, the only one that may start next.
    std::vector<bool> through_;
    std::size_t first_open_ = 0;
    std::size_t waiting_ = 0;
    std::vector<std::uint64_t> running_;
};

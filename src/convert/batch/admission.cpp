/*
 * Decides when an encoder may start under a memory budget and a cap on running encoders, and
 * blocks callers until then. admissible() is the policy; AdmissionGate applies it to one caller at
 * a time against the estimates in running_. A caller waits in acquire() for its turn and for
 * memory, then must hand the same estimate to release().
 */
#include "convert/batch/admission.h"

#include <algorithm>

std::size_t admissible(std::optional<std::uint64_t> budget, std::span<const std::uint64_t> running,
                       std::span<const std::uint64_t> waiting, std::size_t max_running) {
    std::size_t count = running.size();
    std::uint64_t used = 0;
    for (const std::uint64_t estimate : running) {
        used += estimate;
    }
    std::size_t admitted = 0;
    // With budget 10, 4 running and 5, 3, 1 waiting: 5 fits the 6 left, 3 exceeds the remaining 1
    // and ends the loop, so one job is admitted.
    for (const std::uint64_t estimate : waiting) {
        // Testing count as well lets a lone job run even if max_running is 0.
        if (count >= max_running && count > 0) {
            break;
        }
        // Written so that no sum can overflow, whatever the estimates.
        const bool fits = !budget || (used <= *budget && estimate <= *budget - used);
        if (count > 0 && !fits) {
            break;
        }
        used += estimate;
        ++count;
        ++admitted;
    }
    return admitted;
}

AdmissionGate::AdmissionGate(std::optional<std::uint64_t> budget, std::size_t max_running,
                             std::size_t sources)
    : budget_(budget), max_running_(max_running), through_(sources, false) {}

bool AdmissionGate::fits(std::uint64_t estimate) const {
    const std::uint64_t head[] = {estimate};
    return admissible(budget_, running_, head, max_running_) == 1;
}

void AdmissionGate::admit(std::uint64_t estimate) {
    running_.push_back(estimate);
    // The next in line may fit beside this one.
    changed_.notify_all();
}

void AdmissionGate::acquire(std::uint64_t estimate) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    ++waiting_;
    changed_.wait(lock, [&] { return ticket == served_ && fits(estimate); });
    --waiting_;
    ++served_;
    admit(estimate);
}

void AdmissionGate::acquire(std::uint64_t estimate, std::size_t place) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [&] {
        // A place beyond the known ones has no turn to wait for, only memory.
        const bool in_turn = place >= through_.size() || through_[place] || place == first_open_;
        return in_turn && fits(estimate);
    });
    --waiting_;
    mark_through(place);
    admit(estimate);
}

void AdmissionGate::pass(std::size_t place) {
    {
        const std::lock_guard lock(mutex_);
        mark_through(place);
    }
    changed_.notify_all();
}

// Wakes nobody: new places cannot make a blocked caller ready.
void AdmissionGate::add_places(std::size_t count) {
    const std::lock_guard lock(mutex_);
    through_.resize(through_.size() + count, false);
}

void AdmissionGate::mark_through(std::size_t place) {
    if (place >= through_.size()) {
        return;
    }
    through_[place] = true;
    // Skips places that went through out of turn: with 1 and 2 already through, marking 0 moves
    // first_open_ to 3.
    while (first_open_ < through_.size() && through_[first_open_]) {
        ++first_open_;
    }
}

void AdmissionGate::release(std::uint64_t estimate) {
    {
        const std::lock_guard lock(mutex_);
        // Equal estimates are interchangeable, so erasing the first match keeps the sum right.
        const auto found = std::find(running_.begin(), running_.end(), estimate);
        if (found != running_.end()) {
            running_.erase(found);
        }
    }
    changed_.notify_all();
}

std::size_t AdmissionGate::waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
}

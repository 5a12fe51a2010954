/*
 * Keeps the files of a running batch and the stage each has reached, all under one mutex. A file
 * goes from waiting to begun to ended, or from waiting to removed, and the last two count as over.
 * paths_ and stages_ grow together and never shrink, so an index stays valid for the whole batch.
 * Waiters sleep on changed_, which is notified when files are added or one becomes over.
 */
#include "convert/batch/batch_sources.h"

#include <utility>

// stages_ is sized from paths_, which is declared earlier and so already filled; the parameter has
// been moved from by then.
BatchSources::BatchSources(std::vector<std::string> paths)
    : paths_(std::move(paths)), stages_(paths_.size(), Stage::waiting) {}

std::optional<std::size_t> BatchSources::add(const std::vector<std::string>& paths) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return std::nullopt;
    }
    const std::size_t first = paths_.size();
    paths_.insert(paths_.end(), paths.begin(), paths.end());
    stages_.resize(paths_.size(), Stage::waiting);
    changed_.notify_all();
    return first;
}

bool BatchSources::remove_waiting(std::size_t place) {
    const std::lock_guard lock(mutex_);
    if (closed_ || place >= stages_.size() || stages_[place] != Stage::waiting) {
        return false;
    }
    stages_[place] = Stage::removed;
    changed_.notify_all();
    return true;
}

bool BatchSources::waiting(std::size_t place) const {
    const std::lock_guard lock(mutex_);
    return !closed_ && place < stages_.size() && stages_[place] == Stage::waiting;
}

// No notification: neither wait condition looks at closed_.
void BatchSources::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
}

// Comparing and closing under one lock leaves no gap in which add() could slip in a file that is
// never handed over.
bool BatchSources::close_at(std::size_t known) {
    const std::lock_guard lock(mutex_);
    if (paths_.size() > known) {
        return false;
    }
    closed_ = true;
    return true;
}

// Does not check the range: callers must ensure place is below stages_.size().
bool BatchSources::is_over(std::size_t place) const {
    return stages_[place] == Stage::ended || stages_[place] == Stage::removed;
}

void BatchSources::wait_past(std::size_t place, std::size_t known) {
    std::unique_lock lock(mutex_);
    // A place equal to known is not handed over yet, so only an addition ends that wait: with
    // place 3 and known 3, a fourth file.
    changed_.wait(lock, [&] { return paths_.size() > known || (place < known && is_over(place)); });
}

bool BatchSources::begin(std::size_t place) {
    const std::lock_guard lock(mutex_);
    // closed_ is not consulted, so files still waiting can begin after closing.
    if (place >= stages_.size() || stages_[place] != Stage::waiting) {
        return false;
    }
    stages_[place] = Stage::begun;
    return true;
}

void BatchSources::end(std::size_t place) {
    const std::lock_guard lock(mutex_);
    // A removed file stays removed, which keeps it out of places_of().
    if (place < stages_.size() && stages_[place] != Stage::removed) {
        stages_[place] = Stage::ended;
    }
    changed_.notify_all();
}

void BatchSources::wait_over(std::size_t place) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return place >= stages_.size() || is_over(place); });
}

std::size_t BatchSources::size() const {
    const std::lock_guard lock(mutex_);
    return paths_.size();
}

std::string BatchSources::path(std::size_t place) const {
    const std::lock_guard lock(mutex_);
    return place < paths_.size() ? paths_[place] : std::string();
}

bool BatchSources::over(std::size_t place) const {
    const std::lock_guard lock(mutex_);
    return place < stages_.size() && is_over(place);
}

bool BatchSources::removed(std::size_t place) const {
    const std::lock_guard lock(mutex_);
    return place < stages_.size() && stages_[place] == Stage::removed;
}

std::vector<std::size_t> BatchSources::places_of(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::size_t> places;
    for (std::size_t place = 0; place < paths_.size(); ++place) {
        if (paths_[place] == path && stages_[place] != Stage::removed) {
            places.push_back(place);
        }
    }
    return places;
}

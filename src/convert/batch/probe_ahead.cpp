/*
 * Runs one background thread that alternates two passes over the sources, probing and then
 * surveying, and sleeps until sources are added or it is told to finish. Jobs collect results
 * through take(), and a per-source state under one mutex decides who owns each probe: a thread
 * claims a source by changing its state, then works with the lock released. Reaching done or
 * surveyed wakes the jobs that wait.
 */
#include "convert/batch/probe_ahead.h"

#include <utility>

ProbeAhead::ProbeAhead(std::vector<std::string> sources, Probe probe, Wanted wanted, Probed probed,
                       Survey survey)
    : sources_(std::move(sources))
    , probe_(std::move(probe))
    , wanted_(std::move(wanted))
    , probed_(std::move(probed))
    , survey_(std::move(survey))
    , states_(sources_.size(), State::waiting)
    , probes_(sources_.size()) {}

ProbeAhead::~ProbeAhead() {
    finish();
}

void ProbeAhead::start() {
    std::lock_guard lock(mutex_);
    // After finish() this does nothing, so no thread is started that nobody joins.
    if (!thread_.joinable() && !finishing_) {
        thread_ = std::thread([this] {
            std::size_t probed = 0;
            std::size_t surveyed = 0;
            for (;;) {
                probed = look_ahead(probed);
                surveyed = survey_ahead(surveyed);
                std::unique_lock lock(mutex_);
                // Both positions outlive the wait, so sources added later are handled without
                // going over the earlier ones again.
                more_.wait(lock, [&] { return finishing_ || sources_.size() > probed; });
                if (finishing_) {
                    return;
                }
            }
        });
    }
}

void ProbeAhead::add(const std::vector<std::string>& sources) {
    {
        std::lock_guard lock(mutex_);
        sources_.insert(sources_.end(), sources.begin(), sources.end());
        states_.resize(sources_.size(), State::waiting);
        probes_.resize(sources_.size());
    }
    more_.notify_all();
}

std::string ProbeAhead::source_path(std::size_t source) {
    std::lock_guard lock(mutex_);
    return sources_[source];
}

void ProbeAhead::finish() {
    {
        // Set under the lock, or the thread could check the flag, miss the notification and then
        // sleep for good.
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    more_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::size_t ProbeAhead::look_ahead(std::size_t from) {
    for (std::size_t source = from;; ++source) {
        {
            std::lock_guard lock(mutex_);
            if (finishing_ || source >= sources_.size()) {
                return source;
            }
            if (states_[source] != State::waiting) {
                continue;
            }
        }
        // Asked outside the lock: it looks at the file system.
        if (!wanted_(source)) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            // A job may have taken the source while wanted_ ran; going on would probe it twice.
            if (states_[source] != State::waiting) {
                continue;
            }
            states_[source] = State::probing;
        }
        // The path is a copy made under the lock, because add() may reallocate sources_ during the
        // probe.
        std::optional<SourceProbe> probe = probe_(source_path(source));
        probed_(source, probe);
        {
            std::lock_guard lock(mutex_);
            probes_[source] = std::move(probe);
            states_[source] = State::done;
        }
        done_.notify_all();
    }
}

std::size_t ProbeAhead::survey_ahead(std::size_t from) {
    for (std::size_t source = from;; ++source) {
        SourceProbe* probe = nullptr;
        std::string path;
        {
            std::lock_guard lock(mutex_);
            if (!survey_ || finishing_ || source >= sources_.size()) {
                return source;
            }
            // Passes over sources that were not wanted, are already taken or whose probe gave
            // nothing.
            if (states_[source] != State::done || !probes_[source]) {
                continue;
            }
            states_[source] = State::surveying;
            probe = &*probes_[source];
            path = sources_[source];
        }
        // Its job waits for this step rather than take the probe from under it.
        survey_(path, *probe);
        {
            std::lock_guard lock(mutex_);
            states_[source] = State::surveyed;
        }
        done_.notify_all();
    }
}

std::optional<SourceProbe> ProbeAhead::take(std::size_t source) {
    std::unique_lock lock(mutex_);
    if (source >= states_.size()) {
        return std::nullopt;
    }
    if (states_[source] == State::waiting) {
        // Claimed before unlocking, so that look_ahead() passes it by. Sources that wanted_ turned
        // down are still waiting and come this way too.
        states_[source] = State::taken;
        const std::string path = sources_[source];
        lock.unlock();
        std::optional<SourceProbe> probe = probe_(path);
        probed_(source, probe);
        return probe;
    }
    done_.wait(lock, [&] {
        return states_[source] != State::probing && states_[source] != State::surveying;
    });
    states_[source] = State::taken;
    // Leaves an empty entry, so a second take of the same source returns nothing.
    return std::exchange(probes_[source], std::nullopt);
}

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
    if (!thread_.joinable() && !finishing_) {
        thread_ = std::thread([this] {
            look_ahead();
            survey_ahead();
        });
    }
}

void ProbeAhead::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ProbeAhead::look_ahead() {
    for (std::size_t source = 0; source < sources_.size(); ++source) {
        {
            std::lock_guard lock(mutex_);
            if (finishing_) {
                return;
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
            if (states_[source] != State::waiting) {
                continue;
            }
            states_[source] = State::probing;
        }
        std::optional<SourceProbe> probe = probe_(sources_[source]);
        probed_(source, probe);
        {
            std::lock_guard lock(mutex_);
            probes_[source] = std::move(probe);
            states_[source] = State::done;
        }
        done_.notify_all();
    }
}

void ProbeAhead::survey_ahead() {
    for (std::size_t source = 0; survey_ && source < sources_.size(); ++source) {
        SourceProbe* probe = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (finishing_) {
                return;
            }
            if (states_[source] != State::done || !probes_[source]) {
                continue;
            }
            states_[source] = State::surveying;
            probe = &*probes_[source];
        }
        // Its job waits for this step rather than take the probe from under it.
        survey_(sources_[source], *probe);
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
        states_[source] = State::taken;
        lock.unlock();
        std::optional<SourceProbe> probe = probe_(sources_[source]);
        probed_(source, probe);
        return probe;
    }
    done_.wait(lock, [&] {
        return states_[source] != State::probing && states_[source] != State::surveying;
    });
    states_[source] = State::taken;
    return std::exchange(probes_[source], std::nullopt);
}

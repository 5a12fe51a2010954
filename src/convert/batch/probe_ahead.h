#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/probe/source_probe_result.h"

// Probes a batch's sources one after another, ahead of their jobs, so that the
// window knows the whole batch's duration within seconds of the start; then
// surveys their tracks, again in order and ahead of their jobs, so that after
// the first few no job waits for its source to be read. Each source is still
// probed and surveyed once: a job takes the look-ahead's probe of its source,
// waiting for a step under way, or probes the source itself when the
// look-ahead has not got there yet (which then passes it by); a probe taken
// before its survey is surveyed by its job. One thread, one question to the
// reader at a time, so that it never holds up the encoders for long. Sources
// added while it runs are probed and surveyed in turn, after the others.
class ProbeAhead {
public:
    using Probe = std::function<std::optional<SourceProbe>(const std::string& input_path)>;
    // Whether the look-ahead should probe a source now; one whose result exists
    // already is skipped by its job and needs no probe.
    using Wanted = std::function<bool(std::size_t source)>;
    // Called once per probed source, by whichever thread probed it.
    using Probed = std::function<void(std::size_t source, const std::optional<SourceProbe>&)>;
    // The second step for a source probed ahead (its tracks' survey); none:
    // the look-ahead only probes.
    using Survey = std::function<void(const std::string& input_path, SourceProbe& probe)>;

    ProbeAhead(std::vector<std::string> sources, Probe probe, Wanted wanted, Probed probed,
               Survey survey = {});
    // Ends the look-ahead as finish() does.
    ~ProbeAhead();
    ProbeAhead(const ProbeAhead&) = delete;
    ProbeAhead& operator=(const ProbeAhead&) = delete;

    // Starts the look-ahead thread; at most once.
    void start();
    // Any thread: sources added at the end, in order.
    void add(const std::vector<std::string>& sources);
    // Any thread: the probe of source `source`.
    std::optional<SourceProbe> take(std::size_t source);
    // No further look-ahead probe starts; returns once the thread has ended.
    void finish();

private:
    enum class State { waiting, probing, done, surveying, surveyed, taken };

    // Each from `from` to the sources' end; where it got to.
    std::size_t look_ahead(std::size_t from);
    std::size_t survey_ahead(std::size_t from);
    std::string source_path(std::size_t source);

    std::vector<std::string> sources_;
    const Probe probe_;
    const Wanted wanted_;
    const Probed probed_;
    const Survey survey_;
    std::mutex mutex_;
    std::condition_variable done_;
    // Sources added, or the look-ahead finishing.
    std::condition_variable more_;
    std::vector<State> states_;
    // A deque: a survey works on its probe outside the lock while sources are
    // added, which must leave the probe where it is.
    std::deque<std::optional<SourceProbe>> probes_;
    bool finishing_ = false;
    std::thread thread_;
};

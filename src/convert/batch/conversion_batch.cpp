#include "convert/batch/conversion_batch.h"

#include <sys/stat.h>

#include <filesystem>

#include "convert/batch/plan_memory.h"
#include "convert/batch/pool_size.h"
#include "convert/io/console.h"
#include "convert/job/transcode_job.h"
#include "convert/probe/source_probe.h"
#include "convert/probe/track_survey.h"
#include "convert/publish/result_names.h"
#include "convert/text/notes.h"

ConversionBatch::ConversionBatch(std::vector<std::string> sources, std::size_t pool_size,
                                 ProgressQueue& progress, Runner runner,
                                 std::optional<std::uint64_t> memory_budget,
                                 const std::string& reader)
    : sources_(sources)
    , pool_size_(pool_size)
    , progress_(progress)
    , runner_(std::move(runner))
    // A source that does not answer holds up no later one at the gate:
    // its place is passed, and its job, should it answer at last, waits
    // for memory alone.
    , reader_(reader, kProbeCeiling,
              [this](const std::string& path) {
                  for (const std::size_t source : sources_.places_of(path)) {
                      gate_.pass(source);
                  }
              })
    , gate_(memory_budget, pool_size, sources_.size())
    , probes_(
          std::move(sources),
          [this](const std::string& input_path) {
              return probe_source(input_path, reader_, encoders_);
          },
          // A source whose result exists is skipped by its job, and one that
          // is not a regular file is refused by it, unprobed: neither adds
          // time to the batch.
          [this](std::size_t source) {
              std::string path;
              {
                  const std::lock_guard lock(claim_mutex_);
                  if (source < place_paths_.size()) {
                      path = place_paths_[source];
                  }
              }
              // Taken out, or added too late: no job will ask.
              if (path.empty() || sources_.removed(source)) {
                  return false;
              }
              struct stat status;
              const bool refused = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
              if (refused || ::stat(output_path_for(path).c_str(), &status) == 0) {
                  progress_.set_duration(source, 0);
                  return false;
              }
              return true;
          },
          [this](std::size_t source, const std::optional<SourceProbe>& probe) {
              progress_.set_duration(source, probe ? probe->duration : 0);
          },
          [this](const std::string& input_path, SourceProbe& probe) {
              survey_tracks(input_path, probe, reader_, encoders_);
          }) {
    {
        const std::lock_guard lock(claim_mutex_);
        for (std::size_t source = 0; source < sources_.size(); ++source) {
            take_place(source, sources_.path(source));
        }
    }
    // Here, on the thread that starts the batch and before the batch thread
    // exists, so that the window's first poll never reads the previous
    // batch's figures.
    progress_.start_media(sources_.size());
}

void ConversionBatch::take_place(std::size_t source, const std::string& path) {
    place_paths_.resize(source + 1);
    place_paths_[source] = path;
    unclaimed_[path].push_back(source);
    // A source that shares its result with an earlier one waits for that
    // one's whole run before it begins: later sources must not wait for it
    // in turn.
    if (!first_for_result_.emplace(output_collision_key(output_path_for(path)), source).second) {
        gate_.pass(source);
    }
}

std::optional<std::size_t> ConversionBatch::add(const std::vector<std::string>& paths) {
    const std::lock_guard adding(add_mutex_);
    const std::size_t first = sources_.size();
    // Everything a job of theirs asks of is ready before the runner can see
    // them: their figures, their turn at the gate, their look-ahead, their
    // claims.
    progress_.add_media(paths.size());
    gate_.add_places(paths.size());
    {
        const std::lock_guard lock(claim_mutex_);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            take_place(first + i, paths[i]);
        }
    }
    probes_.add(paths);
    if (sources_.add(paths)) {
        return first;
    }
    // Too late: the places made ready hold up nothing and count for nothing.
    const std::lock_guard lock(claim_mutex_);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        progress_.remove_media(first + i);
        gate_.pass(first + i);
        unclaimed_[paths[i]].pop_back();
        place_paths_[first + i].clear();
    }
    return std::nullopt;
}

bool ConversionBatch::remove_waiting(std::size_t place) {
    if (!sources_.remove_waiting(place)) {
        return false;
    }
    progress_.remove_media(place);
    // Later sources no longer wait for its turn.
    gate_.pass(place);
    const std::lock_guard lock(claim_mutex_);
    auto& places = unclaimed_[sources_.path(place)];
    std::erase(places, place);
    return true;
}

void ConversionBatch::run(const ConversionJob& convert) {
    runner_(sources_, pool_size_, convert, progress_, outcomes_);
    probes_.finish();
}

std::optional<std::size_t> ConversionBatch::claim(const std::string& input_path) {
    std::lock_guard lock(claim_mutex_);
    const auto found = unclaimed_.find(input_path);
    if (found == unclaimed_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const std::size_t source = found->second.front();
    found->second.pop_front();
    return source;
}

// Sources whose results share a name never run at the same time, so the one
// converted first is known here when the next finds its result's path taken.
void ConversionBatch::note_result_name_taken(JobOutcome& outcome) {
    const std::string key = output_collision_key(outcome.output_path);
    std::lock_guard lock(claim_mutex_);
    if (outcome.result == JobResult::converted) {
        converted_to_.emplace(key, outcome.input_path);
        return;
    }
    const auto found = converted_to_.find(key);
    if (outcome.result == JobResult::skipped && found != converted_to_.end() &&
        found->second != outcome.input_path) {
        outcome.notes.push_back(notes::result_name_taken(
            std::filesystem::path(outcome.output_path).filename().string(), found->second));
    }
}

JobOutcome ConversionBatch::convert(const std::string& input_path) {
    std::call_once(look_ahead_started_, [this] { probes_.start(); });
    const std::optional<std::size_t> source = claim(input_path);
    JobHooks hooks;
    hooks.admit = [this, source](const std::optional<SourceProbe>& probe, const EncoderPlan& plan) {
        const std::uint64_t estimate =
            plan_peak_memory(probe, plan, logical_processors().value_or(1));
        if (source) {
            gate_.acquire(estimate, *source);
        } else {
            gate_.acquire(estimate);
        }
        return std::shared_ptr<void>(nullptr, [this, estimate](void*) { gate_.release(estimate); });
    };
    // Whichever way the job ends, later sources no longer wait for it at the
    // gate; also when it throws.
    const std::shared_ptr<void> passed(nullptr, [this, source](void*) {
        if (source) {
            gate_.pass(*source);
        }
    });
    if (source) {
        hooks.probe = [this, source] { return probes_.take(*source); };
        hooks.started = [this, source] { progress_.start_encoding(*source); };
        hooks.encoded = [this, source](double seconds) { progress_.set_encoded(*source, seconds); };
    }
    JobOutcome outcome = run_transcode_job(
        input_path, [](std::string_view line) { Console::standard_output().write_line(line); },
        BatchShared{encoders_, reader_, zscale_, notice_}, hooks);
    note_result_name_taken(outcome);
    if (source) {
        progress_.set_outcome(*source, outcome.result, outcome.reason.chinese);
        progress_.finish_media(*source);
    }
    return outcome;
}

void ConversionBatch::stop() {
    // A stopped batch takes no more files, and keeps the ones it has.
    sources_.close();
    encoders_.stop_all();
}

void ConversionBatch::kill() {
    sources_.close();
    encoders_.kill_all();
}

void ConversionBatch::pause() {
    encoders_.pause_all();
}

void ConversionBatch::resume() {
    encoders_.resume_all();
}

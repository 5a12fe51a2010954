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
    : sources_(std::move(sources))
    , pool_size_(pool_size)
    , progress_(progress)
    , runner_(std::move(runner))
    // A source that does not answer holds up no later one at the gate:
    // its place is passed, and its job, should it answer at last, waits
    // for memory alone.
    , reader_(reader, kProbeCeiling,
              [this](const std::string& path) {
                  for (std::size_t source = 0; source < sources_.size(); ++source) {
                      if (sources_[source] == path) {
                          gate_.pass(source);
                      }
                  }
              })
    , gate_(memory_budget, pool_size, sources_.size())
    , probes_(
          sources_,
          [this](const std::string& input_path) {
              return probe_source(input_path, reader_, encoders_);
          },
          // A source whose result exists is skipped by its job, and one that
          // is not a regular file is refused by it, unprobed: neither adds
          // time to the batch.
          [this](std::size_t source) {
              struct stat status;
              const bool refused =
                  ::stat(sources_[source].c_str(), &status) == 0 && !S_ISREG(status.st_mode);
              if (refused || ::stat(output_path_for(sources_[source]).c_str(), &status) == 0) {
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
    std::unordered_map<std::string, std::size_t> results;
    for (std::size_t source = 0; source < sources_.size(); ++source) {
        unclaimed_[sources_[source]].push_back(source);
        // A source that shares its result with an earlier one waits for that
        // one's whole run before it begins: later sources must not wait for it
        // in turn.
        if (!results.emplace(output_collision_key(output_path_for(sources_[source])), source)
                 .second) {
            gate_.pass(source);
        }
    }
    // Here, on the thread that starts the batch and before the batch thread
    // exists, so that the window's first poll never reads the previous
    // batch's figures.
    progress_.start_media(sources_.size());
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
    encoders_.stop_all();
}

void ConversionBatch::kill() {
    encoders_.kill_all();
}

void ConversionBatch::pause() {
    encoders_.pause_all();
}

void ConversionBatch::resume() {
    encoders_.resume_all();
}

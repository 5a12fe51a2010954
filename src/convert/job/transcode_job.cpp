#include "convert/job/transcode_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "convert/job/captions_link.h"
#include "convert/job/encoder_run.h"
#include "convert/job/progress_time.h"
#include "convert/job/run_facts.h"
#include "convert/job/run_verdict.h"
#include "convert/plan/encoder_command.h"
#include "convert/plan/plan_encoding.h"
#include "convert/probe/source_probe.h"
#include "convert/probe/track_survey.h"
#include "convert/publish/result_names.h"
#include "convert/publish/staged_result.h"
#include "convert/text/notes.h"
#include "convert/text/readable_path.h"
#include "convert/text/reasons.h"

namespace {

enum class ResultPath { free, taken, dangling_link };

// A link is followed: what it leads to is what a user would open. A path that
// cannot be examined counts as free; creating the staged file beside it then
// tells what is wrong.
ResultPath examine(const std::string& output_path) {
    struct stat status;
    if (::stat(output_path.c_str(), &status) == 0) {
        return ResultPath::taken;
    }
    return ::lstat(output_path.c_str(), &status) == 0 ? ResultPath::dangling_link
                                                      : ResultPath::free;
}

bool is_disk_full(const std::error_code& error) {
    return error.category() == std::generic_category() &&
           (error.value() == ENOSPC || error.value() == EDQUOT);
}

Message describe(const std::exception& error) {
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&error)) {
        return reasons::system_error(system_error->code());
    }
    return reasons::unexpected(error.what());
}

void show_progress(std::string_view line, const std::string& input_path, const PrintLine& print) {
    if (auto time = progress_time(line)) {
        // The carriage return lets the next console output overwrite it.
        print("Processing " + readable_path(input_path) + ": " + *time + "\r");
    }
}

// Nothing is started once the encoders were stopped; a failed start is
// described in `error`, as the program's lookup on PATH saw it.
std::optional<EncoderProcess> start_encoder(const std::vector<std::string>& command,
                                            RunningEncoders& encoders, Message& error) {
    try {
        return encoders.start(command);
    } catch (const std::system_error& failure) {
        error = reasons::cannot_run(failure.code(), command.front());
        return std::nullopt;
    }
}

class Job {
public:
    Job(const std::string& input_path, const PrintLine& print)
        : print_(print)
        , outcome_{JobResult::not_started, input_path, output_path_for(input_path), {}, {}} {}

    JobOutcome skipped() {
        print_("Skipped existing: " + readable_path(outcome_.output_path) + "\n");
        if (outcome_.output_path == outcome_.input_path) {
            note(notes::already_webm());
        }
        return settle(JobResult::skipped, {});
    }
    JobOutcome completed() {
        print_("\n\u2705 Completed: " + readable_path(outcome_.output_path) + "\n");
        return settle(JobResult::converted, {});
    }
    // The reason follows on a line of its own, in the same write so that no
    // other job's line comes between them.
    JobOutcome failed(const Message& reason) {
        print_("\n\u274C Failed: " + readable_path(outcome_.input_path) + "\n    " +
               reason.english + "\n");
        return settle(JobResult::failed, reason);
    }
    JobOutcome error(const Message& reason) {
        print_("\n\u26A0\uFE0F Error processing " + readable_path(outcome_.input_path) + ": " +
               reason.english + "\n");
        return settle(JobResult::error, reason);
    }
    // Not a failure: the person asked for it, and nothing says the source is bad.
    JobOutcome stopped() {
        print_("\n\u23F9 Stopped: " + readable_path(outcome_.input_path) + "\n");
        return settle(JobResult::stopped, {});
    }
    JobOutcome not_started() { return outcome_; }
    void note(const Message& text) { outcome_.notes.push_back(text); }

    const std::string& input_path() const { return outcome_.input_path; }
    const std::string& output_path() const { return outcome_.output_path; }
    const PrintLine& print() const { return print_; }

private:
    JobOutcome settle(JobResult result, Message reason) {
        outcome_.result = result;
        outcome_.reason = std::move(reason);
        return outcome_;
    }

    const PrintLine& print_;
    JobOutcome outcome_;
};

// The note on a kept text track whose first cues gave its encoding, once all
// of its cues are counted.
void note_unreadable_cues(Job& job, const SourceProbe& probe, const EncoderPlan& plan,
                          const std::map<int, SubtitleText>& counted) {
    int track = 0;
    for (const ProbedStream& stream : probe.streams) {
        if (stream.type != "subtitle") {
            continue;
        }
        ++track;
        const auto found = counted.find(stream.index);
        const bool kept = std::find(plan.maps.begin(), plan.maps.end(),
                                    "0:" + std::to_string(stream.index)) != plan.maps.end();
        if (found != counted.end() && kept && found->second.unreadable > 0) {
            job.note(notes::subtitle_cues_unreadable(track, found->second.unreadable,
                                                     found->second.cues));
        }
    }
}

// Runs the encoder into the staged file and publishes it on success. Every
// path out of here has removed the staged file unless it was published, and
// that before the line that reports it.
JobOutcome encode(Job& job, StagedResult& staged, const SourceProbe* probe, const EncoderPlan& plan,
                  const JobHooks& hooks, BatchShared batch) {
    RunningEncoders& encoders = batch.encoders;
    const std::vector<std::string> command = encoder_command(job.input_path(), staged.path(), plan);
    Message start_error;
    std::optional<EncoderProcess> encoder = start_encoder(command, encoders, start_error);
    if (!start_error.empty()) {
        staged.discard();
        return job.error(start_error);
    }
    if (!encoder) {
        // Refused: the batch was stopped while this job probed its source or
        // waited for its encoder's turn.
        staged.discard();
        return job.stopped();
    }
    if (hooks.started) {
        hooks.started();
    }
    // Counted while the encoder reads the same file, never before it starts.
    std::future<std::map<int, SubtitleText>> cues;
    const bool sampled =
        probe != nullptr &&
        std::any_of(probe->streams.begin(), probe->streams.end(),
                    [](const ProbedStream& stream) { return stream.text && stream.text->sampled; });
    if (sampled) {
        cues = std::async(std::launch::async, [&job, probe, batch] {
            return count_sampled_cues(job.input_path(), *probe, batch.reader, batch.encoders);
        });
    }

    bool published = false;
    try {
        const EncoderRun run = run_to_end(
            *encoder,
            [&](std::string_view line) { show_progress(line, job.input_path(), job.print()); },
            hooks.encoded);
        const Verdict verdict = decide_verdict(gather_run_facts(run, encoders.stopped(),
                                                                {job.input_path(), staged.path()},
                                                                probe, plan, batch.reader, staged));
        if (verdict.result == JobResult::stopped) {
            staged.discard();
            return job.stopped();
        }
        if (cues.valid()) {
            note_unreadable_cues(job, *probe, plan, cues.get());
        }
        if (verdict.result == JobResult::failed) {
            staged.discard();
            return job.failed(verdict.reason);
        }
        for (const Message& note : verdict.notes) {
            job.note(note);
        }
        if (staged.publish() == StagedResult::Publication::result_path_taken) {
            return job.skipped();
        }
        published = true;
        return job.completed();
    } catch (const std::exception& error) {
        encoder->kill_and_reap();
        if (cues.valid()) {
            cues.wait();
        }
        if (!published) {
            staged.discard();
        }
        const auto* system_error = dynamic_cast<const std::system_error*>(&error);
        if (system_error != nullptr && is_disk_full(system_error->code())) {
            return job.failed(reasons::disk_full(system_error->code().message()));
        }
        return job.error(describe(error));
    }
}

}  // namespace

JobOutcome run_transcode_job(const std::string& input_path, const PrintLine& print,
                             BatchShared batch, const JobHooks& hooks) {
    Job job(input_path, print);
    if (batch.encoders.stopped()) {
        return job.not_started();
    }
    // Checked when the job begins, not when the batch does, so that a job that
    // waited in the pool sees results written meanwhile. Leftovers of dead runs
    // go first, also for a source that is then skipped.
    remove_abandoned_staged_results(job.output_path());
    switch (examine(job.output_path())) {
        case ResultPath::taken:
            return job.skipped();
        case ResultPath::dangling_link:
            // Writing through it would create a file wherever it points.
            return job.error(reasons::broken_link(job.output_path()));
        case ResultPath::free:
            break;
    }

    // Before any work: a name the file system cannot take would otherwise
    // fail only once the whole encode is done.
    if (const int error = result_name_error(job.output_path())) {
        return job.error(reasons::cannot_create(std::error_code(error, std::generic_category()),
                                                job.output_path()));
    }
    // Only a file's bytes are converted, and anything else is never opened: a
    // named pipe's open blocks until some writer comes, a device's may act.
    // What cannot be examined is left to ffmpeg, which says why.
    struct stat source;
    if (::stat(input_path.c_str(), &source) == 0 && !S_ISREG(source.st_mode)) {
        return job.error(reasons::not_a_regular_file(source.st_mode));
    }
    std::optional<StagedResult> staged;
    try {
        staged.emplace(StagedResult::create(job.output_path()));
    } catch (const std::system_error& error) {
        // The disk, not the file: it fails as a full disk met during the run
        // does, never as a file that could not be handled.
        if (is_disk_full(error.code())) {
            return job.failed(reasons::disk_full(error.code().message()));
        }
        return job.error(reasons::cannot_create(error.code(), job.output_path()));
    }
    // A stop of the batch's encoders ends a wait for the reader too, and the
    // start of the encoder, refused from then on, makes this job stopped. A
    // probe made ahead was surveyed ahead as well, where the look-ahead got
    // that far.
    std::optional<SourceProbe> probe =
        hooks.probe ? hooks.probe() : probe_source(input_path, batch.reader, batch.encoders);
    if (probe && probe->unanswered_after > 0) {
        return job.error(reasons::source_unanswered(probe->unanswered_after));
    }
    if (probe && probe->reader_crashed) {
        return job.error(reasons::reader_crashed());
    }
    // ffmpeg would decode the encrypted bytes as damaged ones, and fail with
    // words that blame the download.
    if (probe && probe->encrypted) {
        return job.failed(reasons::source_encrypted());
    }
    if (probe && !probe->surveyed) {
        survey_tracks(input_path, *probe, batch.reader, batch.encoders);
    }
    EncoderPlan plan = plan_encoding(probe, batch.zscale, batch.encoders);
    // Held until the encoder has ended: its second input reads through it.
    const std::optional<CaptionsLink> captions =
        plan.captions_stream ? CaptionsLink::make(input_path) : std::nullopt;
    if (plan.captions_stream) {
        if (captions) {
            plan.captions_path = captions->path();
        }
        // Never silently: a person who relies on them must know.
        plan.notes.push_back(captions ? notes::closed_captions_kept()
                                      : notes::closed_captions_lost());
    }
    batch.notice.note(plan.colour);
    for (const Message& note : plan.notes) {
        job.note(note);
    }
    // Held until the encoder has ended, whichever way this job ends.
    const std::shared_ptr<void> admitted = hooks.admit ? hooks.admit(probe, plan) : nullptr;
    return encode(job, *staged, probe ? &*probe : nullptr, plan, hooks, batch);
}

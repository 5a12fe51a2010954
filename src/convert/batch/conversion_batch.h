#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/batch/admission.h"
#include "convert/batch/batch_runner.h"
#include "convert/batch/batch_sources.h"
#include "convert/batch/memory_budget.h"
#include "convert/batch/probe_ahead.h"
#include "convert/batch/progress_queue.h"
#include "convert/job/colour_fallback_notice.h"
#include "convert/job/job_outcome.h"
#include "convert/probe/source_reader.h"
#include "convert/probe/zscale_check.h"
#include "convert/process/running_encoders.h"

// One batch: its sources, how many convert at once, where its progress goes,
// the encoders it has running, and what its jobs learn once for all of them
// (whether ffmpeg has zscale, and whether the user was told it has not). The
// window makes one per start action and keeps it until the next; the batch
// thread runs it.
class ConversionBatch {
public:
    // What run() does with the sources; the engine's batch runner, unless a
    // test scripts what a batch reports.
    using Runner = std::function<void(BatchSources& sources, std::size_t pool_size,
                                      const ConversionJob& convert, ProgressQueue& progress,
                                      BatchOutcomes& outcomes)>;

    // At most `pool_size` encoders run at once, fewer where their estimated
    // peak memory would exceed `memory_budget` (none: no limit but the pool).
    // Every question about a source or a result goes to the batch's
    // readers, the program `reader`, started as questions come.
    ConversionBatch(std::vector<std::string> sources, std::size_t pool_size,
                    ProgressQueue& progress, Runner runner = run_batch,
                    std::optional<std::uint64_t> memory_budget = batch_memory_budget(),
                    const std::string& reader = reader_program());
    ConversionBatch(const ConversionBatch&) = delete;
    ConversionBatch& operator=(const ConversionBatch&) = delete;

    // Batch thread: converts every source with `convert` on the pool, posts the
    // counts and then the end-of-batch marker; returns when the batch is over.
    void run(const ConversionJob& convert);
    // Worker threads: converts one source, reporting on standard output, and
    // its media time to the progress queue. The first call starts probing
    // the batch's sources ahead of their jobs.
    JobOutcome convert(const std::string& input_path);

    // Any thread, also while run() has not begun or has ended: no encoder
    // starts from now on, and the running ones are asked to stop (SIGTERM) or,
    // with kill(), made to (SIGKILL).
    void stop();
    void kill();
    // Any thread: the running encoders are held where they are and no file
    // starts its encoder until resume(); a stop while paused works as ever.
    // The batch's readers go on answering.
    void pause();
    void resume();

    // Any thread, while the batch runs: `paths` join the batch at its end,
    // and its jobs, look-ahead, gate and figures see them as if chosen at the
    // start. Their first place, or nothing once the batch is being stopped or
    // has handed over its last file (then nothing is added).
    std::optional<std::size_t> add(const std::vector<std::string>& paths);
    // Any thread: the source at `place` leaves the batch, unless its job has
    // begun (or the batch is being stopped, or over): it is not run, nor
    // counted in the figures or the outcomes. Whether it left.
    bool remove_waiting(std::size_t place);
    // Whether remove_waiting() would take it out now.
    bool removable(std::size_t place) const { return sources_.waiting(place); }

    const BatchSources& sources() const { return sources_; }
    // What became of each source not taken out, in place order. Only to be
    // read once the end-of-batch marker has been taken from the progress
    // queue.
    const BatchOutcomes& outcomes() const { return outcomes_; }
    // Jobs whose encoder waits for memory right now.
    std::size_t waiting_for_memory() const { return gate_.waiting(); }

private:
    // Names, on a skipped source whose result this batch made from another
    // source, that other source.
    void note_result_name_taken(JobOutcome& outcome);

    // The source's place in the selection, for the media time: each call
    // takes the next place of that path not yet taken. Nothing for a path
    // that is not a source of this batch.
    std::optional<std::size_t> claim(const std::string& input_path);

    // With claim_mutex_ held: makes `source` a place to claim, and orders it
    // behind an earlier source with the same result.
    void take_place(std::size_t source, const std::string& path);

    BatchSources sources_;
    const std::size_t pool_size_;
    ProgressQueue& progress_;
    const Runner runner_;
    RunningEncoders encoders_;
    SourceReader reader_;
    ZscaleCheck zscale_;
    ColourFallbackNotice notice_;
    BatchOutcomes outcomes_;
    std::mutex claim_mutex_;
    std::unordered_map<std::string, std::deque<std::size_t>> unclaimed_;
    // By collision key, the source whose result this batch published there.
    std::unordered_map<std::string, std::string> converted_to_;
    // Each place's path, from before the runner can see the place (the
    // look-ahead may reach it first); empty for a place added too late.
    std::vector<std::string> place_paths_;
    // By collision key, the first source with that result.
    std::unordered_map<std::string, std::size_t> first_for_result_;
    // One addition at a time: each takes the places after the last.
    std::mutex add_mutex_;
    std::once_flag look_ahead_started_;
    AdmissionGate gate_;
    // Last: its thread uses the members above until it is joined.
    ProbeAhead probes_;
};

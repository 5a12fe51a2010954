#include "convert/batch/batch_runner.h"

#include <deque>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "convert/batch/worker_pool.h"
#include "convert/io/console.h"
#include "convert/publish/result_names.h"
#include "convert/text/readable_path.h"
#include "convert/text/reasons.h"

namespace {

// Best effort: standard error is the last place left to tell anyone, so a
// failure to write it is not reported further.
void report_on_standard_error(const std::string& text) {
    try {
        Console::standard_error().write_line(text + "\n");
    } catch (const std::system_error&) {
    }
}

JobOutcome unexpected_error(const std::string& input_path, const std::string& what) {
    const std::string detail = what.empty() ? "" : ": " + what;
    report_on_standard_error("Unexpected error while converting " + readable_path(input_path) +
                             detail);
    return {
        JobResult::error, input_path, output_path_for(input_path), reasons::unexpected(what), {}};
}

// A job that throws must neither stop the batch nor lose its count.
JobOutcome run_guarded(const ConversionJob& job, const std::string& input_path) {
    try {
        return job(input_path);
    } catch (const std::exception& error) {
        return unexpected_error(input_path, error.what());
    } catch (...) {
        return unexpected_error(input_path, "");
    }
}

}  // namespace

void run_batch(BatchSources& sources, std::size_t worker_count, const ConversionJob& job,
               ProgressQueue& progress, BatchOutcomes& outcomes) {
    // Each slot is written by its own job only, and read once all have ended;
    // a deque, so that slots added later leave the earlier ones in place.
    std::deque<JobOutcome> collected;
    try {
        WorkerPool pool(worker_count);
        // Sources that map to one result (a.mp4 and a.mov) run one after the
        // other, so the later one finds the result and is skipped. The earlier
        // one was handed over first and so has already started when the later
        // one waits: waiting inside a worker cannot starve the pool.
        std::unordered_map<std::string, std::size_t> last_job_for_output;
        std::size_t handed = 0;
        std::size_t counted = 0;
        for (;;) {
            for (const std::size_t known = sources.size(); handed < known; ++handed) {
                const std::size_t place = handed;
                std::string input_path = sources.path(place);
                collected.push_back(
                    {JobResult::not_started, input_path, output_path_for(input_path), {}, {}});
                std::optional<std::size_t> predecessor;
                const std::string key = output_collision_key(output_path_for(input_path));
                if (auto found = last_job_for_output.find(key);
                    found != last_job_for_output.end()) {
                    predecessor = found->second;
                    found->second = place;
                } else {
                    last_job_for_output.emplace(key, place);
                }
                pool.submit([&job, &sources, &outcome = collected.back(), place, predecessor,
                             input_path = std::move(input_path)] {
                    if (predecessor) {
                        sources.wait_over(*predecessor);
                    }
                    // Taken out while it waited: it never runs.
                    if (sources.begin(place)) {
                        outcome = run_guarded(job, input_path);
                    }
                    sources.end(place);
                });
            }
            if (counted == handed) {
                if (sources.close_at(handed)) {
                    break;
                }
                continue;
            }
            sources.wait_past(counted, handed);
            while (counted < handed && sources.over(counted)) {
                progress.put(ProgressEvent::finished_count(++counted));
            }
        }
        pool.shut_down();
    } catch (const std::exception& error) {
        report_on_standard_error(std::string("Conversion batch stopped early: ") + error.what());
        sources.close();
    }
    BatchOutcomes kept;
    for (std::size_t place = 0; place < sources.size(); ++place) {
        if (sources.removed(place)) {
            continue;
        }
        if (place < collected.size()) {
            kept.push_back(std::move(collected[place]));
        } else {
            const std::string input_path = sources.path(place);
            kept.push_back(
                {JobResult::not_started, input_path, output_path_for(input_path), {}, {}});
        }
    }
    outcomes = std::move(kept);
    progress.put(ProgressEvent::end_of_batch());
}

#include "convert/batch/batch_runner.h"

#include <exception>
#include <future>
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

void run_batch(const std::vector<std::string>& input_paths, std::size_t worker_count,
               const ConversionJob& job, ProgressQueue& progress, BatchOutcomes& outcomes) {
    // Each slot is written by its own job only, and read once all have ended.
    BatchOutcomes collected;
    for (const std::string& input_path : input_paths) {
        collected.push_back(
            {JobResult::not_started, input_path, output_path_for(input_path), {}, {}});
    }
    try {
        // Each job signals its own end: waiting on the pool's own futures could
        // run a still-queued job on this thread, one more than the pool allows.
        std::vector<std::promise<void>> ended(input_paths.size());
        std::vector<std::shared_future<void>> end_of(input_paths.size());
        for (std::size_t i = 0; i < input_paths.size(); ++i) {
            end_of[i] = ended[i].get_future().share();
        }

        WorkerPool pool(worker_count);
        // Sources that map to one result (a.mp4 and a.mov) run one after the
        // other, so the later one finds the result and is skipped. The earlier
        // one was handed over first and so has already started when the later
        // one waits: waiting inside a worker cannot starve the pool.
        std::unordered_map<std::string, std::size_t> last_job_for_output;
        for (std::size_t i = 0; i < input_paths.size(); ++i) {
            std::optional<std::shared_future<void>> predecessor;
            const std::string key = output_collision_key(output_path_for(input_paths[i]));
            if (auto found = last_job_for_output.find(key); found != last_job_for_output.end()) {
                predecessor = end_of[found->second];
                found->second = i;
            } else {
                last_job_for_output.emplace(key, i);
            }
            pool.submit([&job, &input_path = input_paths[i], &ended = ended[i],
                         &outcome = collected[i], predecessor] {
                if (predecessor) {
                    predecessor->wait();
                }
                outcome = run_guarded(job, input_path);
                ended.set_value();
            });
        }

        for (std::size_t i = 0; i < input_paths.size(); ++i) {
            end_of[i].wait();
            progress.put(ProgressEvent::finished_count(i + 1));
        }
        pool.shut_down();
    } catch (const std::exception& error) {
        report_on_standard_error(std::string("Conversion batch stopped early: ") + error.what());
    }
    outcomes = std::move(collected);
    progress.put(ProgressEvent::end_of_batch());
}

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch/progress_queue.h"
#include "convert/job/job_outcome.h"

using ConversionJob = std::function<JobOutcome(const std::string& input_path)>;

// Runs `job` once per file on a pool of `worker_count` threads and posts the
// counts 1..n to `progress` strictly in selection order (count i once the first
// i files have finished), then the end-of-batch marker, which is posted whatever
// happens so that the window always comes back. Before the marker, `outcomes`
// is set to what became of each file, in selection order (files the batch
// never reached: not started), so that whoever takes the marker may read it.
// Returns when the batch is over.
void run_batch(const std::vector<std::string>& input_paths, std::size_t worker_count,
               const ConversionJob& job, ProgressQueue& progress, BatchOutcomes& outcomes);

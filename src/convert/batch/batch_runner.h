#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch/batch_sources.h"
#include "convert/batch/progress_queue.h"
#include "convert/job/job_outcome.h"

using ConversionJob = std::function<JobOutcome(const std::string& input_path)>;

// Runs `job` once per file on a pool of `worker_count` threads and posts the
// counts 1..n to `progress` strictly in place order (count i once the first
// i places are over), then the end-of-batch marker, which is posted whatever
// happens so that the window always comes back. Files added to `sources`
// while it runs are run too, after the others; a file taken out before its
// job begins is never run, and its place counts as over at once. The batch
// is over once every place is and nothing more was added: the list is then
// closed. Before the marker, `outcomes` is set to what became of each file
// not taken out, in place order (files the batch never reached: not
// started), so that whoever takes the marker may read it. Returns when the
// batch is over.
void run_batch(BatchSources& sources, std::size_t worker_count, const ConversionJob& job,
               ProgressQueue& progress, BatchOutcomes& outcomes);

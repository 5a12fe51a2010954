#pragma once

#include <string>
#include <vector>

#include "convert/text/message.h"

// What became of one source of a batch.
enum class JobResult {
    converted,    // the result was written and published whole
    skipped,      // something already stood at the result's path
    failed,       // ffmpeg ran and did not succeed (exit status or signal)
    error,        // ffmpeg could not be run, or the run could not be followed
    stopped,      // the batch was stopped while this source's probe or encoder ran
    not_started,  // the batch was stopped before this source's turn
};

struct JobOutcome {
    JobResult result = JobResult::not_started;
    std::string input_path;
    std::string output_path;
    // For failed and error: why, as specific as the console line (whose
    // English it is); empty otherwise.
    Message reason;
    // What a person should know about a result that is not what they might
    // expect (tracks left out, say), one sentence each; also for converted.
    std::vector<Message> notes;
};

// One per source, in selection order.
using BatchOutcomes = std::vector<JobOutcome>;

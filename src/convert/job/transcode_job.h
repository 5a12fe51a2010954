#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/job/colour_fallback_notice.h"
#include "convert/job/job_outcome.h"
#include "convert/plan/encoder_plan.h"
#include "convert/probe/source_probe_result.h"
#include "convert/probe/source_reader.h"
#include "convert/probe/zscale_check.h"
#include "convert/process/running_encoders.h"

// Writes one console line in one piece; throws std::system_error on failure.
using PrintLine = std::function<void(std::string_view line)>;

// What the jobs of one batch share besides the console: the encoders they
// start, so that one stop reaches them all; the reader they ask about their
// sources and results; the one question to ffmpeg whether it has zscale; and
// the one notice that says when it has not.
struct BatchShared {
    RunningEncoders& encoders;
    SourceReader& reader;
    ZscaleCheck& zscale;
    ColourFallbackNotice& notice;
};

// What a job asks of, and tells, whoever runs it; each may be left empty.
struct JobHooks {
    // The source's probe, made ahead of the job; without it the job probes
    // the source itself.
    std::function<std::optional<SourceProbe>()> probe;
    // Once the encoder has started; then each time it reports how much of
    // the result it has encoded, in seconds.
    std::function<void()> started;
    std::function<void(double seconds)> encoded;
    // Returns once the encoder that runs `plan` on the probed source may
    // start (memory is short, say); what it returns is let go once that
    // encoder has ended.
    std::function<std::shared_ptr<void>(const std::optional<SourceProbe>& probe,
                                        const EncoderPlan& plan)>
        admit;
};

// Converts one source into a WebM file beside it with ffmpeg, reporting on
// `print`, and returns what became of it. Just before the encoder starts, the
// source's probe is taken (see JobHooks) and its encoding planned
// (plan_encoding); a source that is skipped, or whose result cannot be
// written, is not probed.
// The encoder writes a hidden staged file (see StagedResult) that is published
// at the result's path only once the encoder has succeeded, so whatever stands
// at a result's path is a whole conversion. Failures of the encoder run are
// reported as console lines and do not leave the function; an exception that
// does leave it (typically: even the error line could not be printed) has
// already stopped and reaped the encoder and removed its staged file. Once
// batch.encoders.stop_all() has been called, a job that has not begun prints
// nothing and returns not started; one that has begun (probing, waiting for
// its encoder's turn, or encoding) starts no encoder, removes its staged file,
// prints its Stopped line and returns stopped, unless its encoder succeeded
// before the stop reached it.
JobOutcome run_transcode_job(const std::string& input_path, const PrintLine& print,
                             BatchShared batch, const JobHooks& hooks = {});

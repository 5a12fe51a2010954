#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "convert/job_outcome.h"
#include "convert/running_encoders.h"

// Writes one console line in one piece; throws std::system_error on failure.
using PrintLine = std::function<void(std::string_view line)>;

// Converts one source into a WebM file beside it with ffmpeg, reporting on
// `print`, and returns what became of it. The encoder writes a hidden staged
// file (see StagedResult) that is published at the result's path only once
// the encoder has succeeded, so whatever stands at a result's path is a whole
// conversion. Failures of the encoder run are reported as console lines and
// do not leave the function; an exception that does leave it (typically: even
// the error line could not be printed) has already stopped and reaped the
// encoder and removed its staged file. Once encoders.stop_all() has been
// called, a job that has not begun prints nothing and starts no encoder.
JobOutcome run_transcode_job(const std::string& input_path, const PrintLine& print,
                             RunningEncoders& encoders);

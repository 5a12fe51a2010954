#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "convert/running_encoders.h"

// Writes one console line in one piece; throws std::system_error on failure.
using PrintLine = std::function<void(std::string_view line)>;

// Converts one source into a WebM file beside it with ffmpeg, reporting on
// `print`. Failures of the encoder run are reported as console lines and do not
// leave the function; an exception that does leave it (typically: even the
// error line could not be printed) has already stopped and reaped the encoder.
// Once encoders.stop_all() has been called, a job that has not begun prints
// nothing and starts no encoder.
void run_transcode_job(const std::string& input_path, const PrintLine& print,
                       RunningEncoders& encoders);

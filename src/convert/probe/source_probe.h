#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/probe/probe_fields.h"
#include "convert/process/running_encoders.h"

// The ffprobe command that reads a source's first video stream: its colour
// fields, height, pixel format, and the side data of the stream and of its
// first frame.
std::vector<std::string> probe_command(const std::string& input_path);

// Runs probe_command with the ffprobe on PATH. Nothing when ffprobe is missing
// or fails, when the source has no video stream, or once `encoders` is stopped:
// the source then keeps the default colour choice.
std::optional<ProbeFields> probe_source(const std::string& input_path, RunningEncoders& encoders);

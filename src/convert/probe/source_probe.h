#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert/probe/source_probe_result.h"
#include "convert/process/running_encoders.h"

// The ffprobe command that reads what the encoder plan needs: every stream
// with its type, codec, disposition, language and audio layout; the video's
// colour fields, size, pixel format and field order; the side data and
// interlacing flags of the first frame; the container's duration; what each
// stream and the container state of their start and length. Also each
// stream's codec tag and sample rate, and each programme's name and streams.
std::vector<std::string> probe_command(const std::string& input_path);

// How long ffprobe may take to read what it needs of a source: a packet or so,
// which takes well under a second even from a slow disk, and much longer
// only when the source does not answer at all.
inline constexpr std::chrono::seconds kProbeCeiling{60};

// Runs probe_command with the ffprobe on PATH. Nothing when ffprobe is missing
// or fails, when it lists no stream, or once `encoders` is stopped: the source
// then keeps the default vector. A probe that has not ended after `ceiling`
// is killed, and its source reported unanswered.
std::optional<SourceProbe> probe_source(const std::string& input_path, RunningEncoders& encoders,
                                        std::chrono::milliseconds ceiling = kProbeCeiling);

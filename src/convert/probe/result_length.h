#pragma once

#include <optional>
#include <string>
#include <vector>

// The ffprobe command that reads how long a finished result lasts: the
// container's duration, which the WebM muxer writes as the end of its
// longest track, last frame included.
std::vector<std::string> result_length_command(const std::string& result_path);

// Runs result_length_command with the ffprobe on PATH; the seconds it
// printed, or nothing when ffprobe is missing, fails, states no duration or
// passes the probe ceiling. A stop neither refuses nor ends it: the result
// it measures was finished before, and is judged as any other.
std::optional<double> result_length(const std::string& result_path);

// The seconds in result_length_command's JSON, if it states them.
std::optional<double> parse_result_length(std::string_view json);

#pragma once

#include <string>
#include <vector>

// The ffmpeg argument vector for one job, program name first (41 arguments).
// Passed to the process start as separate arguments: no shell, no quoting.
std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path);

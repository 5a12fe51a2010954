#pragma once

#include <string>
#include <vector>

#include "convert/plan/colour_choice.h"

// The ffmpeg argument vector for one job, program name first (43 arguments).
// Passed to the process start as separate arguments: no shell, no quoting.
// `colour` sets the video filter and the three colour tags; its default gives
// the vector that BT.709 sources get.
std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path,
                                         const ColourChoice& colour = {});

#pragma once

#include <string>
#include <vector>

#include "convert/plan/colour_choice.h"
#include "convert/plan/encoder_plan.h"

// The ffmpeg argument vector for one job, program name first, the output path
// last. Passed to the process start as separate arguments: no shell, no
// quoting. The default plan gives the vector of the common case (43
// arguments); a plan adds -sub_charenc per subtitle track before the input,
// -map after it, per-track audio filters after the audio options, the WebVTT
// encoder, and -pix_fmt after the video filter.
std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path, const EncoderPlan& plan);

// The vector for a plan that sets only the colour handling.
std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path,
                                         const ColourChoice& colour = {});

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/process/running_encoders.h"

// Runs a helper program (ffmpeg asked about itself) to its end and
// returns everything it printed, standard error included. Started through
// `encoders` so that a stop ends it like any encoder. Nothing when it could not
// be started, was not started because of a stop, could not be read, or exited
// with anything but status 0.
std::optional<std::string> process_output(const std::vector<std::string>& argv,
                                          RunningEncoders& encoders);

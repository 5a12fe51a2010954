#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert/process/running_encoders.h"

// Runs a helper program (ffprobe, ffmpeg asked about itself) to its end and
// returns everything it printed, standard error included. Started through
// `encoders` so that a stop ends it like any encoder. Nothing when it could not
// be started, was not started because of a stop, could not be read, or exited
// with anything but status 0.
std::optional<std::string> process_output(const std::vector<std::string>& argv,
                                          RunningEncoders& encoders);

// How a helper run within a time limit ended, and what it printed when it
// succeeded.
struct HelperOutput {
    enum class Ending { succeeded, failed, unanswered };
    Ending ending = Ending::failed;
    std::string text;
};

// As process_output, but a helper still running after `ceiling` is killed
// and reported unanswered: one reading a file that never answers (a named
// pipe, a hung network share) would otherwise hold its job for ever.
HelperOutput process_output_within(const std::vector<std::string>& argv, RunningEncoders& encoders,
                                   std::chrono::milliseconds ceiling);

// As process_output_within, but not through `encoders`, so that a stop
// neither refuses nor ends it: for a question whose answer a stop must not
// cost, such as the length of a result its encoder finished before the stop.
HelperOutput process_output_unstoppable(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds ceiling);

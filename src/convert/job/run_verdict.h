#pragma once

#include <optional>
#include <string>

#include "convert/job/encoder_run.h"
#include "convert/text/message.h"

// Why an encoder run did not produce a whole result, in words a person
// understands, or nothing when it did. ffmpeg's exit status alone is not
// enough: it exits with 0 when the disk fills up while it writes the trailer,
// and when its source ends early because the file is cut short or its disk
// went away. `probed_duration` is the source's duration as ffprobe read it
// before the run, 0 when unknown. `input_path` is the source as ffmpeg was
// given it, which ffmpeg repeats at the start of its lines about it.
std::optional<Message> run_failure(const EncoderRun& run, double probed_duration,
                                   const std::string& input_path = {});

// The line of a run's tail that best says what went wrong: ffmpeg's last
// error, without the "[h264 @ 0x55...]" prefix nor the source's path before
// it, with bytes that are not UTF-8 shown as U+FFFD. Nothing when the tail
// holds no error.
std::optional<std::string> telling_line(const EncoderRun& run, const std::string& input_path = {});

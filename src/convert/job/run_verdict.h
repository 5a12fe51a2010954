#pragma once

#include <optional>
#include <string>

#include "convert/job/encoder_run.h"
#include "convert/probe/stated_length.h"
#include "convert/text/message.h"

// The files of one encoder run as ffmpeg was given them: the source, which
// ffmpeg names at the start of its lines about reading it, and the staged
// result, which it names in its lines about writing it.
struct RunPaths {
    std::string input;
    std::string output;
};

// Why an encoder run did not produce a whole result, in words a person
// understands, or nothing as far as ffmpeg's diagnostics tell. They are read
// whatever the exit status: ffmpeg exits with 0 when the disk fills up while
// it writes the trailer, and when reading its source fails. A signal that
// ended ffmpeg is the reason whatever it printed last; then come a result
// that could not be written, then a source that could not be read.
// Only lines that ffmpeg marks as errors count (the encoder runs at
// "-loglevel level+error"), told apart by what they name: the output's
// muxer or path, the input's demuxer or path.
std::optional<Message> run_failure(const EncoderRun& run, const RunPaths& paths);

// Why a result that ffmpeg called whole is not: it is shorter than what the
// source states of its own length (see stated_length) by more than
// kEndsEarlyTolerance. `result_seconds` is the result's own length.
std::optional<Message> ends_early(const StatedLength& source, double result_seconds);

// Every statement a sound source makes of its own end agrees with its result
// to within a frame or two and an audio codec's priming: hundredths of a
// second, at any length. Half a second leaves room for a container that
// rounds or overstates its duration a little, and fails any cut that loses
// more, in a clip or in a two-hour film alike.
inline constexpr double kEndsEarlyTolerance = 0.5;

// The line of a run's tail that best says what went wrong: ffmpeg's last
// error, without its "[h264 @ 0x55...]" context and level nor the source's
// path before it, with bytes that are not UTF-8 shown as U+FFFD. Nothing when
// the tail holds no error.
std::optional<std::string> telling_line(const EncoderRun& run, const std::string& input_path = {});

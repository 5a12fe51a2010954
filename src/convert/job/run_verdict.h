#pragma once

#include <optional>
#include <string>

#include "convert/job/encoder_run.h"
#include "convert/probe/stated_length.h"
#include "convert/publish/stored_result.h"
#include "convert/text/message.h"

// The files of one encoder run as ffmpeg was given them: the source, which
// ffmpeg names at the start of its lines about reading it, and the staged
// result, which it names in its lines about writing it.
struct RunPaths {
    std::string input;
    std::string output;
};

// What else is known of a finished run besides how ffmpeg ended: facts that
// no byte of the source can write, as ffmpeg's words can (a cue, a name or a
// tag it echoes).
struct RunFacts {
    // The staged result on the disk after the run.
    StoredResult stored;
    // The result's own length; none where it could not be measured, which
    // is no sign of a cut.
    std::optional<double> result_seconds;
    // What the tracks that were converted state of their length.
    StatedLength stated;
};

// Why an encoder run did not produce a whole result, in words a person
// understands, or nothing. Only facts decide that: a signal; an exit status
// other than 0; a result shorter on the disk than ffmpeg reported writing
// (its last "total_size", which comes after anything it echoes); a file
// system without a block left (ffmpeg exits with 0 when the disk fills up
// while it writes the trailer); a result shorter than the source states
// (ends_early), which is how a source that failed while it was read shows.
// ffmpeg's own error lines (the encoder runs at "-loglevel level+error") then
// only choose the words: a result that could not be written, told by the
// output's muxer or path, before a source that could not be read, told by
// the input's demuxer or path, before ffmpeg's last error. A line broken by
// a line break in a path is read whole.
std::optional<Message> run_failure(const EncoderRun& run, const RunPaths& paths,
                                   const RunFacts& facts = {});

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

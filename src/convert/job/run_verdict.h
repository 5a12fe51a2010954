#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/job/encoder_run.h"
#include "convert/job/job_outcome.h"
#include "convert/job/run_facts.h"
#include "convert/text/message.h"

// What becomes of a run's result: converted (kept, to be published), failed
// (discarded, for `reason`), or stopped (discarded: the person asked for it).
struct Verdict {
    JobResult result = JobResult::converted;
    Message reason;
    // What a person should know about a kept result (a damaged source).
    std::vector<Message> notes;
};

// The one judgement of a finished encoder run, from its record alone. Only
// facts decide it: a signal; an exit status other than 0; the batch's stop,
// which makes a run that did not succeed stopped rather than failed; a
// result shorter on the disk than ffmpeg reported writing; a result shorter
// than the source states, which is how a source that failed while it was
// read shows; a flush that failed. A file system without a block left
// (ffmpeg exits with 0 when the disk fills up while it writes the trailer)
// is no proof on its own, as some always report none: it fails a run that
// exited with 0 only beside a short write, a failed flush, an error line
// about the output, or a measured length that is short or missing.
// ffmpeg's own error lines (the encoder runs at "-loglevel level+error") then
// only choose the words: a result that could not be written, told by the
// output's muxer or path, before a source that could not be read, told by
// the input's demuxer or path, before ffmpeg's last error. A line broken by
// a line break in a path is read whole.
Verdict decide_verdict(const RunFacts& facts);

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

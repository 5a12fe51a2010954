#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/process/encoder_process.h"
#include "convert/text/message.h"

// What one encoder run left to judge it by: how it ended, and the last lines it
// printed that are not progress reports (its errors and warnings, in order).
struct EncoderRun {
    int wait_status = 0;
    std::vector<std::string> tail;
    // The bytes ffmpeg last reported its output holds ("total_size=" of its
    // -progress blocks); none when it reported none.
    std::optional<std::uintmax_t> reported_bytes;
    // The pictures ffmpeg last reported encoding ("frame=" of its -progress
    // blocks); none when it reported none.
    std::optional<long long> reported_frames;

    bool exited_with_success() const;
    // "ffmpeg exited with status 1", "ffmpeg was killed by signal 9".
    Message describe_exit() const;
};

// Whether a line is one of ffmpeg's progress reports rather than a message:
// a "-progress" key ("out_time=00:00:01.000000", "progress=end") or the
// status line it rewrites in place ("frame=   24 fps=0.0 q=0.0 size=...").
bool is_progress_line(std::string_view line);

// The seconds in a progress report's "out_time=HH:MM:SS.micro" line, if it is
// one and its time can be read ("N/A" cannot).
std::optional<double> reported_time(std::string_view line);

// The bytes in a progress report's "total_size=N" line, if it is one and
// states them ("N/A" does not).
std::optional<std::uintmax_t> reported_size(std::string_view line);

// The pictures in a progress report's "frame=N" line, if it is one.
std::optional<long long> reported_frames(std::string_view line);

// Reads the encoder's output to its end, handing every line to `on_line` and
// every time it reports (see reported_time) to `on_time`, if given, then
// waits for it. The tail leaves out what ffmpeg echoes of a subtitle cue it
// could not recode (see OwnLines). Reading comes first: with both streams in one pipe, an
// encoder whose pipe nobody reads blocks for ever. Throws std::system_error
// when the pipe cannot be read or the wait fails, and whatever the callbacks
// throw.
EncoderRun run_to_end(EncoderProcess& encoder,
                      const std::function<void(std::string_view line)>& on_line,
                      const std::function<void(double seconds)>& on_time = {});

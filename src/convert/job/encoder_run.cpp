/*
 * Follows an encoder process to its end and condenses its output into an EncoderRun. run_to_end
 * cuts the bytes into lines and offers each to the caller and to the parsers for time, size and
 * pictures, which yield nothing for a line that is not theirs. The last readable size and picture
 * count win, and non-empty lines that are not progress go to the tail.
 */
#include "convert/job/encoder_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "convert/io/line_splitter.h"
#include "convert/job/own_lines.h"
#include "convert/text/reasons.h"

bool EncoderRun::exited_with_success() const {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

Message EncoderRun::describe_exit() const {
    // The exit status has a meaning only after a normal exit, so death by a signal is tested
    // first.
    if (WIFSIGNALED(wait_status)) {
        return reasons::ffmpeg_killed(WTERMSIG(wait_status));
    }
    return reasons::ffmpeg_exited(WEXITSTATUS(wait_status));
}

bool is_progress_line(std::string_view line) {
    // The status line has spaces among its values and would fail the one-word test below, so its
    // beginnings are accepted outright.
    if (line.starts_with("frame=") || line.starts_with("size=")) {
        return true;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    const std::string_view key = line.substr(0, equals);
    const bool key_is_a_word =
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
    // Values are padded on the left ("bitrate= 400.2kbits/s", "speed= 5.6x").
    std::string_view value = line.substr(equals + 1);
    // For an empty or all-blank value the search gives npos; min turns that into the value's
    // length, since removing more than the view holds is undefined.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    return key_is_a_word && value.find(' ') == std::string_view::npos;
}

std::optional<double> reported_time(std::string_view line) {
    constexpr std::string_view key = "out_time=";
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    // Copied because sscanf needs a terminating null, which a view does not promise.
    // "00:01:02.500000" gives 62.5.
    const std::string value(line.substr(key.size()));
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(value.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3) {
        return std::nullopt;
    }
    // A time just before the start is printed as "-00:00:00.023000".
    return value.starts_with('-') ? 0 : hours * 3600.0 + minutes * 60.0 + seconds;
}

std::optional<std::uintmax_t> reported_size(std::string_view line) {
    constexpr std::string_view key = "total_size=";
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    std::uintmax_t bytes = 0;
    const std::string_view value = line.substr(key.size());
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // The number must fill the whole value: "total_size=2048" gives 2048, while "N/A" or trailing
    // text gives none.
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<long long> reported_frames(std::string_view line) {
    // The -progress key alone: the status line ("frame=   24 fps=...") pads
    // its value, and ends in ffmpeg's other figures.
    constexpr std::string_view key = "frame=";
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    long long frames = 0;
    const std::string_view value = line.substr(key.size());
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
    if (error != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return frames;
}

EncoderRun run_to_end(EncoderProcess& encoder,
                      const std::function<void(std::string_view line)>& on_line,
                      const std::function<void(double seconds)>& on_time) {
    OwnLines tail;
    std::optional<std::uintmax_t> reported_bytes;
    std::optional<long long> encoded_frames;
    // The line points into the read buffer or the splitter's pending text, so it holds only during
    // the call; a callback that keeps it must copy it.
    auto take = [&](std::string_view line) {
        on_line(line);
        if (const std::optional<double> time = reported_time(line); time && on_time) {
            on_time(*time);
        }
        if (const std::optional<std::uintmax_t> bytes = reported_size(line)) {
            reported_bytes = *bytes;
        }
        if (const std::optional<long long> frames = reported_frames(line)) {
            encoded_frames = *frames;
        }
        if (!line.empty() && !is_progress_line(line)) {
            tail.add(line);
        }
    };
    LineSplitter splitter;
    std::vector<char> buffer(64 * 1024);
    while (const std::size_t count = encoder.read(buffer)) {
        splitter.feed(std::string_view(buffer.data(), count), take);
    }
    // Hands over a last line that came without a line end, so that it too can reach the tail.
    splitter.finish(take);
    EncoderRun run;
    run.wait_status = encoder.wait();
    run.tail = tail.lines();
    run.reported_bytes = reported_bytes;
    run.reported_frames = encoded_frames;
    return run;
}

#include "convert/job/run_verdict.h"

#include <QString>
#include <algorithm>
#include <string_view>

#include "convert/text/reasons.h"

namespace {

bool contains_any(std::string_view line, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return line.find(word) != std::string_view::npos;
    });
}

// What ffmpeg prints when it cannot write its output; the muxer's own words,
// which reach us whatever the exit status.
bool is_write_error(std::string_view line) {
    return contains_any(
        line, {"No space left on device", "Input/output error", "Error writing trailer",
               "Error closing file", "Error muxing a packet", "av_interleaved_write_frame()",
               "Error submitting a packet to the muxer", "Disk quota exceeded", "File too large"});
}

// What ffmpeg prints when it cannot read or decode its input. Any of these
// alone is common in sound files (a damaged frame in a broadcast recording);
// only together with a result that falls short do they mean the source ended.
bool is_read_error(std::string_view line) {
    return contains_any(line, {"rror", "nvalid", "partial file", "corrupt", "runcat", "missing",
                               "End of file", "Input/output error"});
}

// ffmpeg's closing summaries, which only say that an earlier line went wrong.
bool is_summary(std::string_view line) {
    return contains_any(line, {"Conversion failed!", "Error initializing output stream",
                               "Error while opening encoder", "Exiting normally"});
}

bool is_error(std::string_view line) {
    if (is_summary(line)) {
        return false;
    }
    return is_write_error(line) || is_read_error(line) ||
           contains_any(line, {"not found", "No such file", "denied", "ailed", "Unsupported",
                               "nknown", "annot", "ould not", "not supported"});
}

// The last line of the run's tail that `matches`, or none.
template <class Matches>
const std::string* last_line(const EncoderRun& run, Matches matches) {
    const auto found = std::find_if(run.tail.rbegin(), run.tail.rend(),
                                    [&](const std::string& line) { return matches(line); });
    return found == run.tail.rend() ? nullptr : &*found;
}

std::string readable(std::string_view line, const std::string& input_path = {}) {
    // "[h264 @ 0x55d0c1a2b3c0] Invalid NAL unit size" -> "Invalid NAL unit size":
    // the address means nothing to a person.
    if (line.starts_with('[')) {
        const std::size_t end = line.find("] ");
        if (end != std::string_view::npos &&
            line.substr(0, end).find(" @ 0x") != std::string_view::npos) {
            line.remove_prefix(end + 2);
        }
    }
    // "/v/x.mp4: No such file or directory": the path stands beside the reason
    // wherever a person reads it.
    if (!input_path.empty() && line.starts_with(input_path + ": ")) {
        line.remove_prefix(input_path.size() + 2);
    }
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))
        .trimmed()
        .toUtf8()
        .toStdString();
}

// A sound source's result can fall a little short of the container's stated
// duration (rounding, a last audio frame); a cut one falls far short.
bool falls_short(double encoded, double duration) {
    return duration > 0 && encoded < duration - std::max(0.5, duration * 0.02);
}

}  // namespace

std::optional<std::string> telling_line(const EncoderRun& run, const std::string& input_path) {
    if (const std::string* line = last_line(run, is_error)) {
        return readable(*line, input_path);
    }
    return std::nullopt;
}

std::optional<Message> run_failure(const EncoderRun& run, double probed_duration,
                                   const std::string& input_path) {
    if (!run.exited_with_success()) {
        if (const std::optional<std::string> words = telling_line(run, input_path)) {
            return reasons::ffmpeg_said(*words);
        }
        return run.describe_exit();
    }
    if (const std::string* line = last_line(run, [](std::string_view text) {
            return contains_any(text, {"No space left on device", "Disk quota exceeded"});
        })) {
        return reasons::disk_full(readable(*line, input_path));
    }
    if (const std::string* line = last_line(run, is_write_error)) {
        return reasons::not_written(readable(*line, input_path));
    }
    if (last_line(run, is_read_error) != nullptr &&
        falls_short(run.encoded_seconds, probed_duration)) {
        return reasons::source_ends_early(run.encoded_seconds, probed_duration);
    }
    return std::nullopt;
}

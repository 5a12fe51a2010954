#include "convert/job/run_verdict.h"

#include <sys/wait.h>

#include <QString>
#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "convert/text/notes.h"
#include "convert/text/reasons.h"

namespace {

// One line as "-loglevel level+error" prints it:
// "[matroska,webm @ 0x55d0c1a2b3c0] [error] Read error" or
// "[error] /v/clip.mkv: Input/output error".
struct Diagnostic {
    std::string_view context;  // "matroska,webm", "out#0/webm"; empty for ffmpeg's own lines
    std::string_view level;    // empty for a line that carries none
    std::string_view text;
};

constexpr std::array levels{
    std::string_view{"panic"},   std::string_view{"fatal"}, std::string_view{"error"},
    std::string_view{"warning"}, std::string_view{"info"},  std::string_view{"verbose"},
    std::string_view{"debug"},   std::string_view{"trace"},
};

// Takes "[...] " off the start of `line`; what was inside, or none.
std::optional<std::string_view> take_bracket(std::string_view& line) {
    const std::size_t end = line.find("] ");
    if (!line.starts_with('[') || end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view inside = line.substr(1, end - 1);
    line.remove_prefix(end + 2);
    return inside;
}

Diagnostic diagnostic(std::string_view line) {
    Diagnostic parsed{{}, {}, line};
    std::string_view rest = line;
    std::optional<std::string_view> bracket = take_bracket(rest);
    // A context may follow its parent's: the outermost names the file.
    while (bracket && bracket->find(" @ 0x") != std::string_view::npos) {
        if (parsed.context.empty()) {
            parsed.context = bracket->substr(0, bracket->find(" @ 0x"));
        }
        bracket = take_bracket(rest);
    }
    if (bracket && std::find(levels.begin(), levels.end(), *bracket) != levels.end()) {
        parsed.level = *bracket;
        parsed.text = rest;
    }
    return parsed;
}

bool is_error(const Diagnostic& line) {
    return line.level == "error" || line.level == "fatal" || line.level == "panic";
}

// The system's words that ffmpeg puts last ("...: No space left on device"),
// after any path, which therefore cannot stand in for them.
std::string_view system_words(std::string_view text) {
    const std::size_t colon = text.rfind(": ");
    return colon == std::string_view::npos ? text : text.substr(colon + 2);
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view words) {
    return std::find(list.begin(), list.end(), words) != list.end();
}

// ffmpeg 5 writes these lines about its output file; from ffmpeg 6 on, the
// output's own context names it ("out#0/webm").
bool about_output(const Diagnostic& line, const RunPaths& paths) {
    if (line.context.starts_with("out#")) {
        return true;
    }
    return line.context.empty() &&
           (line.text.starts_with("av_interleaved_write_frame(): ") ||
            line.text.starts_with("Error writing trailer of ") ||
            line.text.starts_with("Error closing file ") ||
            (!paths.output.empty() && line.text.starts_with(paths.output + ": ")));
}

// ffmpeg 5 starts its line with the source's path when reading it fails; from
// ffmpeg 6 on, the input's own context names it ("in#0/mov,mp4,...").
bool about_input(const Diagnostic& line, const RunPaths& paths) {
    if (line.context.starts_with("in#")) {
        return true;
    }
    return line.context.empty() && !paths.input.empty() &&
           line.text.starts_with(paths.input + ": ");
}

// Linux's words and, where they differ, macOS's.
constexpr std::array disk_full_words{
    std::string_view{"No space left on device"},
    std::string_view{"Disk quota exceeded"},
    std::string_view{"Disc quota exceeded"},
};

// What a disk, a USB stick or a network share that fails while it is read
// returns; a source with damaged data says "Invalid data found ...", and
// whether that lost anything is for its length to tell.
constexpr std::array device_failure_words{
    std::string_view{"Input/output error"},
    std::string_view{"No such device"},
    std::string_view{"No such device or address"},
    std::string_view{"Device not configured"},
    std::string_view{"Stale file handle"},
    std::string_view{"Stale NFS file handle"},
    std::string_view{"Transport endpoint is not connected"},
    std::string_view{"Socket is not connected"},
    std::string_view{"Connection timed out"},
    std::string_view{"Operation timed out"},
    std::string_view{"Connection reset by peer"},
    std::string_view{"Host is down"},
    std::string_view{"No medium found"},
};

// What MP4's and MOV's demuxer says of a file whose index was never written:
// a recording cut off before its end, which a phone writes last.
constexpr std::string_view kNoIndex = "moov atom not found";

bool index_missing(const std::vector<std::string>& tail) {
    return std::any_of(tail.begin(), tail.end(), [](const std::string& line) {
        const Diagnostic parsed = diagnostic(line);
        return is_error(parsed) && !parsed.context.empty() && parsed.text == kNoIndex;
    });
}

// ffmpeg's last words when the source gave it nothing it could decode (an
// MP4 whose film track holds no packets, say): about ffmpeg's own filters,
// which would tell a person nothing.
constexpr std::array damage_words{
    std::string_view{"Error marking filters as finished"},
};

// ffmpeg's words for a packet of the film that could not be decoded, in
// ffmpeg 5 ("Error while decoding stream #0:N: ...") and from ffmpeg 6 on
// ("[vist#0:N/h264 @ 0x...] Decoding error: ..."); the run goes on without
// it. Only the film's count: a subtitle cue in another encoding is reported
// the same way, and is no damage to the pictures the note speaks of.
bool is_film_decoding_error(const Diagnostic& line, int film_stream) {
    if (!is_error(line)) {
        return false;
    }
    const std::string stream = "#0:" + std::to_string(film_stream);
    const std::string context = "vist" + stream;
    return line.text.starts_with("Error while decoding stream " + stream + ":") ||
           (line.text.starts_with("Decoding error") &&
            (line.context == context || line.context.starts_with(context + "/")));
}

// An error of the source's demuxer or of the film's decoder, which conceals
// what it cannot decode (H.264's "reference picture missing") and so never
// reports a decoding error for the stream. Those words are read only where a
// fact corroborates them: fewer pictures came out than the source states.
bool is_reading_error(const Diagnostic& line, const RunFacts& facts) {
    const bool pictures_lost = facts.reported_frames && facts.stated_frames > 0 &&
                               *facts.reported_frames < facts.stated_frames;
    return pictures_lost && is_error(line) && !line.context.empty() &&
           (line.context == facts.film_codec || line.context == facts.source_format);
}

// ffmpeg's closing summaries, which only say that an earlier line went wrong.
bool is_summary(std::string_view text) {
    return text.starts_with("Conversion failed!") ||
           text.starts_with("Error initializing output stream") ||
           text.starts_with("Error while opening encoder");
}

// The last error of the run's tail that `matches`, or none.
template <class Matches>
std::optional<Diagnostic> last_error(const std::vector<std::string>& tail, Matches matches) {
    const auto found = std::find_if(tail.rbegin(), tail.rend(), [&](const std::string& line) {
        const Diagnostic parsed = diagnostic(line);
        return is_error(parsed) && matches(parsed);
    });
    if (found == tail.rend()) {
        return std::nullopt;
    }
    return diagnostic(*found);
}

std::string readable(const Diagnostic& line, const RunPaths& paths) {
    std::string_view text = line.text;
    // "/v/x.mp4: No such file or directory": the path stands beside the reason
    // wherever a person reads it.
    if (!paths.input.empty() && text.starts_with(paths.input + ": ")) {
        text.remove_prefix(paths.input.size() + 2);
    }
    // "Error closing file /v/.x.webm.partial-0: No space left on device": the
    // hidden file is a name the person never sees, and what happened to it
    // is the system's words after it.
    if (const std::size_t staged =
            paths.output.empty() ? std::string_view::npos : text.find(paths.output + ": ");
        staged != std::string_view::npos) {
        text.remove_prefix(staged + paths.output.size() + 2);
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .trimmed()
        .toUtf8()
        .toStdString();
}

bool is_line_break(char c) {
    return c == '\n' || c == '\r';
}

// A path's pieces between its line breaks, which the output's lines break
// it into; the path itself when it holds none.
std::vector<std::string> pieces(const std::string& path) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto end =
            std::find_if(path.begin() + static_cast<std::ptrdiff_t>(at), path.end(), is_line_break);
        const std::size_t stop = static_cast<std::size_t>(end - path.begin());
        if (stop > at) {
            found.push_back(path.substr(at, stop - at));
        }
        at = stop + 1;
    }
    return found;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string whole;
    for (const std::string& part : parts) {
        whole += (whole.empty() ? "" : "\n") + part;
    }
    return whole;
}

// The tail as ffmpeg meant its lines, and the paths as they then read: a
// path with a line break in it (a file name can hold one) breaks ffmpeg's
// line about it in two, and the second half could read as a line of its own.
struct Lines {
    std::vector<std::string> tail;
    RunPaths paths;
};

Lines rejoined(const std::vector<std::string>& tail, const RunPaths& paths) {
    std::vector<std::string> continuations;
    for (const std::string* path : {&paths.input, &paths.output}) {
        const std::vector<std::string> parts = pieces(*path);
        continuations.insert(continuations.end(), parts.begin() + (parts.empty() ? 0 : 1),
                             parts.end());
    }
    Lines lines{{}, {joined(pieces(paths.input)), joined(pieces(paths.output))}};
    for (const std::string& line : tail) {
        const bool continues =
            !lines.tail.empty() &&
            std::any_of(continuations.begin(), continuations.end(),
                        [&](const std::string& piece) { return line.starts_with(piece); });
        if (continues) {
            lines.tail.back() += "\n" + line;
        } else {
            lines.tail.push_back(line);
        }
    }
    return lines;
}

std::optional<std::string> telling(const std::vector<std::string>& tail, const RunPaths& paths) {
    if (const std::optional<Diagnostic> line =
            last_error(tail, [](const Diagnostic& error) { return !is_summary(error.text); })) {
        return readable(*line, paths);
    }
    return std::nullopt;
}

// "only 98304 of 131072 bytes reached the disk"
std::string short_write_words(std::uintmax_t stored, std::uintmax_t reported) {
    return "only " + std::to_string(stored) + " of " + std::to_string(reported) +
           " bytes reached the disk";
}

// Why a run that did not produce a whole result failed, or nothing.
std::optional<Message> failure(const RunFacts& facts) {
    // The OOM killer's SIGKILL, say: whatever ffmpeg printed last did not end it.
    if (WIFSIGNALED(facts.wait_status)) {
        return reasons::ffmpeg_killed(WTERMSIG(facts.wait_status));
    }
    const Lines lines = rejoined(facts.tail, facts.paths);
    const RunPaths& paths = lines.paths;
    const std::optional<Diagnostic> output =
        last_error(lines.tail, [&](const Diagnostic& error) { return about_output(error, paths); });
    const bool short_write =
        facts.reported_bytes && facts.stored_bytes && *facts.stored_bytes < *facts.reported_bytes;
    const auto not_written = [&]() -> Message {
        const bool full =
            facts.no_room_left || (output && one_of(disk_full_words, system_words(output->text)));
        std::string words;
        if (output) {
            words = readable(*output, paths);
        } else if (short_write) {
            words = short_write_words(*facts.stored_bytes, *facts.reported_bytes);
        } else {
            words = std::generic_category().message(ENOSPC);
        }
        return full ? reasons::disk_full(words) : reasons::not_written(words);
    };
    const std::optional<Diagnostic> device_failure =
        last_error(lines.tail, [&](const Diagnostic& error) {
            return about_input(error, paths) &&
                   one_of(device_failure_words, system_words(error.text));
        });

    if (!facts.exited_with_success()) {
        if (output || short_write) {
            return not_written();
        }
        if (device_failure) {
            return reasons::source_unreadable(readable(*device_failure, paths));
        }
        if (facts.starts_as_mp4 && index_missing(lines.tail)) {
            return reasons::recording_unfinished(std::string(kNoIndex));
        }
        if (const std::optional<std::string> words = telling(lines.tail, paths)) {
            return one_of(damage_words, *words) ? reasons::source_damaged(*words)
                                                : reasons::ffmpeg_said(*words);
        }
        if (facts.no_room_left) {
            return not_written();
        }
        return reasons::ffmpeg_exited(WEXITSTATUS(facts.wait_status));
    }
    const bool cut =
        facts.result_seconds && facts.stated.known() &&
        facts.stated.end - (facts.stated.start + *facts.result_seconds) > kEndsEarlyTolerance;
    if (short_write) {
        return not_written();
    }
    // Some FUSE and network file systems always report no free block, and
    // any disk may lose its last one to another program just after ffmpeg
    // ends: that alone is no proof that the result is cut, only a reason to
    // believe what says so.
    if (facts.no_room_left && (output || facts.flush_error || !facts.result_seconds || cut)) {
        return not_written();
    }
    if (cut) {
        return device_failure
                   ? reasons::source_unreadable(readable(*device_failure, paths))
                   : reasons::source_ends_early(*facts.result_seconds, facts.stated.seconds());
    }
    if (facts.flush_error) {
        return reasons::not_flushed(facts.flush_error);
    }
    return std::nullopt;
}

}  // namespace

Verdict decide_verdict(const RunFacts& facts) {
    // A stop cuts the run short, which tells nothing about the source; a run
    // that succeeded before the stop reached it is judged as any other.
    if (facts.stopped && !facts.exited_with_success()) {
        return {JobResult::stopped, {}, {}};
    }
    if (std::optional<Message> reason = failure(facts)) {
        return {JobResult::failed, std::move(*reason), {}};
    }
    Verdict kept{JobResult::converted, {}, {}};
    // The result holds all that could be decoded; the person should still
    // know that the source is damaged, and how much of it was lost.
    const Lines lines = rejoined(facts.tail, facts.paths);
    if (facts.film_stream &&
        std::any_of(lines.tail.begin(), lines.tail.end(), [&](const std::string& line) {
            const Diagnostic parsed = diagnostic(line);
            return is_film_decoding_error(parsed, *facts.film_stream) ||
                   is_reading_error(parsed, facts);
        })) {
        kept.notes.push_back(notes::source_damaged_converted(facts.reported_frames.value_or(0),
                                                             facts.stated_frames));
    }
    return kept;
}

std::optional<std::string> telling_line(const EncoderRun& run, const std::string& input_path) {
    const Lines lines = rejoined(run.tail, RunPaths{input_path, {}});
    return telling(lines.tail, RunPaths{lines.paths.input, {}});
}

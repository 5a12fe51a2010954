#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "convert/process/helper_process.h"
#include "convert/process/running_encoders.h"
#include "reader/reader_protocol.h"

// How long the reader may go without a word while it reads a source: a
// packet or so comes well within a second even from a slow disk, and a long
// read says it is still reading each second, so this passes only when the
// source does not answer at all (a hung network share).
inline constexpr std::chrono::seconds kProbeCeiling{60};

// Where the program's reader is: beside the program (the build tree, the
// macOS bundle), or where the package installs it. Never looked up on PATH:
// nothing there may stand in for it.
std::string reader_program();

// The batch's one reader (src/reader): FFmpeg's demuxers in a process of
// their own, asked about one source at a time by whichever thread needs to
// know, the others waiting their turn. A reader that dies or stays silent
// past the ceiling is ended, and the next question starts a new one.
class SourceReader {
public:
    struct Answer {
        enum class Ending {
            answered,     // `text` is the answer's bytes
            unreadable,   // FFmpeg cannot read the file; `text` says why
            crashed,      // the reader died on it
            unanswered,   // the ceiling passed without a word
            stopped,      // the batch was stopped meanwhile
            unavailable,  // the reader cannot be started
        };
        Ending ending = Ending::unavailable;
        std::string text;
    };

    explicit SourceReader(std::string program = reader_program(),
                          std::chrono::milliseconds ceiling = kProbeCeiling);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Asks the question (see reader_protocol.h); an answer's `text` is its
    // bytes, which reader_answers reads. With `stop`, a stop of those
    // encoders ends the wait at once, and the reader with it; without, no
    // stop cuts the question short.
    Answer ask(const reader_protocol::Request& request, const RunningEncoders* stop);

    std::chrono::milliseconds ceiling() const { return ceiling_; }

private:
    Answer exchange(const std::string& request, const RunningEncoders* stop);

    const std::string program_;
    const std::chrono::milliseconds ceiling_;
    // Questions are answered in the order they were asked: the look-ahead
    // asks one after another, and a plain mutex would let it cut in before
    // a job that has waited all along.
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    // Used by the question whose turn it is alone.
    std::optional<HelperProcess> process_;
};

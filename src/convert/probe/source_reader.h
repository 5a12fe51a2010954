#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <mutex>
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

// The batch's readers (src/reader): FFmpeg's demuxers in processes of their
// own, asked about sources by whichever thread needs to know. Each question
// takes a reader that waits for one, or starts another where none waits, so
// that a source that does not answer (a hung network share, a damaged file
// that sends a demuxer astray) holds up the question about it alone, never a
// later one. A reader that dies or stays silent past the ceiling is ended;
// one that answered waits for the next question. A reader keeps the file it
// read last open, so a question about a source goes to the waiting reader
// that was asked about it last, where there is one: the file is not opened
// again.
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

    // `silent` is called, on the asking thread, with the path of a question
    // that has had no word for a second or two, long before its ceiling, or
    // that has gone on for a few seconds however much the reader says it is
    // at work: that source is not answering soon, and whoever waits for it in
    // turn need wait no longer.
    explicit SourceReader(std::string program = reader_program(),
                          std::chrono::milliseconds ceiling = kProbeCeiling,
                          std::function<void(const std::string& path)> silent = {});
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Asks the question (see reader_protocol.h); an answer's `text` is its
    // bytes, which reader_answers reads. With `stop`, a stop of those
    // encoders ends the wait at once, and the reader with it; without, no
    // stop cuts the question short.
    Answer ask(const reader_protocol::Request& request, const RunningEncoders* stop);

    std::chrono::milliseconds ceiling() const { return ceiling_; }

private:
    Answer exchange(HelperProcess& process, const std::string& request, const RunningEncoders* stop,
                    const std::function<void()>& tell);

    const std::string program_;
    const std::chrono::milliseconds ceiling_;
    const std::function<void(const std::string& path)> silent_;
    std::mutex mutex_;
    // Readers that answered and wait for the next question, the longest
    // waiting first, each with the path it was asked about last.
    struct Waiting {
        HelperProcess process;
        std::string path;
    };
    std::list<Waiting> idle_;
};

#include "convert/probe/source_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "convert/probe/reader_answers.h"
#include "reader/reader_protocol.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Ending = SourceReader::Answer::Ending;

// How often a waiting question looks whether the batch was stopped.
constexpr std::chrono::milliseconds kStopLook{50};
// A reader at work says so twice a second: past this without a word, the
// source is not answering, though the ceiling is still far. Too short costs
// nothing but the order in which encoders start.
constexpr std::chrono::milliseconds kSilent{1500};
// A question that still goes on after this, though the reader keeps saying
// it is at work (a damaged file sends the demuxer through gigabytes), is as
// slow for whoever waits for that source in turn as a silent one.
constexpr std::chrono::milliseconds kLong{3000};

std::filesystem::path program_folder() {
#ifdef __APPLE__
    std::array<char, 4096> path{};
    auto size = static_cast<std::uint32_t>(path.size());
    if (_NSGetExecutablePath(path.data(), &size) != 0) {
        return {};
    }
    std::error_code error;
    return std::filesystem::canonical(path.data(), error).parent_path();
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
#endif
}

// A question's silence so far: told once, when the reader has said nothing
// for kSilent, or the question has gone on for kLong.
struct Silence {
    const std::function<void()>& tell;
    Clock::time_point since = Clock::now();
    const Clock::time_point asked = Clock::now();
    bool told = false;

    Clock::time_point due() const { return std::min(since + kSilent, asked + kLong); }
};

// Reads exactly `size` bytes of an answer. False once the reader has ended,
// or nothing came for `ceiling`, or the batch was stopped: `ending` says which.
bool read_exactly(HelperProcess& process, char* into, std::size_t size,
                  std::chrono::milliseconds ceiling, const RunningEncoders* stop, Silence& silence,
                  Ending& ending) {
    auto silent_until = Clock::now() + ceiling;
    while (size > 0) {
        if (stop != nullptr && stop->stopped()) {
            ending = Ending::stopped;
            return false;
        }
        auto look =
            stop != nullptr ? std::min(Clock::now() + kStopLook, silent_until) : silent_until;
        // Checked on every turn: a reader that keeps saying it is at work
        // makes its answer readable twice a second, long before kLong.
        if (!silence.told && silence.tell) {
            if (Clock::now() >= silence.due()) {
                silence.told = true;
                silence.tell();
            } else {
                look = std::min(look, silence.due());
            }
        }
        if (!process.readable_by(look)) {
            if (Clock::now() >= silent_until) {
                ending = Ending::unanswered;
                return false;
            }
            continue;
        }
        const std::size_t count = process.read({into, size});
        if (count == 0) {
            ending = Ending::crashed;
            return false;
        }
        into += count;
        size -= count;
        silent_until = Clock::now() + ceiling;
        silence.since = Clock::now();
    }
    return true;
}

}  // namespace

std::string reader_program() {
    const std::filesystem::path folder = program_folder();
    const std::filesystem::path beside = folder / "video-converter-reader";
    const std::filesystem::path installed = folder / VC_READER_FROM_PROGRAM;
    return (::access(beside.c_str(), X_OK) == 0 ? beside : installed).string();
}

SourceReader::SourceReader(std::string program, std::chrono::milliseconds ceiling,
                           std::function<void(const std::string& path)> silent)
    : program_(std::move(program)), ceiling_(ceiling), silent_(std::move(silent)) {}

SourceReader::Answer SourceReader::ask(const reader_protocol::Request& request,
                                       const RunningEncoders* stop) {
    if (stop != nullptr && stop->stopped()) {
        return {Ending::stopped, {}};
    }
    std::optional<HelperProcess> process;
    {
        std::lock_guard lock(mutex_);
        // The reader that holds the file, or else the one that has waited
        // longest: the one asked last may soon be asked about its file again.
        auto taken = std::find_if(idle_.begin(), idle_.end(),
                                  [&](const Waiting& idle) { return idle.path == request.path; });
        if (taken == idle_.end()) {
            taken = idle_.begin();
        }
        if (taken != idle_.end()) {
            process.emplace(std::move(taken->process));
            idle_.erase(taken);
        }
    }
    try {
        if (!process) {
            process.emplace(HelperProcess::start(program_));
        }
    } catch (const std::system_error& error) {
        return {Ending::unavailable, error.what()};
    }
    const std::string body = encode_request(request);
    std::function<void()> tell;
    if (silent_) {
        tell = [&] { silent_(request.path); };
    }
    Answer answer =
        exchange(*process, reader_protocol::encode_length(body.size()) + body, stop, tell);
    if (answer.ending == Ending::crashed && stop != nullptr && stop->stopped()) {
        answer.ending = Ending::stopped;
    }
    switch (answer.ending) {
        case Ending::answered:
        case Ending::unreadable: {
            std::lock_guard lock(mutex_);
            idle_.push_back({std::move(*process), request.path});
            break;
        }
        case Ending::unavailable:
        case Ending::crashed:
        case Ending::unanswered:
        case Ending::stopped:
            // Mid-answer, or dead: it goes with `process`.
            break;
    }
    return answer;
}

SourceReader::Answer SourceReader::exchange(HelperProcess& process, const std::string& request,
                                            const RunningEncoders* stop,
                                            const std::function<void()>& tell) {
    Silence silence{tell};
    try {
        process.write(request);
        for (;;) {
            std::array<char, 5> head{};
            Ending ending = Ending::crashed;
            if (!read_exactly(process, head.data(), head.size(), ceiling_, stop, silence, ending)) {
                return {ending, {}};
            }
            const std::uint32_t size =
                reader_protocol::decode_length(reinterpret_cast<unsigned char*>(head.data() + 1));
            if (size > reader_protocol::kLongest) {
                return {Ending::crashed, {}};
            }
            std::string text(size, '\0');
            if (!read_exactly(process, text.data(), text.size(), ceiling_, stop, silence, ending)) {
                return {ending, {}};
            }
            switch (static_cast<reader_protocol::Frame>(head[0])) {
                case reader_protocol::Frame::still_reading:
                    continue;
                case reader_protocol::Frame::answer:
                    return {Ending::answered, std::move(text)};
                case reader_protocol::Frame::unreadable:
                    return {Ending::unreadable, std::move(text)};
            }
            return {Ending::crashed, {}};
        }
    } catch (const std::system_error&) {
        // A write into a reader that has died, or a broken pipe.
        return {Ending::crashed, {}};
    }
}

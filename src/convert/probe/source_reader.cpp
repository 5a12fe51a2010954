#include "convert/probe/source_reader.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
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

// Reads exactly `size` bytes of an answer. False once the reader has ended,
// or nothing came for `ceiling`, or the batch was stopped: `ending` says which.
bool read_exactly(HelperProcess& process, char* into, std::size_t size,
                  std::chrono::milliseconds ceiling, const RunningEncoders* stop, Ending& ending) {
    auto silent_until = Clock::now() + ceiling;
    while (size > 0) {
        if (stop != nullptr && stop->stopped()) {
            ending = Ending::stopped;
            return false;
        }
        const auto look =
            stop != nullptr ? std::min(Clock::now() + kStopLook, silent_until) : silent_until;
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

SourceReader::SourceReader(std::string program, std::chrono::milliseconds ceiling)
    : program_(std::move(program)), ceiling_(ceiling) {}

SourceReader::Answer SourceReader::ask(const reader_protocol::Request& request,
                                       const RunningEncoders* stop) {
    const std::string body = encode_request(request);
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = next_ticket_++;
        turn_.wait(lock, [&] { return serving_ == ticket; });
    }
    // Whichever way this question ends, the next one's turn comes. Until
    // then the reader is this question's alone, without the lock.
    const std::shared_ptr<void> next_turn(nullptr, [this](void*) {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    });
    if (stop != nullptr && stop->stopped()) {
        return {Ending::stopped, {}};
    }
    Answer answer = exchange(reader_protocol::encode_length(body.size()) + body, stop);
    if (answer.ending == Ending::crashed && stop != nullptr && stop->stopped()) {
        answer.ending = Ending::stopped;
    }
    switch (answer.ending) {
        case Ending::answered:
        case Ending::unreadable:
        case Ending::unavailable:
            break;
        case Ending::crashed:
        case Ending::unanswered:
        case Ending::stopped:
            // Mid-answer, or dead: the next question gets a new reader.
            process_.reset();
            break;
    }
    return answer;
}

SourceReader::Answer SourceReader::exchange(const std::string& request,
                                            const RunningEncoders* stop) {
    try {
        if (!process_) {
            process_.emplace(HelperProcess::start(program_));
        }
    } catch (const std::system_error& error) {
        return {Ending::unavailable, error.what()};
    }
    try {
        process_->write(request);
        for (;;) {
            std::array<char, 5> head{};
            Ending ending = Ending::crashed;
            if (!read_exactly(*process_, head.data(), head.size(), ceiling_, stop, ending)) {
                return {ending, {}};
            }
            const std::uint32_t size =
                reader_protocol::decode_length(reinterpret_cast<unsigned char*>(head.data() + 1));
            if (size > reader_protocol::kLongest) {
                return {Ending::crashed, {}};
            }
            std::string text(size, '\0');
            if (!read_exactly(*process_, text.data(), text.size(), ceiling_, stop, ending)) {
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

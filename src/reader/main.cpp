// The program's reader: FFmpeg's demuxers, run in a process of their own so
// that a file that crashes or hangs one takes only the reader with it. It
// answers one request at a time on standard input and output (see
// reader_protocol.h) until its input ends, and never writes to a file.
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "answer_bytes.h"
#include "kept_source.h"
#include "opened_file.h"
#include "packet_survey.h"
#include "reader_protocol.h"
#include "result_facts.h"
#include "source_facts.h"

namespace {

bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::read(fd, into, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        into += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

void write_exactly(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // The program has gone: nobody is left to answer.
            ::_exit(0);
        }
        done += static_cast<std::size_t>(count);
    }
}

using Clock = std::chrono::steady_clock;
Clock::time_point last_word = Clock::now();

void send(reader_protocol::Frame kind, const std::string& body) {
    write_exactly(STDOUT_FILENO,
                  static_cast<char>(kind) + reader_protocol::encode_length(body.size()) + body);
    last_word = Clock::now();
}

// The program ends a reader that stays silent past its ceiling, and takes a
// few seconds of silence for a source that does not answer: a reader at
// work says so twice a second.
void still_reading() {
    if (Clock::now() - last_word >= std::chrono::milliseconds(500)) {
        send(reader_protocol::Frame::still_reading, {});
    }
}

// The source's questions come within seconds of each other (what it holds,
// then its tracks, then its cues once its encoder has started): a reader
// asked nothing for this long lets its file go.
constexpr int kKeepIdleMs = 30'000;

// Waits for the next question, letting the kept file go once the wait is long.
void wait_for_question(KeptSource& kept) {
    if (!kept.holds_file()) {
        return;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&input, 1, kKeepIdleMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        kept.close();
    }
}

// The next question's bytes; nothing once the program has gone, or for
// bytes that cannot be one.
std::optional<std::string> next_request(KeptSource& kept) {
    wait_for_question(kept);
    unsigned char length[4];
    if (!read_exactly(STDIN_FILENO, reinterpret_cast<char*>(length), sizeof length)) {
        return std::nullopt;
    }
    const std::uint32_t size = reader_protocol::decode_length(length);
    if (size > reader_protocol::kLongest) {
        return std::nullopt;
    }
    std::string body(size, '\0');
    if (!read_exactly(STDIN_FILENO, body.data(), body.size())) {
        return std::nullopt;
    }
    return body;
}

// The answer's bytes; nothing, with `error` set, where the file cannot tell.
std::optional<std::string> facts_of(const reader_protocol::Request& request, KeptSource& kept,
                                    std::string& error) {
    // The silence the program measures begins with its question.
    last_word = Clock::now();
    OpenedFile* opened = kept.open(request.question, request.path, error);
    if (opened == nullptr) {
        return std::nullopt;
    }
    OpenedFile& file = *opened;
    switch (request.question) {
        case reader_protocol::Question::source_facts:
            if (const auto facts = source_facts(file, error)) {
                return encode_answer(*facts);
            }
            return std::nullopt;
        case reader_protocol::Question::result_facts: {
            const auto facts = result_facts(file, error);
            // A result is asked about once, just before it is published or
            // removed: held open, it would stay behind as a hidden file where
            // the file system keeps an open file that is unlinked (FUSE's
            // .fuse_hidden, NFS's .nfs files), beside the person's videos.
            kept.close();
            return facts ? std::optional(encode_answer(*facts)) : std::nullopt;
        }
        case reader_protocol::Question::survey:
        case reader_protocol::Question::cues:
            return encode_answer(survey_packets(file, request, still_reading));
    }
    return std::nullopt;
}

void answer(const std::string& bytes, KeptSource& kept) {
    const std::optional<reader_protocol::Request> request = decode_request(bytes);
    if (!request) {
        send(reader_protocol::Frame::unreadable, "not a request");
        return;
    }
    std::string error;
    if (const std::optional<std::string> facts = facts_of(*request, kept, error)) {
        send(reader_protocol::Frame::answer, *facts);
    } else {
        send(reader_protocol::Frame::unreadable, error);
    }
}

}  // namespace

int main() {
    // The answers are the only output; FFmpeg's log would say nothing the
    // answers do not, and the program does not read it.
    av_log_set_level(AV_LOG_QUIET);
    // A program that has gone ends the reader at its next write, quietly.
    ::signal(SIGPIPE, SIG_IGN);
    // Ctrl+C in a terminal, or its hang-up, reaches every process of the
    // program: the program decides what a stop means, and a reader asked to
    // measure a finished result must still answer. It ends when the program
    // does, its input gone.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    while_reading(still_reading);
    KeptSource kept;
    while (const std::optional<std::string> request = next_request(kept)) {
        answer(*request, kept);
    }
    return 0;
}

// libFuzzer's entry into the reader: each input is a source file, asked the
// questions the engine asks of a source, in the engine's order, through the
// reader's own functions. A crash, a sanitizer's report or a unit past the
// fuzzer's -timeout is a fault the reader would show a real batch.
extern "C" {
#include <libavutil/log.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/answer_bytes.h"
#include "reader/kept_source.h"
#include "reader/opened_file.h"
#include "reader/packet_survey.h"
#include "reader/reader_protocol.h"
#include "reader/result_facts.h"
#include "reader/source_facts.h"

namespace {

// The input as a file FFmpeg opens by its path, as the reader opens a source
// (the file protocol, seekable, with its size known), held in memory so that
// a run of millions of inputs wears no disk.
class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size)
        : fd_(::memfd_create("reader-fuzz", MFD_CLOEXEC)) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < size) {
            const ssize_t count = ::write(fd_, data + done, size - done);
            if (count <= 0) {
                ::close(fd_);
                fd_ = -1;
                break;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    ~InputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool made() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// One question, answered as the reader answers it: from the file it keeps
// open between a source's questions, the answer put into the protocol's bytes.
std::optional<reader_protocol::SourceFacts> ask_source_facts(KeptSource& kept,
                                                             const std::string& path) {
    std::string error;
    OpenedFile* file = kept.open(reader_protocol::Question::source_facts, path, error);
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<reader_protocol::SourceFacts> facts = source_facts(*file, error);
    if (facts) {
        encode_answer(*facts);
    }
    return facts;
}

std::optional<reader_protocol::Survey> ask_survey(KeptSource& kept,
                                                  const reader_protocol::Request& request) {
    std::string error;
    OpenedFile* file = kept.open(request.question, request.path, error);
    if (file == nullptr) {
        return std::nullopt;
    }
    reader_protocol::Survey survey = survey_packets(*file, request, [] {});
    encode_answer(survey);
    return survey;
}

void ask_result_facts(KeptSource& kept, const std::string& path) {
    std::string error;
    OpenedFile* file = kept.open(reader_protocol::Question::result_facts, path, error);
    if (file == nullptr) {
        return;
    }
    if (const std::optional<reader_protocol::ResultFacts> facts = result_facts(*file, error)) {
        encode_answer(*facts);
    }
}

// The streams the engine asks the survey about: sound it could keep, which
// must show a packet, and subtitles, whose first cues tell their encoding.
reader_protocol::Request survey_of(const std::string& path,
                                   const reader_protocol::SourceFacts& facts) {
    reader_protocol::Request request{reader_protocol::Question::survey, path, {}, {}};
    for (const reader_protocol::StreamFacts& stream : facts.streams) {
        if (stream.type == "audio" && !stream.unknown_codec && !stream.no_parameters) {
            request.packets_of.push_back(stream.index);
        } else if (stream.type == "subtitle") {
            request.cues_of.push_back(stream.index);
        }
    }
    return request;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFile input(data, size);
    if (!input.made()) {
        return 0;
    }
    const std::string path = input.path();
    KeptSource kept;
    if (const std::optional<reader_protocol::SourceFacts> facts = ask_source_facts(kept, path)) {
        reader_protocol::Request request = survey_of(path, *facts);
        if (!request.packets_of.empty() || !request.cues_of.empty()) {
            const std::optional<reader_protocol::Survey> survey = ask_survey(kept, request);
            // Cues cut short by the survey's sample are read whole once the
            // encoder runs.
            request.question = reader_protocol::Question::cues;
            request.packets_of.clear();
            request.cues_of.clear();
            for (const reader_protocol::SurveyedStream& stream :
                 survey ? survey->streams : std::vector<reader_protocol::SurveyedStream>{}) {
                if (!stream.cues.empty() && !stream.read_to_end) {
                    request.cues_of.push_back(stream.index);
                }
            }
            if (!request.cues_of.empty()) {
                ask_survey(kept, request);
            }
        }
    }
    // The engine asks this of its own results only; any file may come back
    // as one (a result cut or overwritten by something else).
    ask_result_facts(kept, path);
    return 0;
}

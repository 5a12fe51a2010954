// Every file of the reader's corpus (seeds of each container the engine
// meets, and damaged files that once made a reader crash, stall or go
// silent) asked each question the engine asks of it, in the engine's order,
// by the real reader through the engine's own SourceReader. A file fails
// when the reader dies on it, stays silent past the ceiling, or answers a
// question with something other than that question's answer. Damaged files
// are named damaged_*; every other file is whole and must be read.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "convert/probe/reader_answers.h"
#include "convert/probe/source_reader.h"
#include "reader/reader_protocol.h"

namespace {

namespace fs = std::filesystem;
using Ending = SourceReader::Answer::Ending;
using reader_protocol::Question;

// Silence, not total time: a reader at work says so twice a second, however
// long one read takes, so only a reader that has stopped speaking reaches
// this on a busy machine.
constexpr std::chrono::seconds kCeiling{10};

// What follows a committed head (NAME.head): zeros that a demuxer scans for
// its next packet, far longer than the ceiling. Sparse, so the disk holds
// only the head.
constexpr std::uintmax_t kZerosAfterHead = 1ULL << 30U;

// Every file of the corpus, or the one ctest names.
std::vector<std::string> corpus_names() {
    if (const char* one = std::getenv("VC_CORPUS_FILE")) {
        return {one};
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(CORPUS_DIR)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file the reader is asked about: the committed one, or, for a head, the
// head followed by its zeros in a folder of the test's own.
class CorpusFile {
public:
    explicit CorpusFile(const std::string& name) : path_(fs::path(CORPUS_DIR) / name) {
        if (!fs::is_regular_file(path_)) {
            throw fs::filesystem_error("not in the corpus", path_, std::error_code());
        }
        if (path_.extension() != ".head") {
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "vc-corpus-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
        }
        folder_ = pattern;
        const fs::path made = folder_ / path_.stem();
        fs::copy_file(path_, made);
        fs::resize_file(made, fs::file_size(path_) + kZerosAfterHead);
        path_ = made;
    }
    ~CorpusFile() {
        if (!folder_.empty()) {
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
        }
    }
    CorpusFile(const CorpusFile&) = delete;
    CorpusFile& operator=(const CorpusFile&) = delete;

    std::string path() const { return path_.string(); }

private:
    fs::path path_;
    fs::path folder_;
};

const char* ending_name(Ending ending) {
    switch (ending) {
        case Ending::answered:
            return "answered";
        case Ending::unreadable:
            return "unreadable";
        case Ending::crashed:
            return "the reader died";
        case Ending::unanswered:
            return "silent past the ceiling";
        case Ending::stopped:
            return "stopped";
        case Ending::unavailable:
            return "the reader could not be started";
    }
    return "";
}

// The answer's keys, which tell one question's answer from another's.
std::vector<std::string> keys_of(const std::string& text) {
    std::vector<std::string> keys;
    for (const QString& key :
         QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().keys()) {
        keys.push_back(key.toStdString());
    }
    return keys;
}

// The streams a survey or cues answer names, which must be those asked.
std::vector<int> surveyed_streams(const std::string& text) {
    std::vector<int> indices;
    if (const std::optional<reader_protocol::Survey> survey = decode_survey(text)) {
        for (const reader_protocol::SurveyedStream& stream : survey->streams) {
            indices.push_back(stream.index);
        }
    }
    return indices;
}

class ReaderCorpus : public ::testing::TestWithParam<std::string> {
protected:
    // One question; its answer, once it has ended as only a sound reader's can.
    SourceReader::Answer ask(const reader_protocol::Request& request) {
        SourceReader::Answer answer = reader_.ask(request, nullptr);
        EXPECT_TRUE(answer.ending == Ending::answered || answer.ending == Ending::unreadable)
            << reader_protocol::name_of(request.question) << ": " << ending_name(answer.ending);
        return answer;
    }

    void expect_survey(const reader_protocol::Request& request) {
        const SourceReader::Answer answer = ask(request);
        if (answer.ending != Ending::answered) {
            return;
        }
        std::vector<int> asked = request.packets_of;
        asked.insert(asked.end(), request.cues_of.begin(), request.cues_of.end());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(surveyed_streams(answer.text), asked)
            << reader_protocol::name_of(request.question) << ": " << answer.text;
        EXPECT_EQ(keys_of(answer.text), std::vector<std::string>{reader_protocol::key::streams});
    }

    // One reader for all of a file's questions, as the batch has: an answer
    // left over from one question would be read as the next one's.
    SourceReader reader_{READER_PATH, kCeiling};
};

TEST_P(ReaderCorpus, AnswersEveryQuestionInStep) {
    const CorpusFile file(GetParam());
    const std::string path = file.path();

    const SourceReader::Answer facts_answer = ask({Question::source_facts, path, {}, {}});
    std::optional<reader_protocol::SourceFacts> facts;
    if (facts_answer.ending == Ending::answered) {
        facts = decode_source_facts(facts_answer.text);
        ASSERT_TRUE(facts) << "source_facts: " << facts_answer.text;
    } else if (!GetParam().starts_with("damaged_")) {
        ADD_FAILURE() << "a whole file's source_facts: " << facts_answer.text;
    }

    if (facts) {
        // The engine's survey: sound it could keep must show a packet; text
        // tracks show their first cues.
        reader_protocol::Request survey{Question::survey, path, {}, {}};
        for (const reader_protocol::StreamFacts& stream : facts->streams) {
            if (stream.type == "audio" && !stream.unknown_codec && !stream.no_parameters) {
                survey.packets_of.push_back(stream.index);
            } else if (stream.type == "subtitle") {
                survey.cues_of.push_back(stream.index);
            }
        }
        if (!survey.packets_of.empty() || !survey.cues_of.empty()) {
            expect_survey(survey);
        }
        // Then, while the encoder runs, every cue of those tracks.
        if (!survey.cues_of.empty()) {
            expect_survey({Question::cues, path, {}, survey.cues_of});
        }
    }

    // A result's length: asked of what the engine wrote, and any file may be
    // found where a result should be.
    const SourceReader::Answer result = ask({Question::result_facts, path, {}, {}});
    if (GetParam().ends_with(".webm")) {
        EXPECT_EQ(result.ending, Ending::answered) << "a WebM file's result_facts: " << result.text;
    }
    if (result.ending == Ending::answered) {
        EXPECT_TRUE(decode_result_facts(result.text)) << result.text;
        const std::vector<std::string> keys = keys_of(result.text);
        EXPECT_TRUE(keys.empty() ||
                    keys == std::vector<std::string>{reader_protocol::key::duration})
            << "result_facts: " << result.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReaderCorpus, ::testing::ValuesIn(corpus_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return std::isalnum(static_cast<unsigned char>(c)) == 0;
                                 },
                                 '_');
                             return name;
                         });

}  // namespace

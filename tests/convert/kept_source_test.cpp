// The real reader keeps the source it opened last and answers the next
// question about it from that open: every answer must be byte for byte the
// one a reader that opens the file anew gives, over the engine's questions in
// the engine's order, a whole read and a read from the start after it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/probe/reader_answers.h"
#include "convert/probe/source_reader.h"
#include "reader/reader_protocol.h"
#include "reader_fault.h"

namespace {

using reader_protocol::Question;

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

std::string srt(int cues) {
    std::string text;
    for (int i = 0; i < cues; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\nCue %d\n\n",
                      i + 1, i / 10, i % 10 * 100, i / 10, i % 10 * 100 + 50, i + 1);
        text += line;
    }
    return text;
}

class KeptSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-kept-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        // 40 cues: more than the survey's sample, so the cues are asked too.
        std::ofstream(scratch_ + "/cues.srt") << srt(40);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static std::string make(const std::string& name, const std::string& inputs_and_options) {
        const std::string path = scratch_ + "/" + name;
        EXPECT_EQ(std::system((ffmpeg + inputs_and_options + " '" + path + "'").c_str()), 0)
            << name;
        return path;
    }

    static inline std::string scratch_;
};

std::string answer_text(const SourceReader::Answer& answer) {
    return std::to_string(static_cast<int>(answer.ending)) + ":" + answer.text;
}

// The engine's questions about a source, as it asks them: what it holds;
// the first packets of each track and the first cues of its text tracks;
// every cue (with every packet counted, a whole read); and the first packets
// again, from the start after the end.
std::vector<reader_protocol::Request> questions_about(const std::string& source) {
    SourceReader reader(READER_PATH);
    const SourceReader::Answer facts =
        reader.ask({Question::source_facts, source, {}, {}}, nullptr);
    const std::optional<reader_protocol::SourceFacts> decoded = decode_source_facts(facts.text);
    EXPECT_TRUE(decoded) << source;
    std::vector<int> packets_of;
    std::vector<int> cues_of;
    for (const reader_protocol::StreamFacts& stream :
         decoded.value_or(reader_protocol::SourceFacts{}).streams) {
        (stream.type == "subtitle" ? cues_of : packets_of).push_back(stream.index);
    }
    return {{Question::source_facts, source, {}, {}},
            {Question::survey, source, packets_of, cues_of},
            {Question::cues, source, packets_of, cues_of},
            {Question::survey, source, packets_of, cues_of}};
}

struct Source {
    const char* name;
    std::string inputs_and_options;
    // Its demuxer seeks to its start as the file's first read began: the
    // kept open answers every question. Otherwise each opens it anew.
    bool opened_once;
};

TEST_F(KeptSourceTest, AKeptOpenAnswersAsAFreshOne) {
    const std::string picture = "-f lavfi -i testsrc2=size=32x32:rate=10:duration=4 ";
    const std::string sound = "-f lavfi -i sine=duration=4 ";
    const std::string all = picture + sound + "-i " + scratch_ + "/cues.srt -map 0 -map 1 -map 2 ";
    const std::vector<Source> sources = {
        {"plain.mp4", picture + sound + "-c:v libx264 -c:a aac", false},
        {"fragmented.mp4",
         all + "-c:v libx264 -g 5 -c:a aac -c:s mov_text -movflags frag_keyframe+empty_moov", true},
        {"subtitles.mkv", all + "-c:v libx264 -c:a aac -c:s srt", true},
        {"recording.ts", picture + sound + "-c:v mpeg2video -c:a mp2", true},
        {"old.avi", picture + sound + "-c:v mpeg4 -c:a mp3", true},
        // Matroska seeks to the film's first keyframe and drops the sound
        // before it.
        {"sound-first.mkv", "-itsoffset 1 " + picture + sound + "-c:v libx264 -c:a aac", false},
    };
    for (const Source& source : sources) {
        const std::string path = make(source.name, source.inputs_and_options);
        const std::vector<reader_protocol::Request> questions = questions_about(path);
        std::vector<std::string> fresh;
        for (const reader_protocol::Request& question : questions) {
            SourceReader reader(READER_PATH);
            fresh.push_back(answer_text(reader.ask(question, nullptr)));
        }
        std::vector<std::string> kept;
        {
            // The reader crashes on a second open of the source: the kept
            // open must answer every later question.
            std::optional<ReaderFault> once;
            if (source.opened_once) {
                once.emplace("reopen", path);
            }
            SourceReader reader(READER_PATH);
            for (const reader_protocol::Request& question : questions) {
                kept.push_back(answer_text(reader.ask(question, nullptr)));
            }
        }
        EXPECT_EQ(kept, fresh) << source.name;

        // What a source holds is read from an open that has read nothing:
        // asked again after a whole read, the answer is the first one.
        SourceReader again(READER_PATH);
        std::vector<std::string> twice;
        for (const std::size_t at : {0U, 2U, 0U}) {
            twice.push_back(answer_text(again.ask(questions[at], nullptr)));
        }
        EXPECT_EQ(twice, (std::vector<std::string>{fresh[0], fresh[2], fresh[0]})) << source.name;
    }
}

// A file replaced under its name (a new inode, another size) is opened anew.
TEST_F(KeptSourceTest, AFileReplacedOnDiskIsOpenedAnew) {
    const std::string options = "-c:v libx264 -c:s srt";
    const std::string path =
        make("replaced.mkv", "-f lavfi -i testsrc2=size=32x32:rate=10:duration=4 -i " + scratch_ +
                                 "/cues.srt " + options);
    std::ofstream(scratch_ + "/few.srt") << srt(5);
    const std::string other =
        make("other.mkv", "-f lavfi -i testsrc2=size=32x32:rate=10:duration=2 -i " + scratch_ +
                              "/few.srt " + options);
    const reader_protocol::Request cues{Question::cues, path, {0}, {1}};
    SourceReader reader(READER_PATH);
    reader.ask({Question::source_facts, path, {}, {}}, nullptr);
    const std::string before = answer_text(reader.ask(cues, nullptr));
    std::filesystem::rename(other, path);
    const std::string after = answer_text(reader.ask(cues, nullptr));
    SourceReader fresh(READER_PATH);
    EXPECT_EQ(after, answer_text(fresh.ask(cues, nullptr)));
    EXPECT_NE(after, before);
}

// This process's children (the readers; ffmpeg has ended by then).
std::vector<std::filesystem::path> children_of_this() {
    std::vector<std::filesystem::path> children;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(process.path() / "stat");
        std::string pid;
        std::string name;
        std::string state;
        pid_t parent = 0;
        if (stat >> pid >> name >> state >> parent && parent == ::getpid()) {
            children.push_back(process.path());
        }
    }
    return children;
}

std::size_t children() {
    return children_of_this().size();
}

// How many of this process's children hold `path` open.
int holders_of(const std::string& path) {
    int holders = 0;
    for (const std::filesystem::path& process : children_of_this()) {
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(process / "fd", error)) {
            if (std::filesystem::read_symlink(fd.path(), error) == path) {
                ++holders;
                break;
            }
        }
    }
    return holders;
}

// Two readers wait, one holding each source: a question about either goes
// to the reader that holds it, which answers without opening it again.
TEST_F(KeptSourceTest, ASourcesQuestionGoesToTheReaderThatHoldsIt) {
    const std::string options = "-c:v libx264 -c:s srt";
    const std::string inputs =
        "-f lavfi -i testsrc2=size=32x32:rate=10:duration=4 -i " + scratch_ + "/cues.srt ";
    const std::string first = make("held-1.mkv", inputs + options);
    const std::string second = make("held-2.mkv", inputs + options);
    const std::string release = scratch_ + "/release";
    SourceReader reader(READER_PATH);
    {
        const ReaderFault fault("wait", first, release);
        // The first source's question waits in its reader's open while the
        // second's starts another reader.
        auto waiting = std::async(std::launch::async, [&] {
            return reader.ask({Question::source_facts, first, {}, {}}, nullptr).ending;
        });
        while (children() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(reader.ask({Question::source_facts, second, {}, {}}, nullptr).ending,
                  SourceReader::Answer::Ending::answered);
        std::ofstream{release};
        EXPECT_EQ(waiting.get(), SourceReader::Answer::Ending::answered);
    }
    for (const std::string& source : {first, second, first}) {
        EXPECT_EQ(reader.ask({Question::cues, source, {0}, {1}}, nullptr).ending,
                  SourceReader::Answer::Ending::answered);
        EXPECT_EQ(holders_of(first), 1);
        EXPECT_EQ(holders_of(second), 1);
    }
}

}  // namespace

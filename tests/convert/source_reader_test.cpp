// The batch's one reader, the real one on FFmpeg's libraries, with sources
// made at test time by the real ffmpeg: a reader that crashes or hangs on a
// source costs that source alone; a track silent at first is still found,
// one silent to the end is left out and is all that makes the reader read
// on; the first cues of a legacy-encoded track tell its encoding, and the
// rest are counted while the encoder runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/batch/conversion_batch.h"
#include "convert/job/transcode_job.h"
#include "convert/probe/reader_answers.h"
#include "convert/probe/result_length.h"
#include "convert/probe/source_probe.h"
#include "convert/probe/track_survey.h"
#include "convert/process/helper_process.h"
#include "english_texts.h"
#include "fake_ffmpeg_fixture.h"
#include "reader_fault.h"
#include "result_tracks.h"

namespace {

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

// A tiny picture at a few frames a second, and a tone, of `seconds`.
std::string picture(int seconds) {
    return "-f lavfi -i testsrc2=size=32x32:rate=2:duration=" + std::to_string(seconds) + " ";
}
std::string sound(int seconds) {
    return "-f lavfi -i sine=duration=" + std::to_string(seconds) + " ";
}

std::string srt_time(int tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "00:%02d:%02d,%d00", tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    return text;
}

// Cues of `texts`, the first at `first` seconds, one every half second.
std::string srt(const std::vector<std::string>& texts, int first) {
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int start = first * 10 + static_cast<int>(i) * 5;
        text += std::to_string(i + 1) + "\n" + srt_time(start) + " --> " + srt_time(start + 4) +
                "\n" + texts[i] + "\n\n";
    }
    return text;
}

class SourceReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vc-reader-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // Made by the real ffmpeg from `inputs_and_options`; its path.
    static std::string make(const std::string& name, const std::string& inputs_and_options) {
        const std::string path = scratch_ + "/" + name;
        EXPECT_EQ(std::system((ffmpeg + inputs_and_options + " '" + path + "'").c_str()), 0)
            << name;
        return path;
    }

    static std::string clip(const std::string& name) {
        return make(name, picture(1) + sound(1) + "-c:v libx264 -c:a aac -shortest");
    }

    static inline std::string scratch_;
};

TEST_F(SourceReaderTest, AReaderThatCrashesOnASourceFailsThatSourceAndTheBatchGoesOn) {
    const std::string crashing = clip("crashing.mp4");
    const std::string next = clip("next.mp4");
    ProgressQueue progress;
    const ReaderFault fault("crash", crashing);
    ConversionBatch batch({crashing, next}, 2, progress, run_batch, batch_memory_budget(),
                          READER_PATH);
    batch.run([&](const std::string& file) { return batch.convert(file); });
    ASSERT_EQ(batch.outcomes().size(), 2U);
    EXPECT_EQ(batch.outcomes()[0].result, JobResult::error);
    EXPECT_EQ(batch.outcomes()[0].reason.english,
              "the source could not be read: ffmpeg's reader crashed on it");
    EXPECT_FALSE(std::filesystem::exists(scratch_ + "/crashing.webm"));
    EXPECT_EQ(batch.outcomes()[1].result, JobResult::converted)
        << batch.outcomes()[1].reason.english;
    EXPECT_EQ(result_tracks(scratch_ + "/next.webm"),
              (std::vector<std::string>{"video 32x32", "audio 1 mono"}));
}

// The dead reader is never asked again: the next question, one after the
// other on the same pool, starts a new one.
TEST_F(SourceReaderTest, AfterAReaderDiesTheNextQuestionStartsANewOne) {
    const std::string crashing = clip("dies.mp4");
    const std::string next = clip("after-death.mp4");
    const ReaderFault fault("crash", crashing);
    SourceReader reader(READER_PATH);
    const auto ending = [&](const std::string& source) {
        return reader.ask({reader_protocol::Question::source_facts, source, {}, {}}, nullptr)
            .ending;
    };
    EXPECT_EQ(ending(crashing), SourceReader::Answer::Ending::crashed);
    EXPECT_EQ(ending(next), SourceReader::Answer::Ending::answered);
    EXPECT_EQ(ending(crashing), SourceReader::Answer::Ending::crashed);
    EXPECT_EQ(ending(next), SourceReader::Answer::Ending::answered);
}

TEST_F(SourceReaderTest, AReaderThatHangsIsEndedAtTheCeilingAndTheNextSourceConverts) {
    const std::string hanging = clip("hanging.mp4");
    const std::string next = clip("after-hang.mp4");
    const ReaderFault fault("hang", hanging);
    TestBatch batch(READER_PATH, std::chrono::seconds(5));
    Recorder recorder;
    const JobOutcome hung = run_transcode_job(hanging, recorder.printer(), batch.shared());
    EXPECT_EQ(hung.result, JobResult::error);
    EXPECT_EQ(hung.reason.english, "the source could not be read: no answer within 5 s");
    const JobOutcome converted = run_transcode_job(next, recorder.printer(), batch.shared());
    EXPECT_EQ(converted.result, JobResult::converted) << converted.reason.english;
}

// A batch of `stuck` and then two good files: both good ones convert while
// `stuck` is still at its question, and the stop that follows them ends it,
// last.
void expect_held_up_alone(const std::string& stuck, const std::string& first,
                          const std::string& second) {
    ProgressQueue progress;
    ConversionBatch batch({stuck, first, second}, 3, progress, run_batch, batch_memory_budget(),
                          READER_PATH);
    std::mutex mutex;
    std::vector<std::string> ended;
    batch.run([&](const std::string& file) {
        JobOutcome outcome = batch.convert(file);
        std::lock_guard lock(mutex);
        ended.push_back(file);
        if (std::count(ended.begin(), ended.end(), stuck) == 0 && ended.size() == 2) {
            batch.stop();
        }
        return outcome;
    });
    ASSERT_EQ(ended.size(), 3U);
    EXPECT_EQ(ended.back(), stuck);
    ASSERT_EQ(batch.outcomes().size(), 3U);
    EXPECT_EQ(batch.outcomes()[0].result, JobResult::stopped) << batch.outcomes()[0].reason.english;
    EXPECT_EQ(batch.outcomes()[1].result, JobResult::converted);
    EXPECT_EQ(batch.outcomes()[2].result, JobResult::converted);
}

// A source that never answers holds up only itself: the two chosen after it
// convert while its question still waits (each batch keeps several readers),
// and only the stop that follows ends it. With one reader for the batch, the
// silent source would end first, at the ceiling, and the others after it.
TEST_F(SourceReaderTest, ASourceThatNeverAnswersHoldsUpNoOther) {
    const std::string silent = clip("silent.mp4");
    const std::string first = clip("beside-silent-1.mp4");
    const std::string second = clip("beside-silent-2.mp4");
    const ReaderFault fault("hang", silent);
    expect_held_up_alone(silent, first, second);
}

// 19 KB of a real MKV, cut inside its first cluster, and then 3 GB of zeros
// (sparse: a few KB on disk), as a disk that lost a file's blocks leaves it.
// The demuxer looks for its next cluster through all of them within one
// av_read_frame, which takes a minute or more of CPU.
std::string zeros_after_a_cluster(const std::string& scratch) {
    const std::string whole = scratch + "/whole.mkv";
    EXPECT_EQ(std::system((ffmpeg + "-f lavfi -i testsrc2=size=640x480:rate=25:duration=4 " +
                           sound(4) + "-c:v libx264 -c:a aac '" + whole + "'")
                              .c_str()),
              0);
    const std::string damaged = scratch + "/zeros-after-a-cluster.mkv";
    std::string head(19 * 1024, '\0');
    std::ifstream(whole, std::ios::binary)
        .read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(damaged, std::ios::binary)
        .write(head.data(), static_cast<std::streamsize>(head.size()));
    std::filesystem::resize_file(damaged, 3ULL << 30U);
    return damaged;
}

// The frames the reader sends about `source` until its answer, or until it
// has said `enough` times that it is still reading.
std::string frames_until(const std::string& source, int enough) {
    HelperProcess reader = HelperProcess::start(READER_PATH);
    const std::string body =
        encode_request({reader_protocol::Question::source_facts, source, {}, {}});
    reader.write(reader_protocol::encode_length(body.size()) + body);
    std::string kinds;
    const auto read_exactly = [&](char* into, std::size_t size) {
        while (size > 0) {
            reader.readable_by(std::chrono::steady_clock::now() + std::chrono::hours(1));
            const std::size_t count = reader.read({into, size});
            if (count == 0) {
                return false;
            }
            into += count;
            size -= count;
        }
        return true;
    };
    while (std::count(kinds.begin(), kinds.end(), 'R') < enough) {
        char head[5];
        if (!read_exactly(head, sizeof head)) {
            break;
        }
        std::string text(reader_protocol::decode_length(reinterpret_cast<unsigned char*>(head + 1)),
                         '\0');
        if (!read_exactly(text.data(), text.size())) {
            break;
        }
        kinds.push_back(head[0]);
        if (head[0] != static_cast<char>(reader_protocol::Frame::still_reading)) {
            break;
        }
    }
    return kinds;
}

// The scan happens inside one av_read_frame: only FFmpeg's interrupt
// callback can say meanwhile that the reader is still at work. (How long the
// gaps between its words are is measured by the bench.)
TEST_F(SourceReaderTest, ALongReadInsideOnePacketIsNotSilence) {
    const std::string damaged = zeros_after_a_cluster(scratch_);
    EXPECT_EQ(frames_until(damaged, 3), "RRR");
}

// Beside that source, two good ones convert while it is still being read:
// the batch stops once both have ended, and it ends last.
TEST_F(SourceReaderTest, ASourceReadForMinutesHoldsUpNoOther) {
    const std::string damaged = zeros_after_a_cluster(scratch_);
    const std::string first = clip("beside-zeros-1.mp4");
    const std::string second = clip("beside-zeros-2.mp4");
    expect_held_up_alone(damaged, first, second);
}

// However much the reader says it is still at work on that source, a question
// about it that goes on is told to whoever waits for that source in turn, as
// a silent one is: here the telling stops the question, which therefore ends
// stopped rather than after the minute of the scan.
TEST_F(SourceReaderTest, AQuestionThatGoesOnIsToldLikeASilentOne) {
    const std::string damaged = zeros_after_a_cluster(scratch_);
    RunningEncoders encoders;
    std::string told;
    SourceReader reader(READER_PATH, kProbeCeiling, [&](const std::string& path) {
        told = path;
        encoders.stop_all();
    });
    const SourceReader::Answer answer =
        reader.ask({reader_protocol::Question::source_facts, damaged, {}, {}}, &encoders);
    EXPECT_EQ(answer.ending, SourceReader::Answer::Ending::stopped);
    EXPECT_EQ(told, damaged);
}

// Sound from the 10th second, the first cue at the 30th: both are kept.
TEST_F(SourceReaderTest, ATrackSilentAtFirstIsKept) {
    std::ofstream(scratch_ + "/late.srt") << srt({"At last"}, 30);
    const std::string source =
        make("late.mkv", picture(31) + "-itsoffset 10 " + sound(21) + "-i " + scratch_ +
                             "/late.srt -map 0 -map 1 -map 2 -c:v libx264 -c:a aac");
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    const JobOutcome outcome = batch.convert(source);
    ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    EXPECT_EQ(result_tracks(outcome.output_path),
              (std::vector<std::string>{"video 32x32", "audio 1 mono", "subtitle webvtt"}));
    EXPECT_EQ(webvtt_cues(outcome.output_path, 0), std::vector<std::string>{"At last"});
    EXPECT_EQ(english_texts(outcome.notes), std::vector<std::string>{});
}

// A second sound track that never carries a packet, though its header states
// its format: that track is left out, and it alone makes the reader read to
// the end. Without it, the reader stops at the first packets.
TEST_F(SourceReaderTest, ATrackSilentToTheEndIsLeftOutAndAloneMakesTheReaderReadOn) {
    const std::string with_empty =
        make("empty.mkv", picture(10) + sound(10) +
                              "-f lavfi -i \"sine=duration=1,atrim=start=5\" -map 0 -map 1 -map 2 "
                              "-c:v libx264 -c:a aac");
    const std::string without =
        make("full.mkv", picture(10) + sound(10) + "-map 0 -map 1 -c:v libx264 -c:a aac");

    RunningEncoders encoders;
    SourceReader reader(READER_PATH);
    const auto surveyed = [&](const std::string& source) {
        std::optional<SourceProbe> probe = probe_source(source, reader, encoders);
        EXPECT_TRUE(probe);
        if (probe) {
            survey_tracks(source, *probe, reader, encoders);
        }
        return probe.value_or(SourceProbe{});
    };
    const SourceProbe silent = surveyed(with_empty);
    ASSERT_EQ(silent.streams.size(), 3U);
    EXPECT_EQ(silent.streams[2].packets, 0);
    // 10 s of AAC at 44.1 kHz is some 430 packets, all read.
    EXPECT_GT(silent.streams[1].packets.value_or(0), 400);
    const SourceProbe sounding = surveyed(without);
    ASSERT_EQ(sounding.streams.size(), 2U);
    EXPECT_GT(sounding.streams[1].packets.value_or(0), 0);
    EXPECT_LT(sounding.streams[1].packets.value_or(0), 10);

    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    const JobOutcome outcome = batch.convert(with_empty);
    ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    EXPECT_EQ(result_tracks(outcome.output_path),
              (std::vector<std::string>{"video 32x32", "audio 1 mono"}));
    EXPECT_EQ(english_texts(outcome.notes),
              std::vector<std::string>{"Audio track 2 left out: it holds no sound"});
}

// 120 GBK cues, the last of them in no encoding at all: the first cues give
// GB18030 before the encoder starts, and the whole track, counted while it
// runs, gives the note about the one that cannot be read.
TEST_F(SourceReaderTest, TheFirstCuesOfAGbkTrackGiveItsEncoding) {
    const std::vector<std::string> lines = {
        "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7\xa1\xa3",  // 你好，世界。
        "\xd5\xe2\xca\xc7\xd2\xbb\xb2\xbf\xb5\xe7\xd3\xb0\xb5\xc4\xd7\xd6\xc4\xbb",  // 这是一部电影的字幕
        "\xce\xd2\xc3\xc7\xc3\xf7\xcc\xec\xd4\xd9\xbc\xfb\xb0\xc9\xa3\xa1",  // 我们明天再见吧！
    };
    std::vector<std::string> cues;
    for (int i = 0; i < 119; ++i) {
        cues.push_back(lines[static_cast<std::size_t>(i) % lines.size()]);
    }
    cues.emplace_back("\xff\xfe\xff\xfe");
    std::ofstream(scratch_ + "/gbk.srt", std::ios::binary) << srt(cues, 0);
    const std::string source =
        make("gbk.mkv", picture(60) + "-i " + scratch_ + "/gbk.srt -c:v libx264 -c:s copy");

    RunningEncoders encoders;
    SourceReader reader(READER_PATH);
    std::optional<SourceProbe> probe = probe_source(source, reader, encoders);
    ASSERT_TRUE(probe);
    survey_tracks(source, *probe, reader, encoders);
    ASSERT_EQ(probe->streams.size(), 2U);
    ASSERT_TRUE(probe->streams[1].text);
    const SubtitleText& first = *probe->streams[1].text;
    EXPECT_EQ(first.encoding, "GB18030");
    EXPECT_TRUE(first.sampled);
    EXPECT_LT(first.cues, 120);
    EXPECT_EQ(first.unreadable, 0);

    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    const JobOutcome outcome = batch.convert(source);
    ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    const std::vector<std::string> read = webvtt_cues(outcome.output_path, 0);
    ASSERT_EQ(read.size(), 119U);
    EXPECT_EQ(read[0], "你好，世界。");
    EXPECT_EQ(english_texts(outcome.notes),
              std::vector<std::string>{
                  "Subtitle track 1: 1 of 120 cues left out, their text could not be read"});
}

// Big-endian box sizes of an MP4, for the few boxes the test rewrites.
std::uint32_t box_size(const std::string& bytes, std::size_t at) {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        size = size << 8U | static_cast<unsigned char>(bytes[at + i]);
    }
    return size;
}

// ffmpeg encrypts every track of an MP4 or none: this makes the sound track
// of one that encrypts all read as clear (its sample entry plain AAC, its
// protection boxes skipped), as a file that protects only its picture is.
void clear_the_sound(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t moov = bytes.find("moov") - 4;
    for (std::size_t at = moov + 8; at + 8 <= moov + box_size(bytes, moov);
         at += box_size(bytes, at)) {
        const std::size_t end = at + box_size(bytes, at);
        if (bytes.compare(at + 4, 4, "trak") != 0 ||
            bytes.substr(at, end - at).find("soun") == std::string::npos) {
            continue;
        }
        for (const char* type : {"enca", "sinf", "senc", "saiz", "saio"}) {
            for (std::size_t found = bytes.find(type, at); found < end;
                 found = bytes.find(type, found + 4)) {
                bytes.replace(found, 4, std::string_view(type) == "enca" ? "mp4a" : "free");
            }
        }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Clear sound first in the file, the picture encrypted after it: the check
// looks at every track's first packet, not the file's first alone.
TEST_F(SourceReaderTest, APictureEncryptedBehindClearSoundIsFoundEncrypted) {
    const std::string clear_first =
        make("clear-sound-first.mp4",
             sound(3) + picture(2) +
                 "-map 0 -map 1 -c:a aac -c:v libx264 -filter:v setpts=PTS+1.5/TB "
                 "-encryption_scheme cenc-aes-ctr -encryption_key 76a6c65c5ea762046bd749a2e632ccbb "
                 "-encryption_kid a7e61c373e219033c21091fa607bf3b8");
    clear_the_sound(clear_first);
    const std::string clear = make("all-clear.mp4", sound(3) + picture(2) +
                                                        "-map 0 -map 1 -c:a aac -c:v libx264 "
                                                        "-filter:v setpts=PTS+1.5/TB");
    SourceReader reader(READER_PATH);
    const auto encrypted = [&](const std::string& source) {
        const SourceReader::Answer answer =
            reader.ask({reader_protocol::Question::source_facts, source, {}, {}}, nullptr);
        const std::optional<reader_protocol::SourceFacts> facts = decode_source_facts(answer.text);
        EXPECT_TRUE(facts) << source;
        return facts && facts->encrypted;
    };
    // The file's first packet is the sound's: its only side data is AAC's
    // priming, no encryption info.
    EXPECT_TRUE(command_output("ffprobe -v quiet -read_intervals %+#1 -show_packets -show_entries "
                               "packet=stream_index:side_data=side_data_type -of csv=p=0 '" +
                               clear_first + "'")
                    .starts_with("0,Skip Samples\n"));
    EXPECT_TRUE(encrypted(clear_first));
    EXPECT_FALSE(encrypted(clear));
}

// The survey reads a text track until its cues can tell their encoding: 24
// cues, or fewer once they hold 512 bytes outside ASCII.
TEST_F(SourceReaderTest, TheSurveyStopsAtItsSampleOfCues) {
    struct Track {
        const char* name;
        std::string cue;
        std::size_t sampled;
    };
    const std::vector<Track> tracks = {
        {"ascii", "Plain words", 24},
        // 13 characters of 3 bytes: the 14th cue passes 512.
        {"utf8", "这是一部电影的字幕这是一部", 14},
    };
    for (const Track& track : tracks) {
        const std::string cues = scratch_ + "/" + track.name + ".srt";
        std::ofstream(cues) << srt(std::vector<std::string>(100, track.cue), 0);
        const std::string source = make(std::string(track.name) + "-cues.mkv",
                                        picture(60) + "-i " + cues + " -c:v libx264 -c:s srt");
        SourceReader reader(READER_PATH);
        const SourceReader::Answer answer =
            reader.ask({reader_protocol::Question::survey, source, {}, {1}}, nullptr);
        const std::optional<reader_protocol::Survey> survey = decode_survey(answer.text);
        ASSERT_TRUE(survey && survey->streams.size() == 1U) << track.name;
        EXPECT_EQ(survey->streams[0].cues.size(), track.sampled) << track.name;
        EXPECT_FALSE(survey->streams[0].read_to_end) << track.name;
    }
}

// A stop ends every question about a source, but never the measurement of a
// finished result: that one is judged whatever the batch was told meanwhile.
// A file that does not read as WebM has no length.
TEST_F(SourceReaderTest, AStopNeverCutsTheMeasurementOfAResult) {
    const std::string source = clip("measured.mp4");
    const std::string result =
        make("measured.webm", "-i '" + source + "' -c:v libvpx-vp9 -cpu-used 8 -c:a libopus");
    RunningEncoders stopped;
    stopped.stop_all();
    SourceReader reader(READER_PATH);
    EXPECT_FALSE(probe_source(source, reader, stopped));
    const std::optional<double> length = result_length(result, reader);
    ASSERT_TRUE(length);
    EXPECT_NEAR(*length, 1.0, 0.1);
    EXPECT_FALSE(result_length(source, reader));
}

}  // namespace

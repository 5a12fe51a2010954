// Sources whose tracks are not all really there, and TV recordings with more
// than one programme, made at test time with the real ffmpeg (and a few bytes
// changed where ffmpeg would not write such a file), converted by the job with
// the real ffmpeg, and read back by ffprobe: which tracks the result holds,
// and what the outcome says was left out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/batch/conversion_batch.h"
#include "english_texts.h"
#include "result_tracks.h"

namespace {

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

std::string picture(const std::string& size) {
    return "-f lavfi -i testsrc2=size=" + size + ":rate=25:duration=1 ";
}

std::string sound(const std::string& layout) {
    return "-f lavfi -i \"sine=duration=1,aformat=channel_layouts=" + layout + "\" ";
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Drops every transport stream packet of one PID, as a recording of a
// service whose second sound was never broadcast: the PMT still lists it.
void drop_pid(const std::string& path, int pid) {
    const std::string bytes = read_file(path);
    std::string kept;
    for (std::size_t at = 0; at + 188 <= bytes.size(); at += 188) {
        const int packet_pid =
            ((bytes[at + 1] & 0x1f) << 8) | static_cast<unsigned char>(bytes[at + 2]);
        if (packet_pid != pid) {
            kept.append(bytes, at, 188);
        }
    }
    write_file(path, kept);
}

// Gives the one track of codec tag `from` the tag `to`, which ffmpeg does
// not know: iPhone spatial audio (apac) reads like this to ffmpeg 5.1.
void retag(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = read_file(path);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos);
    bytes.replace(at, from.size(), to);
    write_file(path, bytes);
}

// Puts EIA-608 closed captions into a raw H.264 stream's pictures (made
// without B-frames, so that decoding order is display order), as a US TV
// recording or a camcorder carries them: an ATSC A/53 SEI (user data
// registered by ITU-T T.35, "GA94") after each access unit delimiter, one
// caption byte pair a picture, then wraps the stream in MP4 at 25 frames a
// second. The caption reads "HI" from 0.24 s to 0.68 s. Debian's tools make
// no such stream.
void add_captions(const std::string& path) {
    const auto odd_parity = [](int byte) {
        return static_cast<char>(__builtin_popcount(byte) % 2 == 0 ? byte | 0x80 : byte);
    };
    // Resume caption loading, row 15, "HI", end of caption (shown), then
    // erase displayed memory: a pop-on caption. Control codes come twice.
    std::vector<std::pair<int, int>> pairs = {{0x14, 0x20}, {0x14, 0x20}, {0x14, 0x70},
                                              {0x14, 0x70}, {'H', 'I'},   {0x14, 0x2F},
                                              {0x14, 0x2F}};
    pairs.resize(17, {0x80, 0x80});
    pairs.insert(pairs.end(), {{0x14, 0x2C}, {0x14, 0x2C}});
    const std::string delimiter("\0\0\0\1\x09", 5);
    const std::string bytes = read_file(path);
    std::string out;
    std::size_t at = bytes.find(delimiter);
    out += bytes.substr(0, at);
    for (std::size_t picture = 0; at != std::string::npos; ++picture) {
        const std::size_t next = bytes.find(delimiter, at + delimiter.size());
        // The delimiter's one byte of payload, then the picture's own units.
        const std::size_t units = at + delimiter.size() + 1;
        out += bytes.substr(at, units - at);
        const auto [first, second] =
            picture < pairs.size() ? pairs[picture] : std::pair{0x80, 0x80};
        const std::string payload = std::string("\xB5\x00\x31GA94\x03\x41\xFF\xFC", 11) +
                                    odd_parity(first) + odd_parity(second) + "\xFF";
        // No run of two zero bytes, so no emulation prevention is needed.
        out += std::string("\0\0\0\1\x06\x04", 6) + static_cast<char>(payload.size()) + payload +
               "\x80";
        out += bytes.substr(units, next == std::string::npos ? std::string::npos : next - units);
        at = next;
    }
    const std::string raw = path + ".h264";
    write_file(raw, out);
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -framerate 25 -i '" + raw +
                           "' -c copy -f mp4 '" + path + "'")
                              .c_str()),
              0);
    std::filesystem::remove(raw);
}

struct Row {
    const char* name;
    std::string make;  // ffmpeg's inputs and options; the source's path follows
    const char* extension;
    std::function<void(const std::string& path)> alter;
    std::vector<std::string> expected;
    std::vector<std::string> notes;
};

class TracksAndProgrammes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vc-tracks-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        std::ofstream(scratch_ + "/late.srt") << "1\n00:00:05,000 --> 00:00:06,000\nToo late\n";
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static inline std::string scratch_;
};

TEST_F(TracksAndProgrammes, OnlyTracksThatAreReallyThereAreConverted) {
    const std::vector<Row> rows = {
        {"DVB recording whose second sound's PID carries nothing",
         picture("160x90") + sound("mono") + sound("stereo") +
             "-map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 -f mpegts",
         "ts",
         [](const std::string& path) { drop_pid(path, 0x102); },
         {"video 160x90", "audio 1 mono"},
         {"Audio track 2 left out: it holds no sound"}},
        {"DVB recording whose only sound's PID carries nothing",
         picture("160x90") + sound("stereo") + "-c:v mpeg2video -c:a mp2 -f mpegts",
         "ts",
         [](const std::string& path) { drop_pid(path, 0x101); },
         {"video 160x90"},
         {"Audio track 1 left out: it holds no sound"}},
        {"MKV with a sound track that has no packets",
         picture("160x90") + sound("mono") +
             "-f lavfi -i \"sine=duration=1,atrim=start=5\" -map 0 -map 1 -map 2 -c:v libx264 "
             "-c:a aac",
         "mkv",
         nullptr,
         {"video 160x90", "audio 1 mono"},
         {"Audio track 2 left out: it holds no sound"}},
        {"MOV with a sound track ffmpeg has no decoder for",
         picture("160x90") + sound("mono") + sound("stereo") +
             "-map 0 -map 1 -map 2 -c:v libx264 -c:a:0 aac -c:a:1 pcm_s16be",
         "mov",
         [](const std::string& path) { retag(path, "twos", "apac"); },
         {"video 160x90", "audio 1 mono"},
         {"Audio track 2 left out: ffmpeg cannot decode its format (apac)"}},
        {"MKV with a text subtitle track that has no cues",
         picture("160x90") + "-i " + scratch_ + "/late.srt -map 0 -map 1 -t 1 -c:v libx264",
         "mkv",
         nullptr,
         {"video 160x90"},
         {"Subtitle track 1 left out: it holds no text"}},
        // As a camera or an editor writes it: the preview, flagged as the
        // default as ffmpeg flags every first track, before the film.
        {"MP4 whose first video track is a one-frame preview",
         "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.04 " + picture("320x180") +
             sound("mono") + "-map 0 -map 1 -map 2 -c:v libx264 -c:a aac",
         "mp4",
         nullptr,
         {"video 320x180", "audio 1 mono"},
         {"Video track 1 (160×90, 1 frame) left out: the film is track 2"}},
        {"H.264 whose pictures carry closed captions",
         picture("160x90") + "-c:v libx264 -bf 0 -x264-params aud=1 -f h264",
         "mp4",
         add_captions,
         {"video 160x90", "subtitle webvtt"},
         {"The closed captions carried inside the video are kept as a subtitle track"}},
        // Only the film's first frame is decoded to look for captions: the
        // larger picture, though a preview comes first.
        {"MP4 whose film with captions follows a one-frame preview",
         picture("320x180") + "-c:v libx264 -bf 0 -x264-params aud=1 -f h264",
         "mp4",
         [](const std::string& path) {
             add_captions(path);
             const std::string film = path + ".film.mp4";
             std::filesystem::rename(path, film);
             ASSERT_EQ(std::system(
                           (ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.04 -i '" +
                            film + "' -map 0:v -map 1:v -c:v:0 libx264 -c:v:1 copy '" + path + "'")
                               .c_str()),
                       0);
             std::filesystem::remove(film);
         },
         {"video 320x180", "subtitle webvtt"},
         {"Video track 1 (160×90, 1 frame) left out: the film is track 2",
          "The closed captions carried inside the video are kept as a subtitle track"}},
        // The captions' second input must read the film by its own index.
        {"TS recording whose film with captions follows its sound",
         picture("160x90") + "-c:v libx264 -bf 0 -x264-params aud=1 -f h264",
         "ts",
         [](const std::string& path) {
             add_captions(path);
             const std::string film = path + ".mp4";
             std::filesystem::rename(path, film);
             ASSERT_EQ(
                 std::system((ffmpeg + sound("mono") + "-i '" + film +
                              "' -map 0:a -map 1:v -c:v copy -c:a mp2 -f mpegts '" + path + "'")
                                 .c_str()),
                 0);
             std::filesystem::remove(film);
         },
         {"video 160x90", "audio 1 mono", "subtitle webvtt"},
         {"The closed captions carried inside the video are kept as a subtitle track"}},
        {"TV recording with two programmes",
         picture("160x90") + sound("mono") + picture("176x144") + sound("stereo") +
             "-map 0 -map 1 -map 2 -map 3 -c:v mpeg2video -c:a mp2 "
             "-program title=Uno:st=0:st=1 -program title=Due:st=2:st=3 -f mpegts",
         "ts",
         nullptr,
         {"video 160x90", "audio 1 mono"},
         {"Programme 2 (Due) left out: only the first programme with a picture is converted"}},
        {"TV recording whose first programme is a radio station",
         sound("stereo") + picture("176x144") + sound("mono") +
             "-map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 "
             "-program title=Radio:st=0 -program title=TV:st=1:st=2 -f mpegts",
         "ts",
         nullptr,
         {"video 176x144", "audio 1 mono"},
         {"Programme 1 (Radio) left out: only the first programme with a picture is "
          "converted"}},
    };
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string source = scratch_ + "/row-" + std::to_string(i) + "." + row.extension;
        ASSERT_EQ(std::system((ffmpeg + row.make + " '" + source + "'").c_str()), 0) << row.name;
        if (row.alter) {
            row.alter(source);
        }
        const JobOutcome outcome = batch.convert(source);
        EXPECT_EQ(outcome.result, JobResult::converted)
            << row.name << ": " << outcome.reason.english;
        if (outcome.result != JobResult::converted) {
            continue;
        }
        EXPECT_EQ(result_tracks(outcome.output_path), row.expected) << row.name;
        EXPECT_EQ(english_texts(outcome.notes), row.notes) << row.name;
    }
}

// The captions' second input reads the source by a path of the program's own:
// a name that a filter graph would take for its own syntax (quotes, colons,
// brackets, commas, semicolons, a backslash, a line break) changes nothing.
TEST_F(TracksAndProgrammes, CaptionsInsideThePicturesComeThroughWhateverTheFilesName) {
    const std::string made = scratch_ + "/captions.mp4";
    ASSERT_EQ(std::system((ffmpeg + picture("160x90") +
                           "-c:v libx264 -bf 0 -x264-params aud=1 -f h264 '" + made + "'")
                              .c_str()),
              0);
    add_captions(made);
    ASSERT_FALSE(HasFatalFailure());
    const std::string hostile = scratch_ + "/it's [out0+subcc]: a,b;c\\d\n[error] movie=x.mp4";
    std::filesystem::rename(made, hostile);
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    const JobOutcome outcome = batch.convert(hostile);
    ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    const std::string readable = scratch_ + "/captions-result.webm";
    std::filesystem::copy_file(outcome.output_path, readable);
    EXPECT_EQ(webvtt_cues(readable, 0), std::vector<std::string>{"HI"});
    EXPECT_EQ(english_texts(outcome.notes),
              std::vector<std::string>{
                  "The closed captions carried inside the video are kept as a subtitle track"});
}

}  // namespace

// The verdict on real runs, one table of sources made at test time by the real
// ffmpeg, each converted by the job with the real ffmpeg. A whole source
// converts, and its result, kept, lasts what the source does (ffprobe). A cut
// one fails with its reason and leaves nothing behind, also when ffmpeg says
// nothing about it. Among the whole ones: sources whose names, titles,
// comments, chapters and tags hold each word a verdict could read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/job/run_verdict.h"
#include "convert/job/transcode_job.h"
#include "fake_ffmpeg_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint32_t little_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Adds `seconds` to the big-endian double after `marker`, scaled by `unit`.
void add_to_double_after(const std::string& path, const std::string& marker, double seconds,
                         double unit) {
    std::string bytes = bytes_of(path);
    const std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << path;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits = bits << 8 | static_cast<unsigned char>(bytes[at + marker.size() + i]);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    value += seconds * unit;
    std::memcpy(&bits, &value, sizeof value);
    for (int i = 7; i >= 0; --i) {
        bytes[at + marker.size() + i] = static_cast<char>(bits & 0xff);
        bits >>= 8;
    }
    write_bytes(path, bytes);
}

// An FLV's onMetaData duration, in seconds.
void add_to_flv_duration(const std::string& path, double seconds) {
    add_to_double_after(path,
                        std::string("\x00\x08"
                                    "duration\x00",
                                    11),
                        seconds, 1);
}

// A Matroska segment's duration, in its timestamp scale's milliseconds.
void add_to_matroska_duration(const std::string& path, double seconds) {
    add_to_double_after(path, "\x44\x89\x88", seconds, 1000);
}

// Cuts an FLV before its first audio or video tag past `seconds`, as a
// download that stopped between two tags leaves it.
void cut_flv_at(const std::string& path, double seconds) {
    const std::string bytes = bytes_of(path);
    std::size_t at = 9 + 4;  // header, first previous-tag size
    while (at + 11 <= bytes.size()) {
        const unsigned type = static_cast<unsigned char>(bytes[at]);
        const std::uint32_t size = big_endian(bytes, at + 1, 3);
        const std::uint32_t milliseconds =
            big_endian(bytes, at + 4, 3) | static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        if ((type == 8 || type == 9) && milliseconds > seconds * 1000) {
            break;
        }
        at += 11 + size + 4;
    }
    write_bytes(path, bytes.substr(0, at));
}

// Cuts an AVI after its `frames`th video chunk, index and all.
void cut_avi_after(const std::string& path, int frames) {
    const std::string bytes = bytes_of(path);
    std::size_t at = bytes.find("movi");
    ASSERT_NE(at, std::string::npos) << path;
    at += 4;
    for (int seen = 0; seen < frames && at + 8 <= bytes.size();) {
        const bool video = bytes.compare(at + 2, 2, "dc") == 0;
        const std::uint32_t size = little_endian(bytes, at + 4);
        at += 8 + size + (size & 1);
        seen += video ? 1 : 0;
    }
    write_bytes(path, bytes.substr(0, at));
}

void keep_fraction(const std::string& path, double fraction) {
    fs::resize_file(path, static_cast<std::uintmax_t>(fs::file_size(path) * fraction));
}

// Overwrites a few stretches in the middle, as a bad sector or a broken
// broadcast leaves them.
void damage_the_middle(const std::string& path) {
    std::string bytes = bytes_of(path);
    for (int tenth = 3; tenth <= 7; ++tenth) {
        bytes.replace(bytes.size() * tenth / 10, 600, 600, '\xff');
    }
    write_bytes(path, bytes);
}

// Keeps the source from `seconds` on, without re-encoding: the cut falls
// between key frames, and an edit list skips the frames before it.
void start_at(const std::string& path, double seconds) {
    const std::string copy = path + ".copy.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -ss " + std::to_string(seconds) + " -i '" +
                           path + "' -c copy '" + copy + "'")
                              .c_str()),
              0);
    fs::rename(copy, path);
}

// Makes the last frame of a 25 fps film last 6.04 s, without re-encoding: the
// MP4 then states 8 s.
void hold_last_frame(const std::string& path) {
    const std::string copy = path + ".copy.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + path +
                           "' -c copy -bsf:v 'setts=duration=if(eq(N\\,49)\\,DURATION*151\\,"
                           "DURATION)' '" +
                           copy + "'")
                              .c_str()),
              0);
    fs::rename(copy, path);
}

// Empties the first track's sample tables (its stsz, stts, stsc and stco
// after the index's start): the MP4 still lists the film, with no packet.
void empty_first_track(const std::string& path) {
    std::string bytes = bytes_of(path);
    std::size_t at = bytes.find("moov");
    ASSERT_NE(at, std::string::npos);
    for (const std::string box : {"stsz", "stts", "stsc", "stco"}) {
        const std::size_t found = bytes.find(box, at);
        ASSERT_NE(found, std::string::npos) << box;
        // After the version and flags, stsz has a sample size before its count.
        const std::size_t count = found + 4 + 4 + (box == "stsz" ? 4 : 0);
        bytes.replace(count, 4, 4, '\0');
    }
    write_bytes(path, bytes);
}

// Overwrites the middle cluster of a Matroska file past its header, as a bad
// sector does: its pictures cannot be read, those around it can.
void break_the_middle_cluster(const std::string& path) {
    std::string bytes = bytes_of(path);
    const std::string cluster = "\x1f\x43\xb6\x75";
    std::vector<std::size_t> starts;
    for (std::size_t at = bytes.find(cluster); at != std::string::npos;
         at = bytes.find(cluster, at + 1)) {
        starts.push_back(at);
    }
    ASSERT_GE(starts.size(), 3U);
    const std::size_t middle = starts.size() / 2;
    const std::size_t from = starts[middle] + 16;
    bytes.replace(from, (starts[middle + 1] - from) / 2, (starts[middle + 1] - from) / 2, '\x5a');
    write_bytes(path, bytes);
}

std::string video(double seconds, const std::string& rate = "10") {
    return "-f lavfi -i testsrc2=size=64x48:rate=" + rate + ":duration=" + std::to_string(seconds) +
           " ";
}

std::string sound(double seconds) {
    return "-f lavfi -i sine=duration=" + std::to_string(seconds) + " ";
}

const std::string h264_aac = "-c:v libx264 -c:a aac ";

// Each word that a verdict on ffmpeg's output could read, now or before.
const std::vector<std::string> phrases = {"No space left on device",
                                          "Disk quota exceeded",
                                          "File too large",
                                          "Input-output error",
                                          "Transport endpoint is not connected",
                                          "av_interleaved_write_frame()",
                                          "Error writing trailer of",
                                          "Error closing file",
                                          "Error muxing a packet",
                                          "Read error",
                                          "Conversion failed!",
                                          "[error] ",
                                          "[out#0 @ 0x1] [error]",
                                          "partial file",
                                          "File ended prematurely",
                                          "Invalid data found when processing input",
                                          "End of file",
                                          "corrupt",
                                          "truncated",
                                          "missing",
                                          "Mirror",
                                          "Horror films",
                                          "Error handling"};

// The phrases, as many to a file name as fit in a short one. "/" cannot be in
// a name: "Input-output error" stands for "Input/output error" there.
std::vector<std::string> names_holding_every_phrase() {
    std::vector<std::string> names{""};
    for (const std::string& phrase : phrases) {
        if (names.back().size() + phrase.size() > 160) {
            names.emplace_back();
        }
        names.back() += phrase + " ";
    }
    // A line break in a name, followed by what a line about a full disk says.
    names.push_back("clip\n[error] Error closing file x: No space left on device\nclip");
    return names;
}

std::string every_phrase() {
    std::string all;
    for (const std::string& phrase : phrases) {
        all += phrase + "; ";
    }
    return all + "Input/output error";
}

struct Row {
    std::string name;
    std::string make;  // ffmpeg's inputs and options; the source's path follows
    std::string extension;
    double result_seconds = 0;  // a whole source's result lasts this (±0.1 s); 0: none is kept
    std::string reason = {};    // how a cut source's reason begins
    std::function<void(const std::string& source)> damage = {};
    double fails_reading_after = 0;  // the share of the file read before a read fails
    std::string file_name = {};      // "" for the row's name
    std::string note = {};           // how a whole result's note begins, if it has one
};

std::vector<Row> rows() {
    const std::string ends_early = "the source ends early: ";
    std::vector<Row> table = {
        // Sound sources: each must convert whole, and its result stay.
        {"whole", video(2) + sound(2) + h264_aac, "mp4", 2.0},
        {"variable frame rate, a still stretch dropped",
         "-f lavfi -i \"testsrc2=size=64x48:rate=10:duration=1[a];"
         "color=c=blue:size=64x48:rate=10:duration=1[b];"
         "testsrc2=size=64x48:rate=10:duration=1[c];[a][b][c]concat=n=3:v=1\" "
         "-vf mpdecimate -fps_mode vfr -c:v libx264 ",
         "mkv", 3.0},
        {"sound longer than the picture", video(1) + sound(2) + h264_aac, "mp4", 2.0},
        {"sound starting 2 s late", video(3) + "-itsoffset 2 " + sound(1) + h264_aac, "mkv", 3.0},
        {"a TV recording starting at 10 hours",
         video(2) + sound(2) + "-c:v mpeg2video -c:a mp2 -output_ts_offset 36000 ", "ts", 2.0},
        // The 33-bit timestamps wrap 1.2 s in.
        {"a TV recording whose timestamps wrap",
         video(2) + sound(2) + "-c:v mpeg2video -c:a mp2 -output_ts_offset 95442.5 ", "ts", 2.0},
        {"an edit list starting between key frames", video(3) + sound(3) + h264_aac + "-g 10 ",
         "mp4", 1.7, "", [](const std::string& source) { start_at(source, 1.3); }},
        {"a 0.1 s clip", video(0.1, "30") + "-c:v libx264 ", "mp4", 0.1},
        {"a single frame", video(1) + "-frames:v 1 -c:v libx264 ", "mp4", 0.1},
        {"a few damaged frames in the middle", video(3) + sound(3) + "-c:v mpeg2video -c:a mp2 ",
         "ts", 3.0, "", damage_the_middle},
        // A key frame every second, a cluster each: a tenth of the pictures
        // cannot be read, and the result keeps the rest, with a word of it.
        {"a Matroska file with a broken cluster in the middle",
         video(10) + "-c:v libx264 -g 10 -cluster_time_limit 1000 ", "mkv", 10.0, "",
         break_the_middle_cluster, 0, "", "The source is damaged"},
        {"starting at 1.5 s, Matroska", video(2) + sound(2) + h264_aac + "-output_ts_offset 1.5 ",
         "mkv", 2.0},
        {"starting at 1.5 s, MP4", video(2) + sound(2) + h264_aac + "-output_ts_offset 1.5 ", "mp4",
         2.0},
        {"a slideshow: four pictures of 5 s", video(20, "1/5") + "-c:v libx264 ", "mp4", 20.0},
        {"a slideshow in AVI", video(20, "1/5") + "-c:v mpeg4 ", "avi", 20.0},
        // As screen recordings and slideshows end: the MP4 states 8 s, and
        // no encoder keeps the last frame's 6 s.
        {"a held last frame: 2 s at 25 fps, the last frame lasting 6 s",
         video(2, "25") + "-c:v libx264 -bf 0 ", "mp4", 2.0, "", hold_last_frame},
        {"a container that states a little more than it holds",
         video(3) + sound(3) + "-c:v flv -c:a libmp3lame ", "flv", 3.0, "",
         [](const std::string& source) { add_to_flv_duration(source, 0.35); }},
        {"a Matroska file whose container overstates and tracks do not",
         video(2) + sound(2) + h264_aac, "mkv", 2.0, "",
         [](const std::string& source) { add_to_matroska_duration(source, 2.0); }},
        {"a second, smaller camera angle that runs longer",
         video(2) + "-f lavfi -i testsrc2=size=32x24:rate=10:duration=3 " + sound(2) +
             "-map 0 -map 1 -map 2 " + h264_aac,
         "mp4", 2.0},
        {"a title, comment, chapter and tags holding every phrase",
         video(1) + sound(1) + "-i chapters.txt -map 0 -map 1 -map_chapters 2 " + h264_aac +
             "-metadata title=\"" + every_phrase() + "\" -metadata comment=\"" + every_phrase() +
             "\" -metadata:s:a title=\"" + every_phrase() + "\" -metadata:s:v handler_name=\"" +
             every_phrase() + "\"",
         "mkv", 1.0},

        // Cut sources: each must fail, and leave nothing behind.
        {"half of a downloaded Matroska file", video(6) + sound(6) + h264_aac, "mkv", 0, ends_early,
         [](const std::string& source) { keep_fraction(source, 0.5); }},
        {"half of an AVI, its index gone", video(6) + sound(6) + "-c:v mpeg4 -c:a libmp3lame ",
         "avi", 0, ends_early, [](const std::string& source) { cut_avi_after(source, 30); }},
        {"an AVI that lost its last 0.8 s, index and all",
         video(6) + sound(6) + "-c:v mpeg4 -c:a libmp3lame ", "avi", 0, ends_early,
         [](const std::string& source) { cut_avi_after(source, 52); }},
        {"half of an FLV, cut between two tags", video(6) + sound(6) + "-c:v flv -c:a libmp3lame ",
         "flv", 0, ends_early, [](const std::string& source) { cut_flv_at(source, 3.0); }},
        {"an FLV that lost its last 0.75 s between two tags",
         video(6) + sound(6) + "-c:v flv -c:a libmp3lame ", "flv", 0, ends_early,
         [](const std::string& source) { cut_flv_at(source, 5.25); }},
        // Index first, as for streaming: the cut file still opens, and states
        // its whole duration.
        {"half of a downloaded MP4, index first",
         video(2) + sound(2) + "-c:v mpeg4 -c:a aac -movflags +faststart ", "mp4", 0, ends_early,
         [](const std::string& source) { keep_fraction(source, 0.5); }},
        // Index last, as a phone writes it: nothing can be read at all.
        {"half of a downloaded MP4, index last", video(2) + sound(2) + "-c:v mpeg4 -c:a aac ",
         "mp4", 0, "the recording was never finished: its index is missing (moov atom not found)",
         [](const std::string& source) { keep_fraction(source, 0.5); }},
        // ffmpeg's last words are "Error marking filters as finished".
        {"an MP4 whose film track holds no packets", video(2) + sound(2) + h264_aac, "mp4", 0,
         "the source is damaged", empty_first_track},
        {"a USB stick pulled half-way",
         video(6) + sound(6) + h264_aac,
         "mkv",
         0,
         "the source could not be read (Input/output error)",
         {},
         0.5},
    };
    int named = 0;
    for (const std::string& name : names_holding_every_phrase()) {
        table.push_back({"a name holding every phrase, " + std::to_string(++named),
                         video(1) + sound(1) + h264_aac,
                         "mp4",
                         1.0,
                         "",
                         {},
                         0,
                         name});
    }
    return table;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class SourceLengths : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vc-lengths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        std::ofstream(scratch_ + "/chapters.txt") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\n"
                                                     "START=0\nEND=500\ntitle="
                                                  << every_phrase() << "\n";
    }
    void TearDown() override { fs::remove_all(scratch_); }

    std::string scratch_;
};

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_P(SourceLengths, AWholeSourceConvertsAndACutOneFails) {
    const Row& row = GetParam();
    const std::string name =
        (row.file_name.empty() ? row.name : row.file_name) + "." + row.extension;
    const std::string source = scratch_ + "/" + name;
    // From the scratch folder, where the chapters are.
    ASSERT_EQ(std::system(("cd '" + scratch_ + "' && ffmpeg -nostdin -v error -y " + row.make +
                           " '" + source + "'")
                              .c_str()),
              0);
    if (row.damage) {
        row.damage(source);
        ASSERT_FALSE(HasFatalFailure());
    }
    const std::set<std::string> before = names_in(scratch_);

    if (row.fails_reading_after > 0) {
        ::setenv("LD_PRELOAD", READ_FAULT_PATH, 1);
        ::setenv("READ_FAULT_FILE", source.c_str(), 1);
        ::setenv("READ_FAULT_AFTER",
                 std::to_string(
                     static_cast<std::uintmax_t>(fs::file_size(source) * row.fails_reading_after))
                     .c_str(),
                 1);
    }
    TestBatch batch;
    Recorder recorder;
    const JobOutcome outcome = run_transcode_job(source, recorder.printer(), batch.shared());
    ::unsetenv("LD_PRELOAD");

    if (row.result_seconds > 0) {
        ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
        // "vp9\n2.000000\n": the video's codec, then the result's length.
        const std::string read = command_output(
            "ffprobe -v error -select_streams v -show_entries stream=codec_name:format=duration "
            "-of default=nw=1:nk=1 '" +
            outcome.output_path + "'");
        ASSERT_TRUE(read.starts_with("vp9\n")) << read;
        EXPECT_NEAR(std::stod(read.substr(4)), row.result_seconds, 0.1);
        const auto noted =
            std::find_if(outcome.notes.begin(), outcome.notes.end(), [&](const Message& note) {
                return !row.note.empty() && note.english.starts_with(row.note);
            });
        EXPECT_EQ(noted != outcome.notes.end(), !row.note.empty());
        for (const Message& note : outcome.notes) {
            RecordProperty("note", note.english);
        }
        return;
    }
    // In the test's XML report, for a reader who wants the figures.
    RecordProperty("reason", outcome.reason.english);
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_TRUE(outcome.reason.english.starts_with(row.reason)) << outcome.reason.english;
    EXPECT_FALSE(outcome.reason.english.empty());
    EXPECT_EQ(names_in(scratch_), before);
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    if (!info.param.file_name.empty()) {
        return "named_" + name;
    }
    return (info.param.result_seconds > 0 ? "whole_" : "cut_") + name;
}

INSTANTIATE_TEST_SUITE_P(Table, SourceLengths, ::testing::ValuesIn(rows()), row_name);

}  // namespace

// Text subtitles in the encodings people's subtitle files are in, muxed as they
// are (bytes copied, not converted) by the real ffmpeg, converted by the job
// with the real ffmpeg, and read back from the result's WebVTT: each cue must
// be the same Unicode text, or the outcome must say which were lost.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/batch/conversion_batch.h"
#include "english_texts.h"
#include "result_tracks.h"

namespace {

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

const std::vector<std::string> french = {
    "Hello there",
    "Café crème — « déjà vu »",
    "Ça va, Müller? Señor Ñoño",
    "L’été dernier, nous étions à Noël.",
};
const std::vector<std::string> simplified = {
    "你好，世界。",
    "这是一部电影的字幕。",
    "他说：我不知道你在说什么。",
    "我们明天再见吧！",
};
const std::vector<std::string> traditional = {
    "這是一部電影的字幕。",
    "他說：我不知道你在說什麼。",
    "我們明天再見吧！",
    "謝謝你的幫助。",
};
const std::vector<std::string> japanese = {
    "これは映画の字幕です。",
    "彼は言った：何を言っているのか分からない。",
    "また明日会いましょう。",
    "東京へ行きましょう！",
};

std::string timestamp(int tenths) {
    std::ostringstream text;
    text << "00:00:0" << tenths / 10 << "," << tenths % 10 << "00";
    return text.str();
}

// SRT, one cue every 0.4 s, each shown for 0.3 s.
std::string srt(const std::vector<std::string>& cues) {
    std::string text;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        const int start = static_cast<int>(i) * 4;
        text += std::to_string(i + 1) + "\n" + timestamp(start) + " --> " + timestamp(start + 3) +
                "\n" + cues[i] + "\n\n";
    }
    return text;
}

std::string ass(const std::vector<std::string>& cues) {
    std::string text =
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
        "Style: Default,Arial,20\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (std::size_t i = 0; i < cues.size(); ++i) {
        text += "Dialogue: 0,0:00:0" + std::to_string(i * 4 / 10) + "." +
                std::to_string(i * 4 % 10) + "0,0:00:0" + std::to_string((i * 4 + 3) / 10) + "." +
                std::to_string((i * 4 + 3) % 10) + "0,Default,,0,0,0,," + cues[i] + "\n";
    }
    return text;
}

struct Track {
    std::vector<std::string> cues;
    const char* encoding;  // iconv's name for the bytes in the file
    const char* format;    // "srt" or "ass"
};

struct Row {
    const char* name;
    std::vector<Track> tracks;
    // How the tracks go into the container: copied as they are, or (for MP4)
    // turned into mov_text.
    const char* mux;
    const char* extension;
    std::vector<std::vector<std::string>> expected;  // each result track's cues
    std::vector<std::string> notes = {};
};

class SubtitleEncodings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-subs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // The text in `encoding`, by iconv.
    static std::string encode(const std::string& text, const std::string& encoding) {
        const std::string utf8 = scratch_ + "/utf8.txt";
        std::ofstream(utf8, std::ios::binary) << text;
        const std::string bytes = command_output("iconv -f UTF-8 -t " + encoding + " " + utf8);
        EXPECT_FALSE(bytes.empty()) << encoding;
        return bytes;
    }

    static std::string make(const std::string& name, const Row& row) {
        std::string inputs = "-f lavfi -i testsrc2=size=160x90:rate=10:duration=2 ";
        std::string maps = "-map 0 ";
        for (std::size_t i = 0; i < row.tracks.size(); ++i) {
            const Track& track = row.tracks[i];
            const std::string file =
                scratch_ + "/" + name + "-" + std::to_string(i) + "." + track.format;
            const std::string text =
                std::string(track.format) == "ass" ? ass(track.cues) : srt(track.cues);
            std::string bytes = encode(text, track.encoding);
            // "@@" stands for bytes that no encoding reads.
            for (std::size_t at = bytes.find("@@"); at != std::string::npos;
                 at = bytes.find("@@", at)) {
                bytes.replace(at, 2, "\xff\xff");
            }
            std::ofstream(file, std::ios::binary) << bytes;
            // mov_text is made by decoding, which needs the encoding.
            const std::string charenc = std::string(row.mux) == "mov_text"
                                            ? std::string("-sub_charenc ") + track.encoding + " "
                                            : "";
            inputs += charenc + "-i '" + file + "' ";
            maps += "-map " + std::to_string(i + 1) + " ";
        }
        const std::string path = scratch_ + "/" + name + "." + row.extension;
        EXPECT_EQ(std::system(
                      (ffmpeg + inputs + maps + "-c:v libx264 -c:s " + row.mux + " '" + path + "'")
                          .c_str()),
                  0)
            << name;
        return path;
    }

    static inline std::string scratch_;
};

TEST_F(SubtitleEncodings, EveryCueComesThroughAsItsOwnText) {
    const std::vector<Row> rows = {
        {"cp1252 SRT in MKV, its first cue plain ASCII",
         {{french, "WINDOWS-1252", "srt"}},
         "copy",
         "mkv",
         {french}},
        {"GBK SRT in MKV", {{simplified, "GBK", "srt"}}, "copy", "mkv", {simplified}},
        {"GB18030 ASS in MKV", {{simplified, "GB18030", "ass"}}, "copy", "mkv", {simplified}},
        {"Big5 SRT in MKV", {{traditional, "BIG5", "srt"}}, "copy", "mkv", {traditional}},
        {"Shift_JIS SRT in MKV", {{japanese, "SHIFT_JIS", "srt"}}, "copy", "mkv", {japanese}},
        {"UTF-8 SRT in MKV",
         {{simplified, "UTF-8", "srt"}, {french, "UTF-8", "srt"}},
         "copy",
         "mkv",
         {simplified, french}},
        {"three tracks in three encodings",
         {{french, "WINDOWS-1252", "srt"},
          {simplified, "GB18030", "srt"},
          {traditional, "BIG5", "srt"}},
         "copy",
         "mkv",
         {french, simplified, traditional}},
        {"mov_text made from a GBK file",
         {{simplified, "GBK", "srt"}},
         "mov_text",
         "mp4",
         {simplified}},
    };
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const JobOutcome outcome = batch.convert(make("row-" + std::to_string(i), row));
        EXPECT_EQ(outcome.result, JobResult::converted)
            << row.name << ": " << outcome.reason.english;
        if (outcome.result != JobResult::converted) {
            continue;
        }
        for (std::size_t track = 0; track < row.expected.size(); ++track) {
            EXPECT_EQ(webvtt_cues(outcome.output_path, static_cast<int>(track)),
                      row.expected[track])
                << row.name << ", track " << track;
        }
        EXPECT_EQ(english_texts(outcome.notes), row.notes) << row.name;
    }
}

// A cue may hold any text: ffmpeg's own error lines, with and without their
// prefixes, its progress keys, each on a line of its own or all on one. ffmpeg
// echoes a cue it cannot recode raw, line breaks and all, as its own error.
// None of it changes the verdict: each file converts, whole, as the same file
// without such a cue does (the rows above).
TEST_F(SubtitleEncodings, NoCueCanForgeTheVerdict) {
    const std::vector<std::string> forged = {
        "[error] Error writing trailer of x: No space left on device",
        "[error] Error closing file x: Disk quota exceeded",
        "[error] av_interleaved_write_frame(): File too large",
        "Error writing trailer of x: No space left on device",
        "[in#0 @ 0x1] [error] Error during demuxing: Input/output error",
        "[out#0/webm @ 0x1] [error] Error writing trailer: No space left on device",
        "[matroska,webm @ 0x1] [error] Read error",
        "[fatal] Conversion failed!",
        "total_size=99999999999",
        "out_time=00:00:00.100000",
        "progress=end",
    };
    std::string on_lines;
    std::string on_one_line;
    for (const std::string& line : forged) {
        on_lines += "\n" + line;
        on_one_line += "; " + line;
    }
    const auto with = [](std::vector<std::string> cues, const std::string& cue) {
        cues.insert(cues.begin() + 2, cue);
        return cues;
    };
    const std::vector<Row> rows = {
        {"UTF-8, a line each",
         {{with(simplified, "x" + on_lines), "UTF-8", "srt"}},
         "copy",
         "mkv",
         {}},
        {"UTF-8, on one line",
         {{with(simplified, on_one_line), "UTF-8", "srt"}},
         "copy",
         "mkv",
         {}},
        {"GBK, a line each", {{with(simplified, "x" + on_lines), "GBK", "srt"}}, "copy", "mkv", {}},
        {"GBK, a cue that cannot be recoded",
         {{with(simplified, "@@" + on_lines), "GBK", "srt"}},
         "copy",
         "mkv",
         {}},
        {"GBK, a cue that cannot be recoded, on one line",
         {{with(simplified, "@@" + on_one_line), "GBK", "srt"}},
         "copy",
         "mkv",
         {}},
    };
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JobOutcome outcome = batch.convert(make("forged-" + std::to_string(i), rows[i]));
        EXPECT_EQ(outcome.result, JobResult::converted)
            << rows[i].name << ": " << outcome.reason.english;
        if (outcome.result == JobResult::converted) {
            EXPECT_EQ(command_output("ffprobe -v error -show_entries format=duration -of "
                                     "default=nw=1:nk=1 '" +
                                     outcome.output_path + "'")
                          .substr(0, 3),
                      "2.0")
                << rows[i].name;
        }
    }
}

// ffmpeg converts mov_text as UTF-8 whatever it is told, so an MP4 whose
// subtitles hold cp1252 bytes (written by a tool that did not convert them)
// loses the cues that are not plain ASCII: the outcome says so.
TEST_F(SubtitleEncodings, CuesThatCannotBeReadAreNamedInANote) {
    // mov_text from ASCII stand-ins of the same lengths, then the bytes put in.
    std::vector<std::string> legacy;
    std::vector<std::string> stand_ins;
    for (std::size_t i = 0; i < 3; ++i) {
        legacy.push_back(encode(french[i], "WINDOWS-1252"));
        stand_ins.push_back(i == 0 ? legacy[i] : std::string(legacy[i].size(), char('A' + i)));
    }
    const Row stand_in{"stand-ins", {{stand_ins, "UTF-8", "srt"}}, "mov_text", "mp4", {}};
    const std::string source = make("mov-text-cp1252", stand_in);
    std::string bytes;
    {
        std::ifstream file(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    for (std::size_t i = 1; i < 3; ++i) {
        const std::size_t at = bytes.find(stand_ins[i]);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(stand_ins[i], at + 1), std::string::npos);
        bytes.replace(at, legacy[i].size(), legacy[i]);
    }
    std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;

    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    const JobOutcome outcome = batch.convert(source);
    ASSERT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    EXPECT_EQ(webvtt_cues(outcome.output_path, 0), std::vector<std::string>{"Hello there"});
    EXPECT_EQ(english_texts(outcome.notes),
              std::vector<std::string>{
                  "Subtitle track 1: 2 of 3 cues left out, their text could not be read"});
}

}  // namespace

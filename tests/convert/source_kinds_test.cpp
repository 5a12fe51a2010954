// Kinds of source people have, made at test time by the real ffmpeg, each
// converted by the job with the real ffmpeg and its result read back by
// ffprobe: streams and their order, channels, size, pixel format, profile,
// alpha and languages; idet and the parity for interlaced sources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/batch/conversion_batch.h"
#include "convert/plan/encoder_command.h"
#include "convert/plan/plan_encoding.h"
#include "convert/probe/source_probe.h"
#include "convert/process/process_output.h"
#include "english_texts.h"
#include "result_tracks.h"

namespace {

// The trailing space lets options follow directly. Each command goes through a shell, so whatever
// is appended must carry its own quoting. -y overwrites an existing file without asking. The level
// error hides what idet and psnr print, so the commands that read their results add a later -v
// info.
const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y ";

// A moving picture, tiny and short: the encoder's speed is fixed by the vector.
std::string picture(const std::string& size, const std::string& rate = "10",
                    const std::string& duration = "0.5") {
    // Ends in a space so that several inputs can be chained. ffmpeg numbers them in that order,
    // which the -map options of the rows rely on. The defaults give 5 frames: 10 a second for 0.5
    // s.
    return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + ":duration=" + duration + " ";
}

// testsrc2 rounds its size to even; testsrc does not.
std::string odd_picture(const std::string& size) {
    return "-f lavfi -i testsrc=size=" + size + ":rate=10:duration=0.2 ";
}

// The double quotes keep the shell from reading the parentheses in layouts such as 5.1(side).
// aformat makes ffmpeg turn the sine's single channel into the wanted layout.
std::string sound(const std::string& layout, const std::string& duration = "0.5") {
    return "-f lavfi -i \"sine=duration=" + duration + ",aformat=channel_layouts=" + layout + "\" ";
}

// One line per stream of a result: "video 160x90 yuv420p Profile 0",
// "audio 6 5.1 eng", "subtitle webvtt ger"; alpha and language where tagged.
std::vector<std::string> streams(const std::string& path) {
    return result_tracks(path, VideoDetail::format);
}

// A source to make and what its conversion must give. Both lists are compared whole and in order,
// so a row that leaves notes out demands that the conversion reports none.
struct Row {
    const char* name;
    std::string make;  // ffmpeg's inputs and options; the source's path follows
    const char* extension;
    std::vector<std::string> expected;
    std::vector<std::string> notes = {};
};

// All tests of the suite share one scratch directory, and make overwrites, so file names must
// differ between tests as well as within one.
class SourceKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's in place, so it needs a modifiable string.
        // The path is kept only once the directory exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-kinds-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        std::ofstream(scratch_ + "/en.srt") << "1\n00:00:00,000 --> 00:00:00,400\nHello\n";
        std::ofstream(scratch_ + "/de.srt") << "1\n00:00:00,000 --> 00:00:00,400\nHallo\n";
    }
    static void TearDownTestSuite() {
        // With an error code remove_all reports a failure there instead of throwing, so a leftover
        // directory does not fail the run.
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // Returns the path even when ffmpeg fails: an ASSERT cannot be used in a function that returns
    // a value. The failure is recorded here under the file's name, and the caller goes on with a
    // missing or broken source.
    static std::string make(const std::string& name, const std::string& options) {
        const std::string path = scratch_ + "/" + name;
        EXPECT_EQ(std::system((ffmpeg + options + " '" + path + "'").c_str()), 0) << name;
        return path;
    }

    // Static because googletest builds a new fixture object for each test, while the directory is
    // made once, before the first.
    static inline std::string scratch_;
};

TEST_F(SourceKinds, EachKindConvertsFaithfully) {
    // setparams only marks the frames and leaves the pixels as they are. Rows about colour leave
    // it out or set other tags.
    const std::string bt709 =
        "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    // Audio of 2.1 becomes 5.1 without a note, while 16 channels become 8 with one. Cover art
    // comes first in its source, yet only the film is expected in the result. Odd sizes must
    // survive unrounded. The 10-bit 4:2:2 source stays 10-bit in Profile 2, but the 10-bit PQ one
    // comes out as 8-bit Profile 0.
    const std::vector<Row> rows = {
        {"the common case",
         picture("160x90") + sound("stereo") + "-vf " + bt709 + " -c:v libx264 -c:a aac",
         "mp4",
         {"video 160x90 yuv420p Profile 0", "audio 2 stereo"}},
        {"two languages of film sound, two text subtitles",
         picture("160x90") + sound("5.1(side)") + sound("stereo") + "-i " + scratch_ +
             "/en.srt -i " + scratch_ +
             "/de.srt -map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -c:a:0 ac3 -c:a:1 aac "
             "-c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
             "-metadata:s:s:0 language=eng -metadata:s:s:1 language=ger -vf " +
             bt709,
         "mkv",
         {"video 160x90 yuv420p Profile 0", "audio 6 5.1 eng", "audio 2 stereo fre",
          "subtitle webvtt eng", "subtitle webvtt ger"}},
        {"layouts libopus refuses",
         picture("160x90") + sound("7.1(wide)") + sound("2.1") + sound("hexadecagonal") +
             "-map 0 -map 1 -map 2 -map 3 -c:v libx264 -c:a pcm_s16le "
             "-vf " +
             bt709,
         "mkv",
         {"video 160x90 yuv420p Profile 0", "audio 8 7.1", "audio 6 5.1", "audio 8 7.1"},
         {"Audio track 3 mixed down from 16 channels to 7.1 (Opus holds at most 8)"}},
        {"cover art before the film",
         "-f lavfi -i color=red:size=300x300:rate=1:duration=1 " + picture("160x90") +
             sound("mono") +
             "-map 0 -map 1 -map 2 -c:v:0 mjpeg -c:v:1 libx264 -disposition:v:0 attached_pic "
             "-c:a aac -vf " +
             bt709,
         "mp4",
         {"video 160x90 yuv420p Profile 0", "audio 1 mono"}},
        {"odd size, untagged SD through zscale",
         odd_picture("853x479") + "-vf format=yuv420p -c:v ffv1",
         "mkv",
         {"video 853x479 yuv420p Profile 0"}},
        {"odd size, full range",
         odd_picture("641x481") + "-vf format=yuvj420p,setparams=range=pc -c:v ffv1",
         "mkv",
         {"video 641x481 yuv420p Profile 0"}},
        {"odd size PQ, matrix untagged",
         odd_picture("1279x719") +
             "-vf format=yuv420p10le,setparams=range=tv:color_primaries=bt2020:color_trc=smpte2084"
             " -c:v ffv1",
         "mkv",
         {"video 1279x719 yuv420p Profile 0"}},
        {"4:2:2 10-bit",
         picture("160x90") + "-vf format=yuv422p10le," + bt709 + " -c:v ffv1",
         "mkv",
         {"video 160x90 yuv420p10le Profile 2"}},
        {"4:4:4 H.264",
         picture("160x90") + "-vf format=yuv444p," + bt709 + " -c:v libx264",
         "mp4",
         {"video 160x90 yuv420p Profile 0"}},
        {"4:4:4 SD by zscale",
         picture("160x90") + "-vf format=yuv444p,setparams=colorspace=smpte170m -c:v libx264",
         "mp4",
         {"video 160x90 yuv420p Profile 0"}},
        {"alpha, ProRes 4444 untagged SD",
         picture("160x90") + "-vf format=rgba,colorchannelmixer=aa=0.5,format=yuva444p10le "
                             "-c:v prores_ks -profile:v 4444",
         "mov",
         {"video 160x90 yuv420p Profile 0 alpha"}},
        {"alpha, QuickTime Animation BT.709",
         picture("160x90") + "-vf format=argb -c:v qtrle",
         "mov",
         {"video 160x90 yuv420p Profile 0 alpha"}},
        {"SMPTE 240M",
         picture("160x90") + "-vf setparams=range=tv:color_primaries=smpte240m:color_trc=smpte240m:"
                             "colorspace=smpte240m -c:v libx264",
         "mp4",
         {"video 160x90 yuv420p Profile 0"}},
    };
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // The index keeps the sources apart, as in kind-0.mp4 and kind-1.mkv; the row's name, with
        // its spaces and commas, serves only for messages.
        const std::string source =
            make("kind-" + std::to_string(i) + "." + row.extension, row.make);
        const JobOutcome outcome = batch.convert(source);
        // A failed conversion ends the test at this row, as there is no result to read. The two
        // checks after it let the remaining rows run.
        ASSERT_EQ(outcome.result, JobResult::converted)
            << row.name << ": " << outcome.reason.english;
        EXPECT_EQ(streams(outcome.output_path), row.expected) << row.name;
        EXPECT_EQ(english_texts(outcome.notes), row.notes) << row.name;
    }
}

// Colour conversions' tags and the common case's vector, from the real probe.
TEST_F(SourceKinds, MendedColourDecisionsFromTheRealProbe) {
    RunningEncoders encoders;
    SourceReader reader(READER_PATH);
    // Makes a one-frame source, 0.1 s at 10 a second, and plans it from what the probe finds. The
    // options come after the input, so they apply to the file being written.
    const auto plan = [&](const std::string& name, const std::string& options) {
        return plan_encoding(
            probe_source(make(name, picture("1280x536", "10", "0.1") + options), reader, encoders),
            true);
    };
    // Scope film at 720p, untagged: HD, so today's vector.
    EXPECT_EQ(encoder_command("in", "out", plan("scope.mkv", "-c:v ffv1")),
              encoder_command("in", "out", ColourChoice{}));
    // The source names its primaries and transfer but no matrix, so the input matrix in the filter
    // has to be worked out from those two.
    EXPECT_NE(video_filter(plan("pq.mkv",
                                "-vf format=yuv420p10le,setparams=color_primaries=bt2020:"
                                "color_trc=smpte2084 -c:v ffv1"))
                  .find("min=2020_ncl"),
              std::string::npos);
    // The filter's value has one more zero than the tag: smpte240m for setparams, smpte2400m for
    // min.
    EXPECT_NE(video_filter(plan("240m.mkv", "-vf setparams=colorspace=smpte240m -c:v ffv1"))
                  .find("min=smpte2400m"),
              std::string::npos);
}

// Without zscale the colorspace filter takes an odd size too, and keeps it.
TEST_F(SourceKinds, TheColorspaceFallbackKeepsAnOddSize) {
    RunningEncoders encoders;
    SourceReader reader(READER_PATH);
    const std::string source =
        make("odd-fallback.mkv", odd_picture("853x479") + "-vf format=yuv420p -c:v ffv1");
    // False stands for an ffmpeg without zscale, whatever the installed one has. The command is
    // then run directly with this plan, so that choice reaches the result.
    const EncoderPlan plan = plan_encoding(probe_source(source, reader, encoders), false);
    EXPECT_TRUE(plan.colour.without_zscale);
    const std::string result = scratch_ + "/odd-fallback.webm";
    ASSERT_TRUE(process_output(encoder_command(source, result, plan), encoders));
    EXPECT_EQ(streams(result), std::vector<std::string>{"video 853x479 yuv420p Profile 0"});
}

// Moving interlaced tape, made from 50 or 60 pictures a second woven into
// fields. The result must show no combing, and each of its frames must be the
// first field's picture: the wrong parity would show the second's.
TEST_F(SourceKinds, InterlacedTapeIsDeinterlacedInItsOwnParity) {
    // Each pair of pictures becomes one frame: 50 a second for 0.4 s is 20 pictures, hence 10
    // interlaced frames.
    const struct {
        const char* name;
        const char* size;
        const char* field_rate;
        const char* weave;  // interlace filter's field order
        const char* encode;
        const char* extension;
    } tapes[] = {
        {"DV PAL", "720x576", "50", "bff", "-pix_fmt yuv420p -c:v dvvideo", "dv"},
        {"DV NTSC", "720x480", "60000/1001", "bff", "-pix_fmt yuv411p -c:v dvvideo", "avi"},
        // testsrc2's fine detail reads as combing to idet below SD size.
        {"interlaced H.264, SD", "720x576", "50", "tff",
         "-c:v libx264 -flags +ildct+ilme -pix_fmt yuv420p", "mkv"},
    };
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (const auto& tape : tapes) {
        // Weave and size make the name, as in truth-bff720x576.mkv, so a new tape needs a new pair
        // of them or it overwrites another's files. ffv1 is lossless, which keeps the reference
        // exact.
        const std::string truth = scratch_ + "/truth-" + tape.weave + tape.size + ".mkv";
        ASSERT_EQ(std::system((ffmpeg + "-f lavfi -i testsrc2=size=" + tape.size +
                               ":rate=" + tape.field_rate + ":duration=0.4 -c:v ffv1 " + truth)
                                  .c_str()),
                  0);
        const std::string source =
            make(std::string("tape-") + tape.weave + tape.size + "." + tape.extension,
                 "-i " + truth + " -vf interlace=scan=" + tape.weave + " " + tape.encode);
        const JobOutcome outcome = batch.convert(source);
        ASSERT_EQ(outcome.result, JobResult::converted)
            << tape.name << ": " << outcome.reason.english;

        const std::string idet =
            command_output(ffmpeg + "-v info -i '" + outcome.output_path +
                           "' -vf idet -f null - 2>&1 | grep 'Multi frame detection'");
        const std::size_t progressive = idet.find("Progressive:");
        // Must come before the numbers are read: with no idet line the searches below find nothing
        // and substr would throw on the empty text. Frames idet leaves undetermined are not
        // counted against the result.
        ASSERT_NE(progressive, std::string::npos) << tape.name << idet;
        const int tff = std::stoi(idet.substr(idet.find("TFF:") + 4));
        const int bff = std::stoi(idet.substr(idet.find("BFF:") + 4));
        EXPECT_EQ(tff + bff, 0) << tape.name << ": " << idet;

        // The plan's parity against the other one, by luma PSNR to the first
        // field's picture (every other picture of the truth).
        RunningEncoders encoders;
        SourceReader reader(READER_PATH);
        const std::string chosen =
            plan_encoding(probe_source(source, reader, encoders), true).deinterlace;
        // An empty choice would otherwise pass for bff below, and so agree with the two DV tapes.
        ASSERT_FALSE(chosen.empty()) << tape.name;
        // bwdif gives one picture per frame, and select keeps pictures 0, 2, 4 and so on, the
        // first field of each pair under either weave. Both sides become yuv444p because psnr
        // needs equal formats, and the DV NTSC source is yuv411p.
        const auto likeness = [&](const std::string& parity) {
            const std::string log = command_output(
                ffmpeg + "-v info -i '" + source + "' -i " + truth +
                " -lavfi \"[0]bwdif=mode=send_frame:parity=" + parity +
                ",format=yuv444p[a];[1]select='not(mod(n\\,2))',format=yuv444p[b];[a][b]psnr\""
                " -f null - 2>&1");
            // The last match is the summary over all frames. If the chosen parity yields none, its
            // 0.0 fails the final comparison.
            const std::size_t at = log.rfind(" y:");
            return at == std::string::npos ? 0.0 : std::stod(log.substr(at + 3));
        };
        const bool chose_tff = chosen.ends_with("tff");
        const double right = likeness(chose_tff ? "tff" : "bff");
        const double wrong = likeness(chose_tff ? "bff" : "tff");
        EXPECT_EQ(chose_tff, std::string(tape.weave) == "tff") << tape.name;
        // The margin keeps near-equal scores from counting: against 30 dB for the other parity,
        // the chosen one must exceed 31.5.
        EXPECT_GT(right, wrong + 1.5) << tape.name << ": " << right << " dB against " << wrong;
    }
}

}  // namespace

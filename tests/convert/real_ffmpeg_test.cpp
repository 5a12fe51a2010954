// Real conversions with the installed ffmpeg and ffprobe: the argument vector,
// with the colour conversion that the probe chooses for the generated clip
// (untagged SD), must be one that ffmpeg accepts and that yields VP9, Opus and
// BT.709 tags, nothing on the program's standard input may reach the
// encoder, and an encoder paused mid-way goes on to the whole result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "command_output.h"
#include "convert/job/transcode_job.h"
#include "fake_ffmpeg_fixture.h"
#include "process_state.h"

namespace {

std::string make_scratch() {
    std::string scratch = (std::filesystem::temp_directory_path() / "vc-real-XXXXXX").string();
    EXPECT_NE(::mkdtemp(scratch.data()), nullptr);
    return scratch;
}

// A generated clip at 10 frames a second, with the date a phone would have
// shot it and a title.
int make_clip(const std::string& path, const std::string& seconds) {
    return std::system(("ffmpeg -nostdin -hide_banner -loglevel error"
                        " -f lavfi -i testsrc2=size=160x120:rate=10:duration=" +
                        seconds + " -f lavfi -i sine=frequency=440:duration=" + seconds +
                        " -c:v mpeg4 -c:a aac -metadata creation_time=2024-05-01T10:00:00.000000Z"
                        " -metadata title=Holiday '" +
                        path + "'")
                           .c_str());
}

double duration_of(const std::string& path) {
    const std::string text = command_output(
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
    return text.empty() ? -1 : std::stod(text);
}

// This process's children whose command is ffmpeg.
std::vector<pid_t> ffmpeg_children() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "ffmpeg") {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

// What ffprobe reads of a result: its duration and its video frames, counted.
std::string duration_and_frames(const std::string& path) {
    return command_output(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "format=duration:stream=nb_read_frames -of compact '" +
        path + "'");
}

TEST(RealFfmpeg, ConvertsAGeneratedClipToVp9OpusWithBt709Tags) {
    const std::string scratch = make_scratch();
    const std::string input = scratch + "/clip one.mp4";
    const std::string output = scratch + "/clip one.webm";
    ASSERT_EQ(make_clip(input, "1"), 0);

    Recorder recorder;
    TestBatch batch;
    run_transcode_job(input, recorder.printer(), batch.shared());
    const auto lines = recorder.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("Processing " + input + ": 00:00:")) << lines.front();
    EXPECT_EQ(lines.back(), "\n\u2705 Completed: " + output + "\n");

    EXPECT_EQ(command_output("ffprobe -v error -show_entries "
                             "stream=codec_type,codec_name,color_primaries,color_transfer,"
                             "color_space -of compact '" +
                             output + "'"),
              "stream|codec_name=vp9|codec_type=video|color_space=bt709|color_transfer=bt709|"
              "color_primaries=bt709\n"
              "stream|codec_name=opus|codec_type=audio\n");
    // The date it was shot, which libraries sort by, with the tags ffmpeg
    // keeps of its own accord.
    EXPECT_EQ(command_output("ffprobe -v error -show_entries format_tags=creation_time,title -of "
                             "compact '" +
                             output + "'"),
              "format|tag:title=Holiday|tag:creation_time=2024-05-01T10:00:00.000000Z\n");
    std::filesystem::remove_all(scratch);
}

// ffmpeg takes a "q" on its standard input as "stop now", and still exits 0
// with a truncated result. One waiting on the program's standard input (here
// the test's) must not shorten the conversion.
TEST(RealFfmpeg, AQOnTheProgramsStandardInputDoesNotCutTheConversionShort) {
    const std::string scratch = make_scratch();
    const std::string input = scratch + "/clip.mp4";
    const std::string output = scratch + "/clip.webm";
    ASSERT_EQ(make_clip(input, "3"), 0);

    int keys[2];
    ASSERT_EQ(::pipe(keys), 0);
    ASSERT_EQ(::write(keys[1], "q", 1), 1);
    const int saved_stdin = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
    Recorder recorder;
    TestBatch batch;
    run_transcode_job(input, recorder.printer(), batch.shared());
    ::dup2(saved_stdin, STDIN_FILENO);
    for (int fd : {saved_stdin, keys[0], keys[1]}) {
        ::close(fd);
    }

    const auto lines = recorder.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "\n\u2705 Completed: " + output + "\n");
    EXPECT_NEAR(duration_of(output), duration_of(input), 0.1);  // one frame
    std::filesystem::remove_all(scratch);
}

// Paused at its first report of progress, the encoder is stopped, not ended;
// resumed, it goes on where it was, and the result is as whole as that of a
// run without a pause.
TEST(RealFfmpeg, AnEncoderPausedMidwayConvertsTheWholeFile) {
    const std::string scratch = make_scratch();
    const std::string input = scratch + "/paused.mp4";
    const std::string unpaused = scratch + "/unpaused.mp4";
    ASSERT_EQ(make_clip(input, "30"), 0);
    std::filesystem::copy_file(input, unpaused);

    Recorder unpaused_recorder;
    TestBatch unpaused_batch;
    ASSERT_EQ(
        run_transcode_job(unpaused, unpaused_recorder.printer(), unpaused_batch.shared()).result,
        JobResult::converted);

    TestBatch batch;
    std::atomic<double> paused_at{-1};
    JobHooks hooks;
    // Paused from the job's own thread as the report comes: the encoder has
    // not gone further than it tells. The last report, of the whole, would
    // come too late.
    hooks.encoded = [&](double seconds) {
        if (paused_at.load() < 0 && seconds > 0 && seconds < 25) {
            batch.encoders.pause_all();
            paused_at.store(seconds);
        }
    };
    Recorder recorder;
    JobOutcome outcome;
    std::atomic<bool> ended{false};
    std::thread job([&] {
        outcome = run_transcode_job(input, recorder.printer(), batch.shared(), hooks);
        ended.store(true);
    });
    ASSERT_TRUE(wait_until([&] { return paused_at.load() >= 0 || ended.load(); }));
    const std::vector<pid_t> encoders = ffmpeg_children();
    const bool paused_midway = paused_at.load() >= 0 && encoders.size() == 1;
    if (paused_midway) {
        EXPECT_TRUE(wait_until([&] { return process_state(encoders[0]) == 'T'; }));
    }
    batch.encoders.resume_all();
    job.join();
    ASSERT_TRUE(paused_midway) << "no report came mid-way";
    EXPECT_EQ(outcome.result, JobResult::converted);
    EXPECT_EQ(recorder.lines().back(), "\n\u2705 Completed: " + scratch + "/paused.webm\n");
    // Not one frame lost, none made twice.
    EXPECT_EQ(duration_and_frames(scratch + "/paused.webm"),
              duration_and_frames(scratch + "/unpaused.webm"));
    EXPECT_NE(duration_and_frames(scratch + "/paused.webm"), "");
    std::filesystem::remove_all(scratch);
}

// A file that is no video at all: the reason is ffmpeg's own last error, on
// its own line under the Failed line, and in the outcome for the window.
TEST(RealFfmpeg, AFailureCarriesFfmpegsOwnReason) {
    const std::string scratch = make_scratch();
    const std::string input = scratch + "/notes.mp4";
    std::ofstream(input) << "shopping: milk, eggs\n";

    Recorder recorder;
    TestBatch batch;
    const JobOutcome outcome = run_transcode_job(input, recorder.printer(), batch.shared());
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english, "Invalid data found when processing input");
    EXPECT_EQ(recorder.lines(), std::vector<std::string>{"\n\u274C Failed: " + input + "\n    " +
                                                         outcome.reason.english + "\n"});
    std::filesystem::remove_all(scratch);
}

// An MP4 encrypted as streaming services and DRM'd downloads are (CENC): told
// from the container's own marks before any encoder starts, where ffmpeg would
// decode the encrypted bytes as damage and blame the download.
TEST(RealFfmpeg, AnEncryptedSourceFailsAsEncrypted) {
    const std::string scratch = make_scratch();
    const std::string input = scratch + "/rented.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error"
                           " -f lavfi -i testsrc2=size=160x120:rate=10:duration=1"
                           " -f lavfi -i sine=duration=1 -c:v libx264 -c:a aac"
                           " -encryption_scheme cenc-aes-ctr"
                           " -encryption_key 76a6c65c5ea762046bd749a2e632ccbb"
                           " -encryption_kid a7e61c373e219033c21091fa607bf3b8 '" +
                           input + "'")
                              .c_str()),
              0);
    Recorder recorder;
    TestBatch batch;
    JobHooks hooks;
    bool encoder_started = false;
    hooks.started = [&] { encoder_started = true; };
    const JobOutcome outcome = run_transcode_job(input, recorder.printer(), batch.shared(), hooks);
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english, "the source is encrypted (DRM); it cannot be converted");
    EXPECT_EQ(outcome.reason.chinese, "源文件已加密（DRM），无法转换");
    EXPECT_FALSE(encoder_started);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch), {}), 1);
    std::filesystem::remove_all(scratch);
}

}  // namespace

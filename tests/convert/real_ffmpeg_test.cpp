// One real conversion with the installed ffmpeg: the argument vector must be
// one that ffmpeg accepts and that yields VP9, Opus and BT.709 tags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/transcode_job.h"
#include "fake_ffmpeg_fixture.h"

namespace {

std::string command_output(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

TEST(RealFfmpeg, ConvertsAGeneratedClipToVp9OpusWithBt709Tags) {
    std::string scratch = (std::filesystem::temp_directory_path() / "vc-real-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
    const std::string input = scratch + "/clip one.mp4";
    const std::string output = scratch + "/clip one.webm";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error"
                           " -f lavfi -i testsrc=size=160x120:rate=10:duration=1"
                           " -f lavfi -i sine=frequency=440:duration=1"
                           " -c:v mpeg4 -c:a aac '" +
                           input + "'")
                              .c_str()),
              0);

    Recorder recorder;
    RunningEncoders encoders;
    run_transcode_job(input, recorder.printer(), encoders);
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
    std::filesystem::remove_all(scratch);
}

}  // namespace

// What an encoder run leaves to judge it by: its exit and the tail of its
// messages, without the progress reports that make up most of its output.
#include "convert/job/encoder_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "convert/io/output_tail.h"

namespace {

EncoderRun run_script(const std::string& script, std::vector<std::string>* seen = nullptr) {
    EncoderProcess process = EncoderProcess::start({"sh", "-c", script});
    return run_to_end(process, [&](std::string_view line) {
        if (seen != nullptr) {
            seen->emplace_back(line);
        }
    });
}

TEST(EncoderRun, KeepsTheLastMessagesButNoProgressReports) {
    std::vector<std::string> seen;
    const EncoderRun run = run_script(
        "printf 'ffmpeg version 5.1\\n'; "
        "for i in $(seq 1 30); do printf 'message %s\\n' $i; done; "
        "printf 'frame=   24 fps=0.0 q=0.0 size=       1kB time=00:00:01.00\\r'; "
        "printf 'out_time=00:00:01.000000\\nprogress=continue\\nstream_0_0_q=1.0\\n'; "
        "printf 'size=      10kB time=00:00:02.00 bitrate=  40.0kbits/s\\r'; "
        "printf '[out#0/webm @ 0x1] Error writing trailer: No space left on device\\n'; "
        "printf 'progress=end'; exit 3",
        &seen);

    EXPECT_FALSE(run.exited_with_success());
    EXPECT_EQ(run.describe_exit().english, "ffmpeg exited with status 3");
    ASSERT_EQ(run.tail.size(), OutputTail::kMaxLines);
    EXPECT_EQ(run.tail.front(), "message 12");
    EXPECT_EQ(run.tail.back(), "[out#0/webm @ 0x1] Error writing trailer: No space left on device");
    // Every line still reaches the caller, the last one without a line end too.
    EXPECT_EQ(seen.size(), 38U);
    EXPECT_EQ(seen.back(), "progress=end");
}

TEST(EncoderRun, BoundsTheTailInBytes) {
    const EncoderRun run = run_script(
        "for i in 1 2 3; do head -c 3000 /dev/zero | tr '\\0' x; echo; done; "
        "head -c 9000 /dev/zero | tr '\\0' y; echo");
    EXPECT_TRUE(run.exited_with_success());
    std::size_t bytes = 0;
    for (const auto& line : run.tail) {
        bytes += line.size();
    }
    EXPECT_LE(bytes, OutputTail::kMaxBytes);
    ASSERT_EQ(run.tail.size(), 1U);
    EXPECT_EQ(run.tail.back(), std::string(OutputTail::kMaxBytes, 'y'));
}

TEST(EncoderRun, NamesTheSignalThatEndedIt) {
    const EncoderRun run = run_script("kill -9 $$");
    EXPECT_EQ(run.describe_exit().english, "ffmpeg was killed by signal 9");
    EXPECT_TRUE(run.tail.empty());
}

TEST(EncoderRun, TellsProgressReportsFromMessages) {
    for (const char* progress :
         {"out_time=00:00:01.000000", "progress=end", "fps=29.97", "stream_0_0_q=28.0", "speed=N/A",
          "frame=  24 fps=0.0 q=0.0", "size=      10kB time=00:00:02.00"}) {
        EXPECT_TRUE(is_progress_line(progress)) << progress;
    }
    for (const char* message :
         {"Error writing trailer of out.webm: No space left on device",
          "[matroska @ 0x55] Invalid channel layout 5.1(side) for specified mapping family -1",
          "x=1 out_time=2", "=", "moov atom not found", "Error: x=1"}) {
        EXPECT_FALSE(is_progress_line(message)) << message;
    }
}

// What ffmpeg reports having written is its last progress report's
// total_size, which comes after anything it echoed of the source: an earlier
// one, whoever printed it, does not count.
TEST(EncoderRun, TakesTheBytesOfTheLastProgressReport) {
    const EncoderRun run = run_script(
        "echo 'Unable to recode subtitle event \"x' >&2; echo 'total_size=99999999999' >&2; "
        "echo 'total_size=N/A'; echo 'x\" from GB18030 to UTF-8' >&2; echo total_size=4096; "
        "echo progress=end");
    ASSERT_TRUE(run.reported_bytes);
    EXPECT_EQ(*run.reported_bytes, 4096U);
    EXPECT_EQ(reported_size("total_size=N/A"), std::nullopt);
    EXPECT_EQ(reported_size("total_size=12x"), std::nullopt);
    EXPECT_FALSE(run_script("echo progress=end").reported_bytes);
}

}  // namespace

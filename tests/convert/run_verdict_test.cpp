// When a run that ffmpeg calls a success is none, and what a person is told
// about a failure. A sound source must never be failed: the rows without a
// reason are the sound ones.
#include "convert/job/run_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kExitedWith0 = 0;
constexpr int kExitedWith1 = 1 << 8;

struct Case {
    const char* name;
    int wait_status;
    std::vector<std::string> tail;
    double encoded;
    double duration;
    std::string reason;  // "" for a whole result
};

TEST(RunVerdict, FailsWhatTheExitStatusCallsASuccessOnlyWhenTheResultIsNotWhole) {
    const std::string banner = "ffmpeg version 5.1.8-0+deb12u1 Copyright (c) 2000-2025";
    const std::vector<Case> cases = {
        {"sound", kExitedWith0, {banner, "Output #0, webm, to 'x':"}, 2.0, 2.0, ""},
        {"nothing probed", kExitedWith0, {banner}, 1.0, 0, ""},
        {"the container states a slightly longer duration", kExitedWith0, {banner}, 9.6, 10.0, ""},
        {"variable frame rate, audio past the video", kExitedWith0, {banner}, 10.4, 10.0, ""},
        {"a damaged frame in a whole recording",
         kExitedWith0,
         {"[h264 @ 0x55d0c1a2b3c0] error while decoding MB 3 4, bytestream -5"},
         9.9,
         10.0,
         ""},
        {"the disk fills while writing the trailer",
         kExitedWith0,
         {banner, "Error writing trailer of /v/.clip.webm.partial-0: No space left on device",
          "Error closing file /v/.clip.webm.partial-0: No space left on device"},
         2.0,
         2.0,
         "the disk is full (Error closing file /v/.clip.webm.partial-0: No space left on "
         "device)"},
        {"an I/O error",
         kExitedWith0,
         {"[webm @ 0x1] Error writing trailer of x: Input/output error"},
         2.0,
         2.0,
         "the result could not be written (Error writing trailer of x: Input/output error)"},
        {"a packet that could not be written",
         kExitedWith0,
         {"av_interleaved_write_frame(): Broken pipe"},
         2.0,
         2.0,
         "the result could not be written (av_interleaved_write_frame(): Broken pipe)"},
        {"a half-downloaded file",
         kExitedWith0,
         {"[h264 @ 0x55b9cbaff080] Invalid NAL unit size (1274 > 201).",
          "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5] stream 1, offset 0x7b23: partial file"},
         0.94,
         2.0,
         "the source ends early: 0.94 s of 2.00 s converted"},
        {"a source cut during the run",
         kExitedWith0,
         {"[matroska,webm @ 0x5] Read error at pos. 1048576 (0x100000)"},
         10.0,
         20.0,
         "the source ends early: 10.00 s of 20.00 s converted"},
        {"not a video",
         kExitedWith1,
         {banner, "/v/notes.mp4: Invalid data found when processing input"},
         0,
         0,
         "/v/notes.mp4: Invalid data found when processing input"},
        {"an encoder that refuses the layout",
         kExitedWith1,
         {"[libopus @ 0x5] Invalid channel layout 5.1(side) for specified mapping family -1.",
          "Error initializing output stream 0:1 -- Error while opening encoder for output stream "
          "#0:1 - maybe incorrect parameters such as bit_rate, rate, width or height",
          "Conversion failed!"},
         0,
         0,
         "Invalid channel layout 5.1(side) for specified mapping family -1."},
        {"a failure that says nothing",
         kExitedWith1,
         {banner},
         0,
         0,
         "ffmpeg exited with status 1"},
        {"killed", 9, {}, 0, 2.0, "ffmpeg was killed by signal 9"},
        {"a log line that is not UTF-8",
         kExitedWith1,
         {"Unknown tag \xff\xfe"},
         0,
         0,
         "Unknown tag \uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EncoderRun run;
        run.wait_status = c.wait_status;
        run.tail = c.tail;
        run.encoded_seconds = c.encoded;
        EXPECT_EQ(run_failure(run, c.duration).value_or(Message{}).english, c.reason) << c.name;
    }
}

}  // namespace

// Real conversions of sources whose sound has one or two channels in a layout
// other than mono or stereo, made at test time by lavfi: libopus refuses such
// layouts, so each must be mapped without losing a channel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/batch/conversion_batch.h"
#include "convert/plan/audio_layout.h"

namespace {

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y";

struct Row {
    const char* channels;  // as the pan and channelmap filters spell them
    const char* probed;    // ffprobe's name of the source's layout
    const char* result;    // ffprobe's name of the result's layout
    // Per result channel: 'L' loud (the source's first channel), 'q' quiet
    // (its second, 6 dB down), '-' silent.
    const char* levels;
};

const std::vector<Row> rows = {
    {"FL", "1 channels (FL)", "mono", "L"},
    {"FR", "1 channels (FR)", "mono", "L"},
    {"LFE", "1 channels (LFE)", "mono", "L"},
    {"FC+LFE", "2 channels (FC+LFE)", "5.1", "--Lq--"},
    {"FL+LFE", "2 channels (FL+LFE)", "5.1", "--Lq--"},
    {"DL+DR", "downmix", "stereo", "Lq"},
    {"SL+SR", "2 channels (SL+SR)", "stereo", "Lq"},
    {"TFL+TFR", "2 channels (TFL+TFR)", "stereo", "Lq"},
    {"FL+FC", "2 channels (FL+FC)", "stereo", "Lq"},
    {"FC+BC", "2 channels (FC+BC)", "stereo", "Lq"},
};

// The result's channels, each classed by its RMS level.
std::string levels_of(const std::string& result) {
    const std::string log =
        command_output("ffmpeg -nostdin -hide_banner -i '" + result +
                       "' -af astats=measure_overall=none:measure_perchannel=RMS_level"
                       " -f null - 2>&1");
    std::string levels;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("RMS level dB: ");
        if (at == std::string::npos) {
            continue;
        }
        const std::string value = line.substr(at + 14);
        const double db = value.starts_with("-inf") ? -1000 : std::stod(value);
        levels += db > -24 ? 'L' : db > -40 ? 'q' : '-';
    }
    return levels;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

TEST(AudioLayouts, EveryOneOrTwoChannelLayoutConvertsWithEveryChannelKept) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-layouts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string scratch = pattern;
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string channels = row.channels;
        // The first channel at the sine's level, the second (if any) at half.
        const std::string sound =
            channels.find('+') == std::string::npos
                ? "pan=" + channels + "|c0=c0"
                : "pan=stereo|c0=c0|c1=0.5*c0,channelmap=map=0|1:channel_layout=" + channels;
        const std::string source = scratch + "/source-" + std::to_string(i) + ".mov";
        ASSERT_EQ(
            std::system((ffmpeg +
                         " -f lavfi -i testsrc=size=64x64:rate=10:duration=0.4"
                         " -f lavfi -i sine=frequency=440:duration=0.4"
                         " -filter_complex '[1]" +
                         sound + "[a]' -map 0:v -map '[a]' -c:v mpeg4 -c:a pcm_s16le " + source)
                            .c_str()),
            0)
            << channels;
        ASSERT_EQ(trimmed(command_output("ffprobe -v error -select_streams a -show_entries "
                                         "stream=channel_layout -of csv=p=0 " +
                                         source)),
                  row.probed);

        const JobOutcome outcome = batch.convert(source);
        ASSERT_EQ(outcome.result, JobResult::converted)
            << channels << ": " << outcome.reason.english;
        EXPECT_EQ(trimmed(command_output("ffprobe -v error -select_streams a -show_entries "
                                         "stream=codec_name,channel_layout -of csv=p=0 " +
                                         outcome.output_path)),
                  "opus," + std::string(row.result))
            << channels;
        EXPECT_EQ(levels_of(outcome.output_path), row.levels) << channels;
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// Layouts a file rarely carries, or that no muxer here writes, by the filter
// they get.
TEST(AudioLayouts, MapsPairsInAnyOrderAndLeavesMonoAndStereoAlone) {
    const struct {
        const char* layout;
        int channels;
        const char* expected;
    } cases[] = {
        {"mono", 1, ""},
        {"stereo", 2, ""},
        {"", 1, ""},
        {"", 2, ""},
        {"2 channels (FR+FL)", 2, "channelmap=map=1|0:channel_layout=stereo"},
        {"2 channels (DR+DL)", 2, "channelmap=map=1|0:channel_layout=stereo"},
        {"2 channels (LFE+FC)", 2,
         "channelmap=map=1|0:channel_layout=FC+LFE,aformat=channel_layouts=5.1"},
        {"1 channels (BC)", 1, "channelmap=map=0:channel_layout=mono"},
        {"ambisonic 0", 1, "channelmap=map=0:channel_layout=mono"},
        {"2 channels (USR7+USR9)", 2, "channelmap=map=0|1:channel_layout=stereo"},
        {"5.1(side)", 6, "aformat=channel_layouts=5.1"},
        {"5.1", 6, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opus_audio_filter(c.layout, c.channels), c.expected) << c.layout;
    }
}

}  // namespace

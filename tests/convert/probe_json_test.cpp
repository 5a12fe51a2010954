// ffprobe's JSON, as source_probe's command prints it, read into probe fields.
#include "convert/probe/probe_json.h"

#include <gtest/gtest.h>

namespace {

// HEVC from x265 with HDR10 metadata: the side data arrives on the first frame.
constexpr const char* hdr10_hevc = R"({
    "frames": [
        {
            "side_data_list": [
                {
                    "side_data_type": "Mastering display metadata",
                    "red_x": "34000/50000",
                    "red_y": "16000/50000",
                    "green_x": "13250/50000",
                    "green_y": "34500/50000",
                    "blue_x": "7500/50000",
                    "blue_y": "3000/50000",
                    "white_point_x": "15635/50000",
                    "white_point_y": "16450/50000",
                    "min_luminance": "50/10000",
                    "max_luminance": "40000000/10000"
                },
                {
                    "side_data_type": "Content light level metadata",
                    "max_content": 1500,
                    "max_average": 400
                },
                {
                    "side_data_type": "H.26[45] User Data Unregistered SEI message"
                }
            ]
        }
    ],
    "programs": [

    ],
    "streams": [
        {
            "height": 180,
            "pix_fmt": "yuv420p10le",
            "color_range": "tv",
            "color_space": "bt2020nc",
            "color_transfer": "smpte2084",
            "color_primaries": "bt2020"
        }
    ]
})";

// A container that carries the mastering display itself (as MP4 and Matroska
// can) lists it with the stream, in the same form.
constexpr const char* mastering_on_stream = R"({
    "frames": [ { } ],
    "streams": [
        {
            "height": 2160,
            "pix_fmt": "yuv420p10le",
            "color_range": "tv",
            "color_space": "bt2020nc",
            "color_transfer": "smpte2084",
            "color_primaries": "bt2020",
            "side_data_list": [
                {
                    "side_data_type": "Mastering display metadata",
                    "min_luminance": "1/10000",
                    "max_luminance": "10000000/10000"
                }
            ]
        }
    ]
})";

// An untagged FFV1 file: ffprobe leaves the colour fields out altogether.
constexpr const char* untagged = R"({
    "frames": [
        {

        }
    ],
    "programs": [

    ],
    "streams": [
        {
            "height": 180,
            "pix_fmt": "yuv420p"
        }
    ]
})";

// An audio-only file: -select_streams v:0 finds nothing.
constexpr const char* audio_only = R"({
    "frames": [

    ],
    "programs": [

    ],
    "streams": [

    ]
})";

TEST(ProbeJson, ReadsColourFieldsAndFrameSideData) {
    const auto fields = parse_probe_json(hdr10_hevc);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->matrix, "bt2020nc");
    EXPECT_EQ(fields->transfer, "smpte2084");
    EXPECT_EQ(fields->primaries, "bt2020");
    EXPECT_EQ(fields->range, "tv");
    EXPECT_EQ(fields->pixel_format, "yuv420p10le");
    EXPECT_EQ(fields->height, 180);
    EXPECT_DOUBLE_EQ(fields->max_content_light, 1500);
    EXPECT_DOUBLE_EQ(fields->mastering_max_luminance, 4000);
}

TEST(ProbeJson, ReadsStreamSideData) {
    const auto fields = parse_probe_json(mastering_on_stream);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->height, 2160);
    EXPECT_DOUBLE_EQ(fields->mastering_max_luminance, 1000);
    EXPECT_DOUBLE_EQ(fields->max_content_light, 0);
}

TEST(ProbeJson, LeavesMissingFieldsEmpty) {
    const auto fields = parse_probe_json(untagged);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->matrix + fields->transfer + fields->primaries + fields->range, "");
    EXPECT_EQ(fields->pixel_format, "yuv420p");
    EXPECT_EQ(fields->height, 180);
    EXPECT_DOUBLE_EQ(fields->max_content_light + fields->mastering_max_luminance, 0);
}

TEST(ProbeJson, GivesNothingWithoutAVideoStreamOrForGarbage) {
    for (const char* text : {audio_only, "{\n\n}\n", "", "garbage", "[1, 2]", R"({"streams": 3})",
                             R"({"streams": [ {"height": 180)"}) {
        EXPECT_FALSE(parse_probe_json(text)) << text;
    }
}

// ffprobe's first packet, as it lists an MP4 encrypted with CENC and one that
// is not: the container's marks, not the bytes, tell.
TEST(ProbeJson, TellsAnEncryptedSourceByItsFirstPacket) {
    const std::string streams = R"("streams": [{"index": 0, "codec_type": "video"}])";
    const auto encrypted = [&](const std::string& packets) {
        return parse_source_probe("{" + streams + R"(, "packets": )" + packets + "}")->encrypted;
    };
    EXPECT_TRUE(encrypted(
        R"([{"stream_index": 0, "side_data_list": [{"side_data_type": "Encryption info"}]}])"));
    EXPECT_FALSE(encrypted(
        R"([{"stream_index": 0, "side_data_list": [{"side_data_type": "New extradata"}]}])"));
    EXPECT_FALSE(encrypted(R"([{"stream_index": 0}])"));
    EXPECT_FALSE(encrypted("[]"));
    // Asked for packets and frames, ffprobe lists them in one list.
    const std::optional<SourceProbe> both = parse_source_probe(R"({"packets_and_frames": [
        {"type": "packet", "stream_index": 0,
         "side_data_list": [{"side_data_type": "Encryption info"}]},
        {"type": "frame", "stream_index": 0, "interlaced_frame": 1, "top_field_first": 1}],
        "streams": [{"index": 0, "codec_type": "video"}]})");
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->encrypted);
    EXPECT_TRUE(both->video_fields.interlaced_frame);
    EXPECT_TRUE(both->video_fields.top_field_first);
}

}  // namespace

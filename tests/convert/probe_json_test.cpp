// The reader's answer about a source, read into probe fields.
#include "convert/probe/probe_json.h"

#include <gtest/gtest.h>

namespace {

// HEVC from x265 with HDR10 metadata: the light levels arrive on the first frame.
constexpr const char* hdr10_hevc = R"({
    "first_frame": {"stream": 0, "mastering_max_luminance": 4000, "max_content_light": 1500},
    "programmes": [],
    "streams": [
        {
            "index": 0,
            "type": "video",
            "height": 180,
            "pixel_format": "yuv420p10le",
            "range": "tv",
            "matrix": "bt2020nc",
            "transfer": "smpte2084",
            "primaries": "bt2020"
        }
    ]
})";

// A container that carries the mastering display itself (as MP4 and Matroska
// can) lists it with the stream.
constexpr const char* mastering_on_stream = R"({
    "first_frame": {"stream": 0},
    "streams": [
        {
            "index": 0,
            "type": "video",
            "height": 2160,
            "pixel_format": "yuv420p10le",
            "range": "tv",
            "matrix": "bt2020nc",
            "transfer": "smpte2084",
            "primaries": "bt2020",
            "mastering_max_luminance": 1000
        }
    ]
})";

// An untagged FFV1 file: the reader leaves the colour fields out altogether.
constexpr const char* untagged = R"({
    "first_frame": {"stream": 0},
    "programmes": [],
    "streams": [{"index": 0, "type": "video", "height": 180, "pixel_format": "yuv420p"}]
})";

// An audio-only file.
constexpr const char* audio_only = R"({
    "programmes": [],
    "streams": [{"index": 0, "type": "audio", "codec": "aac", "channels": 2}]
})";

// The mastering luminance and the content light level appear only under "first_frame" in this
// input, so the last two checks pass only if the frame's values are merged with those of the
// stream entry. The frame names stream 0, which is the video stream's own index.
TEST(ProbeJson, ReadsColourFieldsAndFrameSideData) {
    const auto fields = parse_probe_json(hdr10_hevc);
    // Fatal on failure, because the lines below dereference the result.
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

// Here the frame entry holds nothing but its stream number, so the 1000 must come from the stream
// entry itself. Neither place gives a content light level, and a missing one reads as 0.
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
    // Joined, the four strings are empty only if each one is, so a single comparison covers them
    // all.
    EXPECT_EQ(fields->matrix + fields->transfer + fields->primaries + fields->range, "");
    EXPECT_EQ(fields->pixel_format, "yuv420p");
    EXPECT_EQ(fields->height, 180);
    EXPECT_DOUBLE_EQ(fields->max_content_light + fields->mastering_max_luminance, 0);
}

// The inputs fail at different depths: no video stream, no streams at all, text that is not JSON,
// a top level that is no object, "streams" that is no array, and JSON cut off midway. The last two
// are well-formed but give a field an unexpected type, a quoted height and a number for the
// picture flag. They must yield nothing, not a result with a default in that field.
TEST(ProbeJson, GivesNothingWithoutAVideoStreamOrForGarbage) {
    for (const char* text :
         {audio_only, "{\n\n}\n", "", "garbage", "[1, 2]", R"({"streams": 3})",
          R"({"streams": [ {"height": 180)", R"({"streams": [{"type": "video", "height": "180"}]})",
          R"({"streams": [{"type": "video", "attached_picture": 1}]})"}) {
        // Not fatal, so the remaining inputs still run; the text is printed to tell which one was
        // accepted.
        EXPECT_FALSE(parse_probe_json(text)) << text;
    }
}

// The reader marks a source whose packets the container marks as encrypted;
// a frame of another stream than the film says nothing of the film.
TEST(ProbeJson, ReadsTheEncryptionMarkAndTheFilmsOwnFirstFrame) {
    // The audio stream comes first, so the film has index 1 and a frame of stream 0 is not the
    // film's.
    const std::string streams = R"("streams": [{"index": 0, "type": "audio"},
                                              {"index": 1, "type": "video", "height": 480}])";
    // Whatever is passed follows the streams array directly, so it has to begin with a comma; an
    // empty string still leaves a complete object.
    const auto probe = [&](const std::string& rest) {
        return parse_source_probe("{" + streams + rest + "}");
    };
    EXPECT_TRUE(probe(R"(, "encrypted": true)")->encrypted);
    // Without the mark the source counts as not encrypted.
    EXPECT_FALSE(probe("")->encrypted);
    const auto film_frame =
        probe(R"(, "first_frame": {"stream": 1, "interlaced": true, "top_field_first": true})");
    ASSERT_TRUE(film_frame);
    EXPECT_TRUE(film_frame->video_fields.interlaced_frame);
    EXPECT_TRUE(film_frame->video_fields.top_field_first);
    // The same interlaced flag, now on the audio stream's index: the probe still succeeds, but the
    // flag must not reach the film's fields.
    const auto other_frame = probe(R"(, "first_frame": {"stream": 0, "interlaced": true})");
    ASSERT_TRUE(other_frame);
    EXPECT_FALSE(other_frame->video_fields.interlaced_frame);
}

// Of several films: the one flagged alone when it is not the first, else the
// largest, the longest of equals (by its stated length, its DURATION tag, or
// its frames at its rate), the first of equals.
TEST(ProbeJson, ChoosesTheMainFilm) {
    // One case: the entries of the streams array without its brackets, and the "index" of the
    // stream that should be chosen.
    struct Row {
        const char* name;
        const char* streams;
        int film;
    };
    // Most rows set one rule against another that would choose differently. The lone flagged film
    // wins with 320 x 240 = 76,800 pixels against 2,073,600, and the 3000 x 3000 cover loses
    // although it is both first and largest. In the frames row both films have 250 frames, which
    // last 10 seconds at a rate of 25 but 50 seconds at 5, so the second is longer.
    const Row rows[] = {
        {"the largest", R"({"index": 0, "type": "video", "width": 320, "height": 240},
                           {"index": 1, "type": "video", "width": 1920, "height": 1080})",
         1},
        {"a later one flagged alone",
         R"({"index": 0, "type": "video", "width": 1920, "height": 1080},
                                         {"index": 1, "type": "video", "width": 320, "height": 240,
                                          "default_track": true})",
         1},
        {"every one flagged: the largest",
         R"({"index": 0, "type": "video", "width": 320, "height": 240, "default_track": true},
            {"index": 1, "type": "video", "width": 1920, "height": 1080, "default_track": true})",
         1},
        {"the first unflagged, two later flagged: the largest, not the first flagged",
         R"({"index": 0, "type": "video", "width": 320, "height": 240},
            {"index": 1, "type": "video", "width": 640, "height": 360, "default_track": true},
            {"index": 2, "type": "video", "width": 1920, "height": 1080, "default_track": true})",
         2},
        {"cover art is no film", R"({"index": 0, "type": "video", "width": 3000, "height": 3000,
                                     "attached_picture": true},
                                    {"index": 1, "type": "video", "width": 320, "height": 240})",
         1},
        {"of one size, the longer by its duration",
         R"({"index": 0, "type": "video", "width": 640, "height": 360, "duration": 10},
            {"index": 1, "type": "video", "width": 640, "height": 360, "duration": 600})",
         1},
        {"of one size, the longer by its duration tag",
         R"({"index": 0, "type": "video", "width": 640, "height": 360, "duration_tag": 10},
            {"index": 1, "type": "video", "width": 640, "height": 360, "duration_tag": 600})",
         1},
        {"of one size, the longer by its frames at its rate",
         R"({"index": 0, "type": "video", "width": 640, "height": 360, "frames": 250,
             "frame_rate": 25},
            {"index": 1, "type": "video", "width": 640, "height": 360, "frames": 250,
             "frame_rate": 5})",
         1},
        {"of equals, the first", R"({"index": 0, "type": "video", "width": 640, "height": 360},
                                    {"index": 1, "type": "video", "width": 640, "height": 360})",
         0},
    };
    for (const Row& row : rows) {
        const auto probe = parse_source_probe(std::string(R"({"streams": [)") + row.streams + "]}");
        // Both levels are checked because the next line dereferences both. A failure ends the test
        // here, leaving later rows untried.
        ASSERT_TRUE(probe && probe->video) << row.name;
        // The chosen film is held as a position in the streams list, so the stream is looked up
        // there first and its own index is what gets compared.
        EXPECT_EQ(probe->streams[*probe->video].index, row.film) << row.name;
    }
}

}  // namespace

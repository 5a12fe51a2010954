// The encoder plan and vector for sources described by hand-written reader
// JSON, for what ffmpeg cannot make here (picture subtitles, cover art first,
// many-channel layouts) and for the decisions themselves.
#include "convert/plan/plan_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/plan/audio_layout.h"
#include "convert/plan/encoder_command.h"
#include "convert/plan/pixel_format.h"
#include "convert/probe/probe_json.h"
#include "english_texts.h"

namespace {

// A film rip as the reader lists it: cover art first, then the film, two
// audio languages (one AC-3 5.1(side)), text and picture subtitles, a font.
// The film's first frame says it is interlaced.
constexpr const char* film_rip = R"j({
    "first_frame": {"stream": 1, "interlaced": true},
    "streams": [
        {"index": 0, "codec": "mjpeg", "type": "video", "width": 600, "height": 600,
         "pixel_format": "yuvj444p", "attached_picture": true},
        {"index": 1, "codec": "h264", "type": "video", "width": 1920, "height": 1080,
         "pixel_format": "yuv420p", "field_order": "unknown",
         "language": "eng"},
        {"index": 2, "codec": "ac3", "type": "audio", "channels": 6,
         "channel_layout": "5.1(side)", "language": "eng"},
        {"index": 3, "codec": "aac", "type": "audio", "channels": 2,
         "channel_layout": "stereo",
         "language": "fre"},
        {"index": 4, "codec": "hdmv_pgs_subtitle", "type": "subtitle", "language": "eng"},
        {"index": 5, "codec": "subrip", "type": "subtitle", "language": "fre"},
        {"index": 6, "codec": "dvd_subtitle", "type": "subtitle", "language": "ger"},
        {"index": 7, "codec": "ttf", "type": "attachment"}
    ],
    "duration": 5400.25
})j";

TEST(PlanEncoding, ReadsEveryStreamAndTheFilmsOwnFrame) {
    const std::optional<SourceProbe> probe = parse_source_probe(film_rip);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->streams.size(), 8u);
    // The video is given as an index into streams. Stream 0 is a video stream too, but its
    // attached_picture flag marks it as cover art, so the film is stream 1.
    ASSERT_TRUE(probe->video);
    EXPECT_EQ(*probe->video, 1u);
    EXPECT_EQ(probe->video_fields.width, 1920);
    // The flags come from first_frame, which names stream 1. It says nothing of top_field_first,
    // and a missing flag reads as false.
    EXPECT_TRUE(probe->video_fields.interlaced_frame);
    EXPECT_FALSE(probe->video_fields.top_field_first);
    EXPECT_EQ(probe->streams[2].channel_layout, "5.1(side)");
    EXPECT_EQ(probe->streams[3].language, "fre");
    EXPECT_TRUE(probe->streams[0].attached_picture);
    EXPECT_DOUBLE_EQ(probe->duration, 5400.25);
}

TEST(PlanEncoding, MapsTheFilmEveryAudioAndTextSubtitlesAndSaysWhatIsLeftOut) {
    const EncoderPlan plan = plan_encoding(parse_source_probe(film_rip), true);
    // Streams 4 and 6 are the picture subtitles the note counts. The cover art at 0 and the font
    // at 7 are dropped as well, but without a note.
    EXPECT_EQ(plan.maps, (std::vector<std::string>{"0:1", "0:2", "0:3", "0:5"}));
    // Filters go by position among the mapped audio tracks. Once one track needs a layout, the
    // others hold an empty entry, so the second entry still belongs to 0:3.
    EXPECT_EQ(plan.audio_filters, (std::vector<std::string>{"aformat=channel_layouts=5.1", ""}));
    EXPECT_TRUE(plan.text_subtitles);
    EXPECT_EQ(english_texts(plan.notes),
              std::vector<std::string>{
                  "2 picture subtitle tracks left out (WebM holds only text subtitles)"});
    // The streams state no durations of their own here, so the length is the one given for the
    // whole source.
    EXPECT_DOUBLE_EQ(plan.length.seconds(), 5400.25);

    const std::vector<std::string> command = encoder_command("in.mkv", "out.webm", plan);
    // Four words up to the input and four -map pairs make the twelve compared. Explicit maps are
    // needed because ffmpeg by itself takes at most one stream of each kind, which would lose an
    // audio track.
    const std::vector<std::string> head(command.begin(), command.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::string>{"ffmpeg", "-y", "-i", "in.mkv", "-map", "0:1", "-map",
                                              "0:2", "-map", "0:3", "-map", "0:5"}));
    // Gives the word after the first occurrence of an option. An option that is absent or comes
    // last gives an empty string, which is what a track without a filter is expected to show.
    const auto after = [&](const std::string& option) {
        const auto at = std::find(command.begin(), command.end(), option);
        return at == command.end() || at + 1 == command.end() ? std::string{} : *(at + 1);
    };
    EXPECT_EQ(after("-filter:a:0"), "aformat=channel_layouts=5.1");
    EXPECT_EQ(after("-filter:a:1"), "");
    EXPECT_EQ(after("-c:s"), "webvtt");
    // Interlaced by its first frame's flags, bottom field first.
    EXPECT_EQ(after("-vf"), "bwdif=mode=send_frame:parity=bff,scale=iw:ih:flags=lanczos");
    // ffmpeg applies options to the next file named, so the output has to come after all of its
    // own.
    EXPECT_EQ(command.back(), "out.webm");
}

TEST(PlanEncoding, OnePictureSubtitleAloneIsLeftOutWithANote) {
    const EncoderPlan plan = plan_encoding(parse_source_probe(R"j({"streams": [
        {"index": 0, "type": "video", "width": 720, "height": 576, "pixel_format": "yuv420p",
         "matrix": "bt470bg", "field_order": "progressive"},
        {"index": 1, "type": "audio", "channels": 2, "channel_layout": "stereo"},
        {"index": 2, "type": "subtitle", "codec": "dvb_subtitle"}]})j"),
                                           true);
    // The only subtitle track is a picture one, so no subtitle is mapped and text_subtitles stays
    // false. The note's wording follows the count: "track" for one here, "tracks" for the two in
    // film_rip.
    EXPECT_EQ(plan.maps, (std::vector<std::string>{"0:0", "0:1"}));
    EXPECT_FALSE(plan.text_subtitles);
    EXPECT_EQ(english_texts(plan.notes),
              std::vector<std::string>{
                  "1 picture subtitle track left out (WebM holds only text subtitles)"});
}

TEST(PlanEncoding, TheCommonCaseKeepsTodaysVector) {
    const char* cases[] = {
        // A phone clip with a data track beside its film and sound.
        R"j({"streams": [
            {"index": 0, "type": "video", "width": 1920, "height": 1080,
             "pixel_format": "yuv420p", "matrix": "bt709", "field_order": "progressive"},
            {"index": 1, "type": "audio", "channels": 2, "channel_layout": "stereo"},
            {"index": 2, "type": "data", "codec": "none"}],
            "first_frame": {"stream": 0}})j",
        // Untagged HD without sound; the stream's "progressive" outweighs a
        // frame flag.
        R"j({"streams": [
            {"index": 0, "type": "video", "width": 1280, "height": 536,
             "pixel_format": "yuv420p", "field_order": "progressive"}],
            "first_frame": {"stream": 0, "interlaced": true}})j",
    };
    for (const char* json : cases) {
        // Both sources must give the very command that a default ColourChoice gives without any
        // plan. The data track adds no map, and the interlaced flag adds no filter because
        // field_order already says progressive.
        const EncoderPlan plan = plan_encoding(parse_source_probe(json), true);
        EXPECT_EQ(encoder_command("in.mp4", "out.webm", plan),
                  encoder_command("in.mp4", "out.webm", ColourChoice{}))
            << json;
        // No track needs a layout of its own: the plan holds none, not one
        // empty one per track.
        EXPECT_TRUE(plan.audio_filters.empty()) << json;
    }
    // This length is the base for other tests: each -map pair adds two words, so one mapped stream
    // makes 49 and two make 51.
    EXPECT_EQ(encoder_command("in.mp4", "out.webm", ColourChoice{}).size(), 47u);
}

// A field_order that states an order, or "progressive", settles the matter, and the frame flags
// count only when it is empty or "unknown". So "bb" gives bff even though its frame says top field
// first, while "unknown" with an interlaced frame takes the parity from top_field_first.
TEST(PlanEncoding, DeinterlacesInTheParityTheStreamStates) {
    const struct {
        const char* field_order;
        bool frame_interlaced;
        bool frame_top_first;
        const char* expected;
    } cases[] = {
        {"progressive", true, true, ""},
        {"", false, false, ""},
        {"unknown", false, false, ""},
        {"tt", false, false, "bwdif=mode=send_frame:parity=tff"},
        // ffmpeg writes "tb" for top field first, "bt" for bottom.
        {"tb", false, false, "bwdif=mode=send_frame:parity=tff"},
        {"bb", true, true, "bwdif=mode=send_frame:parity=bff"},
        {"bt", false, false, "bwdif=mode=send_frame:parity=bff"},
        // DV: the stream says nothing, its frames do.
        {"unknown", true, false, "bwdif=mode=send_frame:parity=bff"},
        {"", true, true, "bwdif=mode=send_frame:parity=tff"},
    };
    for (const auto& c : cases) {
        // A fresh ProbeFields for each case leaves every other field at its default, so the result
        // hangs on these three alone.
        ProbeFields video;
        video.field_order = c.field_order;
        video.interlaced_frame = c.frame_interlaced;
        video.top_field_first = c.frame_top_first;
        EXPECT_EQ(deinterlace_filter(video), c.expected) << c.field_order;
    }
}

// An empty answer means the track's layout can stay as it is; a name is the layout to convert to.
// Some replacements have more channels than the source: "2.1" with 3 goes to 5.1, and "hexagonal"
// with 6 goes to 6.1. The 16 and 24 channel layouts are mixed down to 7.1. With no layout named
// the count decides: 2 channels need nothing, while 3 and 6 go to 5.1.
TEST(PlanEncoding, GivesLibopusALayoutItTakes) {
    const struct {
        const char* layout;
        int channels;
        const char* expected;
    } cases[] = {
        {"mono", 1, ""},
        {"stereo", 2, ""},
        {"3.0", 3, ""},
        {"quad", 4, ""},
        {"5.0", 5, ""},
        {"5.1", 6, ""},
        {"6.1", 7, ""},
        {"7.1", 8, ""},
        {"", 2, ""},
        {"5.1(side)", 6, "5.1"},
        {"5.0(side)", 5, "5.0"},
        {"4.0", 4, "5.0"},
        {"quad(side)", 4, "quad"},
        {"2.1", 3, "5.1"},
        {"3.1", 4, "5.1"},
        {"7.1(wide)", 8, "7.1"},
        {"hexagonal", 6, "6.1"},
        {"6.1(back)", 7, "6.1"},
        {"hexadecagonal", 16, "7.1"},
        {"22.2", 24, "7.1"},
        {"", 6, "5.1"},
        {"", 3, "5.1"},
    };
    for (const auto& c : cases) {
        // The layout alone does not identify a case, since the empty one appears with 2, 3 and 6
        // channels, so the message carries the count too.
        EXPECT_EQ(opus_layout(c.layout, c.channels), c.expected) << c.layout << " " << c.channels;
    }
}

// An empty answer means the source's format needs no change. Formats with alpha become yuva420p
// whatever their depth, so yuva444p10le drops to 8 bits to keep its transparency. Without alpha,
// sources above 8 bits become yuv420p10le, which brings 12 bits down to 10, and the others become
// yuv420p. The palette format pal8 is handled as one without alpha.
TEST(PlanEncoding, GivesVp9AProfileZeroOrTwoFormat) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"yuv420p", ""},
        {"yuvj420p", ""},
        {"yuv420p10le", ""},
        {"nv12", ""},
        {"", ""},
        {"yuv422p", "yuv420p"},
        {"yuv422p10le", "yuv420p10le"},
        {"yuv444p", "yuv420p"},
        {"yuv444p12le", "yuv420p10le"},
        {"yuv420p12le", "yuv420p10le"},
        {"gbrp", "yuv420p"},
        {"rgb24", "yuv420p"},
        {"rgb48le", "yuv420p10le"},
        {"gray", "yuv420p"},
        {"gray10le", "yuv420p10le"},
        {"yuv411p", "yuv420p"},
        {"yuva420p", "yuva420p"},
        {"yuva444p10le", "yuva420p"},
        {"argb", "yuva420p"},
        {"rgba", "yuva420p"},
        {"gbrap", "yuva420p"},
        {"pal8", "yuv420p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vp9_pixel_format(c.source), c.expected) << c.source;
    }
}

TEST(PlanEncoding, AConversionTellsTheEncoderItsOwnFormat) {
    // 4:2:2 10-bit BT.601 SD: zscale makes 8-bit 4:2:0, and -pix_fmt says so.
    const EncoderPlan plan = plan_encoding(parse_source_probe(R"j({"streams": [
        {"index": 0, "type": "video", "width": 720, "height": 480,
         "pixel_format": "yuv422p10le", "matrix": "smpte170m"}]})j"),
                                           true);
    // vp9_pixel_format alone would answer yuv420p10le for this source, as its table above shows.
    // The colour conversion already brings it to 8 bits, and the plan has to name what comes out
    // of the filters, not what went in.
    EXPECT_EQ(plan.pixel_format, "yuv420p");
    EXPECT_TRUE(video_filter(plan).ends_with(",format=yuv420p"));
    // The conversion's own format step is enough; a second one straight after it would mean that
    // the source's format had been handled separately as well.
    EXPECT_EQ(video_filter(plan).find("format=yuv420p,format"), std::string::npos);

    // The same by the colorspace filter, whose own options follow its format.
    const EncoderPlan fallback = plan_encoding(parse_source_probe(R"j({"streams": [
        {"index": 0, "type": "video", "width": 640, "height": 480,
         "pixel_format": "yuvj422p", "range": "pc", "matrix": "bt470bg"}]})j"),
                                               false);
    // Passing false to plan_encoding is what selects the colorspace filter in place of zscale. The
    // source's full range reaches it as irange=pc, and the chain must still end in the format the
    // plan names.
    EXPECT_EQ(fallback.pixel_format, "yuv420p");
    EXPECT_TRUE(video_filter(fallback).ends_with(":irange=pc,format=yuv420p"));
}

// A DVB recording as the reader lists it: the multiplex's programme list, with
// a service the recording did not carry, a radio station first, then two TV
// services, the second of which shares the first's second audio PID.
constexpr const char* dvb_recording = R"j({
    "programmes": [
        {"name": "Not recorded", "streams": []},
        {"name": "Radio Uno", "streams": [0]},
        {"name": "Uno", "streams": [1, 2, 3, 4]},
        {"streams": [5, 3]}
    ],
    "streams": [
        {"index": 0, "codec": "mp2", "type": "audio", "channels": 2, "channel_layout": "stereo"},
        {"index": 1, "codec": "mpeg2video", "type": "video", "width": 720,
         "height": 576, "pixel_format": "yuv420p", "field_order": "tt"},
        {"index": 2, "codec": "mp2", "type": "audio", "channels": 2, "channel_layout": "stereo"},
        {"index": 3, "codec": "ac3", "type": "audio", "channels": 6, "channel_layout": "5.1(side)"},
        {"index": 4, "codec": "dvb_subtitle", "type": "subtitle"},
        {"index": 5, "codec": "h264", "type": "video", "width": 1920, "height": 1080,
         "pixel_format": "yuv420p", "field_order": "progressive"}
    ]
})j";

TEST(PlanEncoding, OfSeveralProgrammesTakesTheFirstWithAPictureAndItsTracksAlone) {
    const std::optional<SourceProbe> probe = parse_source_probe(dvb_recording);
    ASSERT_TRUE(probe);
    // Four programmes are listed, but the one without streams is not kept. That moves the rest up:
    // Radio Uno is 0, Uno is 1 and the nameless one is 2.
    ASSERT_EQ(probe->programmes.size(), 3u);
    // Radio Uno comes first but holds only sound, so the choice passes on to Uno. The video's
    // value is also 1, but that is a stream index, not a programme index.
    EXPECT_EQ(probe->programme, std::optional<std::size_t>{1});
    EXPECT_EQ(probe->video, std::optional<std::size_t>{1});
    EXPECT_EQ(probe->video_fields.height, 576);

    const EncoderPlan plan = plan_encoding(probe, true);
    // Stream 3 is listed by the third programme too, and still belongs to the chosen one. Stream 0
    // is the radio station's and 5 the other service's, so neither is mapped.
    EXPECT_EQ(plan.maps, (std::vector<std::string>{"0:1", "0:2", "0:3"}));
    EXPECT_EQ(plan.audio_filters, (std::vector<std::string>{"", "aformat=channel_layouts=5.1"}));
    EXPECT_EQ(deinterlace_filter(probe->video_fields), "bwdif=mode=send_frame:parity=tff");
    // Notes about programmes come before those about tracks. Programmes are numbered from 1 after
    // the empty one is gone, so the service at index 2 is "Programme 3", and with no name it gets
    // no brackets.
    EXPECT_EQ(english_texts(plan.notes),
              (std::vector<std::string>{
                  "Programme 1 (Radio Uno) left out: only the first programme with a picture is "
                  "converted",
                  "Programme 3 left out: only the first programme with a picture is converted",
                  "1 picture subtitle track left out (WebM holds only text subtitles)"}));
}

// Programmes need not list their streams in the source's order: the video,
// and so the colours and interlacing planned, are the chosen programme's.
TEST(PlanEncoding, TheProgrammesVideoIsTheOneWhoseColoursArePlanned) {
    const std::optional<SourceProbe> probe = parse_source_probe(R"j({
        "programmes": [
            {"name": "HD", "streams": [1, 2]},
            {"name": "SD", "streams": [0, 3]}
        ],
        "streams": [
            {"index": 0, "codec": "mpeg2video", "type": "video", "width": 720,
             "height": 576, "pixel_format": "yuv420p", "matrix": "bt470bg"},
            {"index": 1, "codec": "h264", "type": "video", "width": 1920,
             "height": 1080, "pixel_format": "yuv420p", "matrix": "bt709"},
            {"index": 2, "codec": "aac", "type": "audio", "channels": 2},
            {"index": 3, "codec": "mp2", "type": "audio", "channels": 2}
        ],
        "first_frame": {"stream": 1, "interlaced": true, "top_field_first": true}
    })j");
    ASSERT_TRUE(probe);
    // Stream 0 is also a video and comes first in the source, but the first programme lists stream
    // 1. Taking the first video of the whole source would pair SD colours with an HD picture.
    EXPECT_EQ(probe->video, std::optional<std::size_t>{1});
    EXPECT_EQ(probe->video_fields.matrix, "bt709");
    // The frame's flags count here because first_frame names the same stream as the chosen video.
    EXPECT_TRUE(probe->video_fields.interlaced_frame);
    const EncoderPlan plan = plan_encoding(probe, true);
    EXPECT_EQ(plan.maps, (std::vector<std::string>{"0:1", "0:2"}));
    // A bt709 picture needs no colour conversion, so the choice equals the default. The SD
    // stream's bt470bg is a matrix that does lead to a conversion, as in
    // AConversionTellsTheEncoderItsOwnFormat, so mixing up the two streams would show here.
    EXPECT_EQ(plan.colour, ColourChoice{});
    EXPECT_EQ(english_texts(plan.notes),
              std::vector<std::string>{
                  "Programme 2 (SD) left out: only the first programme with a picture is "
                  "converted"});
}

// A film with its facts as the probe and the survey of its packets state
// them; each row changes one track.
TEST(PlanEncoding, LeavesOutTracksThatAreNotReallyThere) {
    constexpr const char* film = R"j({"streams": [
        {"index": 0, "codec": "h264", "type": "video", "width": 1920, "height": 1080,
         "pixel_format": "yuv420p", "field_order": "progressive", "codec_tag": "avc1"},
        {"index": 1, "codec": "aac", "type": "audio", "codec_tag": "mp4a", "channels": 2, "channel_layout": "stereo"},
        {"index": 2, "codec": "subrip", "type": "subtitle"}]})j";
    // Takes the encoding, the number of cues and how many of them could not be read. An empty
    // encoding means that none has to be given to ffmpeg, so such a track gets no entry in
    // subtitle_encodings.
    const auto text = [](const char* encoding, int cues, int unreadable) {
        return SubtitleText{encoding, cues, unreadable};
    };
    const struct {
        const char* name;
        // Each row edits the parsed probe, because packet counts and subtitle text are not in this
        // JSON. The first row leaves them unset and keeps every track, so an unknown packet count
        // must not be treated as zero.
        std::function<void(SourceProbe&)> change;
        std::vector<std::string> maps;
        // Keyed by the stream's index in the source, so the film's only subtitle track is entry 2.
        std::map<int, std::string> encodings;
        // Notes count from 1 within each kind: stream 1 is "Audio track 1" and stream 2 is
        // "Subtitle track 1". Unreadable cues drop a track only when they are all of them: 2 of 12
        // keeps the track and adds a note, 12 of 12 leaves it out.
        std::vector<std::string> notes;
    } rows[] = {
        {"as it is", [](SourceProbe&) {}, {"0:0", "0:1", "0:2"}, {}, {}},
        {"read whole, all there",
         [&](SourceProbe& probe) {
             probe.streams[1].packets = 2000;
             probe.streams[2].packets = 12;
             probe.streams[2].text = text("", 12, 0);
         },
         {"0:0", "0:1", "0:2"},
         {},
         {}},
        {"sound without packets",
         [](SourceProbe& probe) { probe.streams[1].packets = 0; },
         {"0:0", "0:2"},
         {},
         {"Audio track 1 left out: it holds no sound"}},
        {"sound without parameters",
         [](SourceProbe& probe) { probe.streams[1].no_parameters = true; },
         {"0:0", "0:2"},
         {},
         {"Audio track 1 left out: it holds no sound"}},
        {"sound ffmpeg has no codec for",
         [](SourceProbe& probe) {
             // The flag is what leaves the track out; the tag set with it replaces the film's
             // "mp4a" and is quoted in the note.
             probe.streams[1].unknown_codec = true;
             probe.streams[1].codec_tag = "apac";
         },
         {"0:0", "0:2"},
         {},
         {"Audio track 1 left out: ffmpeg cannot decode its format (apac)"}},
        {"subtitles without packets",
         [](SourceProbe& probe) { probe.streams[2].packets = 0; },
         {"0:0", "0:1"},
         {},
         {"Subtitle track 1 left out: it holds no text"}},
        {"subtitles in GB18030",
         [&](SourceProbe& probe) { probe.streams[2].text = text("GB18030", 12, 0); },
         {"0:0", "0:1", "0:2"},
         {{2, "GB18030"}},
         {}},
        {"subtitles of which some cannot be read",
         [&](SourceProbe& probe) { probe.streams[2].text = text("CP950", 12, 2); },
         {"0:0", "0:1", "0:2"},
         {{2, "CP950"}},
         {"Subtitle track 1: 2 of 12 cues left out, their text could not be read"}},
        {"subtitles none of which can be read",
         [&](SourceProbe& probe) { probe.streams[2].text = text("", 12, 12); },
         {"0:0", "0:1"},
         {},
         {"Subtitle track 1 left out: its text could not be read"}},
    };
    for (const auto& row : rows) {
        // Parsed anew for every row, so that one row's change cannot carry over into the next.
        std::optional<SourceProbe> probe = parse_source_probe(film);
        ASSERT_TRUE(probe);
        row.change(*probe);
        const EncoderPlan plan = plan_encoding(probe, true);
        EXPECT_EQ(plan.maps, row.maps) << row.name;
        EXPECT_EQ(plan.subtitle_encodings, row.encodings) << row.name;
        EXPECT_EQ(english_texts(plan.notes), row.notes) << row.name;
    }
}

// Of several video tracks that are not cover art, the film: a default flag on
// one later track alone, else the largest picture, else the longest; the
// others named in notes.
TEST(PlanEncoding, ConvertsTheFilmOfSeveralVideoTracks) {
    // Builds the JSON of one video stream. The frame count is always written, and a count of 0
    // stands for one that is not known: the note for such a track gives its size alone.
    const auto video = [](int index, int width, int height, double seconds, int frames,
                          int flagged) {
        return R"({"index": )" + std::to_string(index) +
               R"(, "codec": "h264", "type": "video", "width": )" + std::to_string(width) +
               R"(, "height": )" + std::to_string(height) +
               R"(, "pixel_format": "yuv420p", "duration": )" + std::to_string(seconds) +
               R"(, "frames": )" + std::to_string(frames) + R"(, "default_track": )" +
               (flagged != 0 ? "true" : "false") + "}";
    };
    // Cover art takes stream index 0 in the row that uses it and still counts as a video track.
    // That is why the notes there call stream 1 "track 2" and stream 2 "track 3".
    const std::string cover =
        R"({"index": 0, "codec": "mjpeg", "type": "video", "width": 600,
            "height": 600, "attached_picture": true})";
    // The rows go through the rules in order. A flag on the first track, or on every track,
    // chooses nothing and size decides, while a flag on a later track alone lets 1280×720 win over
    // 1920×1080. With equal sizes 6 seconds beats 2, and with equal lengths the earlier track
    // stays.
    const struct {
        const char* name;
        std::string streams;
        std::string map;
        std::vector<std::string> notes;
    } rows[] = {
        {"a one-frame preview first, flagged as muxers flag the first",
         video(0, 160, 90, 0.04, 1, 1) + "," + video(1, 1920, 1080, 6, 150, 0),
         "0:1",
         {"Video track 1 (160×90, 1 frame) left out: the film is track 2"}},
        {"a later track flagged alone: someone chose it",
         video(0, 1920, 1080, 6, 150, 0) + "," + video(1, 1280, 720, 6, 150, 1),
         "0:1",
         {"Video track 1 (1920×1080, 150 frames) left out: the film is track 2"}},
        {"every track flagged",
         video(0, 640, 360, 6, 150, 1) + "," + video(1, 1280, 720, 6, 150, 1),
         "0:1",
         {"Video track 1 (640×360, 150 frames) left out: the film is track 2"}},
        {"two of one size: the longer",
         video(0, 1280, 720, 2, 50, 0) + "," + video(1, 1280, 720, 6, 150, 0),
         "0:1",
         {"Video track 1 (1280×720, 50 frames) left out: the film is track 2"}},
        {"two alike: the first",
         video(0, 1280, 720, 6, 150, 0) + "," + video(1, 1280, 720, 6, 0, 0),
         "0:0",
         {"Video track 2 (1280×720) left out: the film is track 1"}},
        {"cover art is no film, and needs no note",
         cover + "," + video(1, 320, 180, 6, 150, 0) + "," + video(2, 160, 90, 6, 150, 0),
         "0:1",
         {"Video track 3 (160×90, 150 frames) left out: the film is track 2"}},
    };
    for (const auto& row : rows) {
        const std::optional<SourceProbe> probe =
            parse_source_probe(R"({"streams": [)" + row.streams + "]}");
        ASSERT_TRUE(probe) << row.name;
        const EncoderPlan plan = plan_encoding(probe, true);
        // front() on an empty vector is undefined, so an empty plan has to end the test here.
        ASSERT_FALSE(plan.maps.empty()) << row.name;
        // The video is mapped ahead of the other kinds, so the first map tells which track was
        // taken as the film.
        EXPECT_EQ(plan.maps.front(), row.map) << row.name;
        EXPECT_EQ(english_texts(plan.notes), row.notes) << row.name;
    }
}

// Captions carried inside the film's pictures (a US TV recording's, a
// camcorder's) come from a second input, lavfi's movie source reading the
// source by the job's own path, as a WebVTT track after the others.
TEST(PlanEncoding, KeepsCaptionsInsideThePicturesFromASecondInput) {
    // The two plans differ only in the closed_captions flag, so whatever differs between them
    // comes from the captions.
    const auto plan_for = [](int captions) {
        return plan_encoding(parse_source_probe(R"({"streams": [{"index": 0, "codec": "h264",
            "type": "video", "width": 1280, "height": 720, "pixel_format": "yuv420p",
            "closed_captions": )" + std::string(captions != 0 ? "true" : "false") +
                                                R"(}, {"index": 1, "codec": "aac",
            "type": "audio", "channels": 2}]})"),
                             true);
    };
    EncoderPlan plan = plan_for(1);
    // The value is a stream index held in an optional. A film at index 0 is therefore still told
    // apart from no captions at all, which the last lines check as an empty optional.
    EXPECT_EQ(plan.captions_stream, 0);
    // The captions need a map of their own, and once one -map is given ffmpeg chooses nothing by
    // itself, so the film and its sound are named too. These two pairs are the four words above
    // the plain command's 47.
    EXPECT_EQ(plan.maps, (std::vector<std::string>{"0:0", "0:1"}));
    // Without a path from the job, nothing of it.
    EXPECT_EQ(encoder_command("in.mp4", "out.webm", plan).size(), 51u);
    // The plan leaves the path open and the job fills it in; only then does the command gain its
    // second input.
    plan.captions_path = "/tmp/vc-captions-a1B2c3/source";
    const std::vector<std::string> command = encoder_command("in.mp4", "out.webm", plan);
    // Four words name the first input, four the second and six the three maps, which makes
    // fourteen. The number in si=0 is captions_stream. The movie source gives the picture as its
    // first output and the captions as its second, so the captions are 1:1 and the picture 1:0
    // stays unmapped.
    const std::vector<std::string> head(command.begin(), command.begin() + 14);
    EXPECT_EQ(head,
              (std::vector<std::string>{"ffmpeg", "-y", "-i", "in.mp4", "-f", "lavfi", "-i",
                                        "movie=/tmp/vc-captions-a1B2c3/source:si=0[out0+subcc]",
                                        "-map", "0:0", "-map", "0:1", "-map", "1:1"}));
    // Looked for as a neighbouring pair, wherever it stands. The source has no subtitle stream, so
    // the codec can only be there for the captions.
    const std::vector<std::string> webvtt = {"-c:s", "webvtt"};
    EXPECT_NE(std::search(command.begin(), command.end(), webvtt.begin(), webvtt.end()),
              command.end());
    EXPECT_FALSE(plan_for(0).captions_stream);
    // Without captions the film and its one sound track are what ffmpeg picks by itself, so no
    // maps are needed.
    EXPECT_TRUE(plan_for(0).maps.empty());
}

// The length the result must reach is what the converted tracks state: a
// track left out, however long it says it is, is not in the result.
TEST(PlanEncoding, OnlyTheTracksConvertedStateTheLength) {
    // A sound track lasting `seconds`; `codec` as the reader lists it.
    const auto sound = [](int index, const char* seconds, const std::string& codec) {
        // The duration is passed as text and goes into the JSON exactly as written.
        return R"({"index": )" + std::to_string(index) + R"(, "type": "audio", )" + codec +
               R"(, "duration": )" + seconds + R"(})";
    };
    const std::string aac = R"("codec": "aac", "channels": 2)";
    // This track and the silent one below both claim 6 seconds but are left out of the result,
    // each for a different reason.
    const std::string apac = R"("codec_tag": "apac", "unknown_codec": true)";
    const std::string silent = R"("codec": "mp2", "no_parameters": true, "channels": 0)";
    // In the first row the source as a whole also states 6.0, and the answer must still be the 4.0
    // of the track that is converted. When both tracks are converted the longer one decides,
    // giving 6.0. In the last row neither programme has a picture, so the first is taken and the
    // second one's 6.0 does not count.
    const struct {
        const char* name;
        std::string probe;
        double seconds;
    } rows[] = {
        {"sound alone, its second track in a format ffmpeg cannot decode",
         R"({"streams": [)" + sound(0, "4.0", aac) + "," + sound(1, "6.0", apac) +
             R"(], "duration": 6.0})",
         4.0},
        {"sound alone, its second track without parameters",
         R"({"streams": [)" + sound(0, "4.0", aac) + "," + sound(1, "6.0", silent) + "]}", 4.0},
        {"sound alone, both tracks converted",
         R"({"streams": [)" + sound(0, "4.0", aac) + "," + sound(1, "6.0", aac) + "]}", 6.0},
        {"sound alone, the longer track another programme's",
         R"({"streams": [)" + sound(0, "4.0", aac) + "," + sound(1, "6.0", aac) +
             R"(], "programmes": [{"streams": [0]}, {"streams": [1]}]})",
         4.0},
    };
    for (const auto& row : rows) {
        const std::optional<SourceProbe> probe = parse_source_probe(row.probe);
        ASSERT_TRUE(probe) << row.name;
        // A length taken too long would ask more of the result than its tracks can give.
        EXPECT_DOUBLE_EQ(plan_encoding(probe, true).length.seconds(), row.seconds) << row.name;
    }
}

// ffmpeg would take a lone sound track of its own accord, and fail on it:
// one left out is one mapped around.
TEST(PlanEncoding, ALoneTrackLeftOutIsMappedAround) {
    const std::optional<SourceProbe> probe = parse_source_probe(R"j({"streams": [
        {"index": 0, "codec": "mpeg2video", "type": "video", "width": 1920,
         "height": 1080, "pixel_format": "yuv420p", "field_order": "progressive"},
        {"index": 1, "codec": "mp2", "type": "audio",
         "no_parameters": true, "channels": 0}]})j");
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->streams[1].no_parameters);
    // The JSON gives no codec_tag, and a missing one reads as an empty string.
    EXPECT_EQ(probe->streams[1].codec_tag, "");
    const std::vector<std::string> command =
        encoder_command("in.ts", "out.webm", plan_encoding(probe, true));
    const std::vector<std::string> head(command.begin(), command.begin() + 6);
    // The map for the video is the only one. Naming it is what stops ffmpeg from adding the sound
    // track itself.
    EXPECT_EQ(head, (std::vector<std::string>{"ffmpeg", "-y", "-i", "in.ts", "-map", "0:0"}));
    // That is the plain command's 47 words and one -map pair.
    EXPECT_EQ(command.size(), 49u);
}

// The encoding is a decoder option, so it goes before the input, one per
// track by its stream index.
TEST(PlanEncoding, EachSubtitleTrackIsReadInItsOwnEncoding) {
    // Filled in by hand, so this checks only how the command is built, without a probe or any
    // planning.
    EncoderPlan plan;
    plan.maps = {"0:0", "0:3", "0:5"};
    plan.text_subtitles = true;
    // Given out of order on purpose: the map sorts by stream index, so the option for 3 comes
    // before the one for 5 in the command.
    plan.subtitle_encodings = {{5, "CP932"}, {3, "WINDOWS-1252"}};
    const std::vector<std::string> command = encoder_command("in.mkv", "out.webm", plan);
    // Two words, two option pairs and the input pair make eight. The numbers after -sub_charenc
    // are the input's stream indexes, the same as in the maps 0:3 and 0:5, not positions among the
    // subtitles.
    const std::vector<std::string> head(command.begin(), command.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"ffmpeg", "-y", "-sub_charenc:3", "WINDOWS-1252",
                                              "-sub_charenc:5", "CP932", "-i", "in.mkv"}));
}

}  // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the program and its reader say to each other over a pair of pipes,
// one question and one answer at a time: the questions, the typed answers,
// and the framing that carries them. Each side has one module that turns
// these into bytes and back (the reader's answer_bytes, the engine's
// reader_answers), both with the keys named here.
//
// A question is a 4-byte little-endian length and that many bytes: the
// question's name and the path, each ended by a NUL, then the question's
// arguments as a JSON object. A path may hold any byte but NUL, line breaks
// and bytes that are not UTF-8 included, which is why it is not JSON.
//
// An answer is one or more frames: a kind byte, a 4-byte little-endian
// length, and that many bytes. Any number of `still_reading` frames (empty)
// come first, at least one a second while the reader works, then one
// `answer` (the question's typed answer as a JSON object) or `unreadable`
// (FFmpeg could not open or read the file; the text is its error).
namespace reader_protocol {

enum class Question {
    // What a source holds (SourceFacts).
    source_facts,
    // Reads packets until every stream of `packets_of` has shown one and
    // every text stream of `cues_of` enough of its cues to tell their
    // encoding, or the file ends (Survey).
    survey,
    // Every cue of the text streams of `cues_of`: a whole read (Survey).
    cues,
    // A finished result: whether it reads as WebM, and its stated length
    // (ResultFacts).
    result_facts,
};

struct Request {
    Question question = Question::source_facts;
    std::string path;
    std::vector<int> packets_of;  // stream indices
    std::vector<int> cues_of;
    friend bool operator==(const Request&, const Request&) = default;
};

// One stream of a source. Text is FFmpeg's own names ("h264", "yuv420p",
// "bt709", "5.1(side)"); a field FFmpeg leaves open is empty, 0 or none.
struct StreamFacts {
    int index = 0;
    std::string type;   // "video", "audio", "subtitle", "data", "attachment"
    std::string codec;  // empty where FFmpeg knows none
    // FFmpeg lists the stream and knows no codec for it.
    bool unknown_codec = false;
    // The container's four-character name for the codec, where it reads as text.
    std::string codec_tag;
    std::string language;
    bool attached_picture = false;  // cover art and thumbnails
    bool default_track = false;
    // Video.
    int width = 0;
    int height = 0;
    std::string pixel_format;
    std::string field_order;  // "progressive", "tt", "bb", "tb", "bt"
    std::string range;
    std::string matrix;
    std::string transfer;
    std::string primaries;
    // Mastering display and content light, in cd/m².
    double mastering_max_luminance = 0;
    double max_content_light = 0;
    bool closed_captions = false;  // carried in its pictures
    // Audio.
    int channels = 0;
    std::string channel_layout;  // empty where unnamed
    // No sample rate or no channels: a recording's PID that carries nothing.
    bool no_parameters = false;
    // Lengths, in seconds on the source's clock.
    std::optional<double> start_time;
    double duration = 0;
    double duration_tag = 0;         // Matroska's DURATION tag: where the track ends
    std::int64_t frames = 0;         // as the header or the index counts them
    std::int64_t index_entries = 0;  // the packets the container's index lists
    // Where the last of them starts, in seconds on the source's clock.
    std::optional<double> last_index_time;
    double frame_rate = 0;  // the average
    friend bool operator==(const StreamFacts&, const StreamFacts&) = default;
};

// A TV recording's service.
struct Programme {
    std::string name;
    std::vector<int> streams;
    friend bool operator==(const Programme&, const Programme&) = default;
};

// The first decoded frame of the film that leaves its interlacing, HDR
// metadata or captions open.
struct FirstFrame {
    int stream = 0;
    bool interlaced = false;
    bool top_field_first = false;
    double mastering_max_luminance = 0;
    double max_content_light = 0;
    friend bool operator==(const FirstFrame&, const FirstFrame&) = default;
};

struct SourceFacts {
    std::string format;  // the demuxer's name ("avi", "matroska,webm", ...)
    std::optional<double> start_time;
    double duration = 0;
    std::vector<StreamFacts> streams;
    std::vector<Programme> programmes;
    std::optional<FirstFrame> first_frame;
    // A packet of the first ones is marked encrypted (DRM) by the container.
    bool encrypted = false;
    friend bool operator==(const SourceFacts&, const SourceFacts&) = default;
};

// What a survey read of one stream asked about.
struct SurveyedStream {
    int index = 0;
    std::int64_t packets = 0;  // how many it showed: at least one, or none at all
    // Text streams: the payloads of the cues read, and whether they were
    // read to the end of the file.
    std::vector<std::string> cues;
    bool read_to_end = false;
    friend bool operator==(const SurveyedStream&, const SurveyedStream&) = default;
};

struct Survey {
    std::vector<SurveyedStream> streams;
    friend bool operator==(const Survey&, const Survey&) = default;
};

// A result answers only when it reads as WebM.
struct ResultFacts {
    std::optional<double> duration;
    friend bool operator==(const ResultFacts&, const ResultFacts&) = default;
};

// The keys of the answers and of the questions' arguments, one schema for
// both sides.
namespace key {
inline constexpr const char* format = "format";
inline constexpr const char* start_time = "start_time";
inline constexpr const char* duration = "duration";
inline constexpr const char* streams = "streams";
inline constexpr const char* programmes = "programmes";
inline constexpr const char* first_frame = "first_frame";
inline constexpr const char* encrypted = "encrypted";
inline constexpr const char* index = "index";
inline constexpr const char* type = "type";
inline constexpr const char* codec = "codec";
inline constexpr const char* unknown_codec = "unknown_codec";
inline constexpr const char* codec_tag = "codec_tag";
inline constexpr const char* language = "language";
inline constexpr const char* attached_picture = "attached_picture";
inline constexpr const char* default_track = "default_track";
inline constexpr const char* width = "width";
inline constexpr const char* height = "height";
inline constexpr const char* pixel_format = "pixel_format";
inline constexpr const char* field_order = "field_order";
inline constexpr const char* range = "range";
inline constexpr const char* matrix = "matrix";
inline constexpr const char* transfer = "transfer";
inline constexpr const char* primaries = "primaries";
inline constexpr const char* mastering_max_luminance = "mastering_max_luminance";
inline constexpr const char* max_content_light = "max_content_light";
inline constexpr const char* closed_captions = "closed_captions";
inline constexpr const char* channels = "channels";
inline constexpr const char* channel_layout = "channel_layout";
inline constexpr const char* no_parameters = "no_parameters";
inline constexpr const char* duration_tag = "duration_tag";
inline constexpr const char* frames = "frames";
inline constexpr const char* index_entries = "index_entries";
inline constexpr const char* last_index_time = "last_index_time";
inline constexpr const char* frame_rate = "frame_rate";
inline constexpr const char* name = "name";
inline constexpr const char* stream = "stream";
inline constexpr const char* interlaced = "interlaced";
inline constexpr const char* top_field_first = "top_field_first";
inline constexpr const char* packets = "packets";
inline constexpr const char* cues = "cues";  // base64, one a payload
inline constexpr const char* read_to_end = "read_to_end";
inline constexpr const char* packets_of = "packets_of";
inline constexpr const char* cues_of = "cues_of";
}  // namespace key

// The question's name as it travels.
inline constexpr std::string_view name_of(Question question) {
    switch (question) {
        case Question::source_facts:
            return "source_facts";
        case Question::survey:
            return "survey";
        case Question::cues:
            return "cues";
        case Question::result_facts:
            return "result_facts";
    }
    return {};
}

inline std::optional<Question> question_named(std::string_view name) {
    for (const Question question :
         {Question::source_facts, Question::survey, Question::cues, Question::result_facts}) {
        if (name_of(question) == name) {
            return question;
        }
    }
    return std::nullopt;
}

enum class Frame : char { still_reading = 'R', answer = 'A', unreadable = 'U' };

// Anything longer is no request or answer of ours: the other end is broken.
inline constexpr std::uint32_t kLongest = 256U * 1024U * 1024U;

inline std::string encode_length(std::size_t length) {
    std::string bytes(4, '\0');
    for (std::size_t at = 0; at < 4; ++at) {
        bytes[at] = static_cast<char>((length >> (8 * at)) & 0xFFU);
    }
    return bytes;
}

inline std::uint32_t decode_length(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
           static_cast<std::uint32_t>(bytes[2]) << 16U |
           static_cast<std::uint32_t>(bytes[3]) << 24U;
}

}  // namespace reader_protocol

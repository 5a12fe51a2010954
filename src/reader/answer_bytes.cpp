/*
 * Turns a question's bytes into a Request and the facts found for it into JSON text.
 * decode_request cuts the bytes at two NULs and gives nothing for input it cannot take apart. The
 * encode_answer overloads each build a JSON tree, leave open fields out through the put helpers,
 * and finish in text_of, which makes valid UTF-8 of whatever the file's tags held. No state is
 * kept between calls.
 */
#include "answer_bytes.h"

#include <nlohmann/json.hpp>

namespace rp = reader_protocol;
namespace key = reader_protocol::key;
using nlohmann::json;

namespace {

// Uses the standard alphabet with '=' padding, since a cue's raw bytes could not stand in a JSON
// string unchanged. The two bytes "Ma" (0x4D 0x61) make the group 0x4D6100, whose six-bit parts
// 19, 22 and 4 give "TWE=".
std::string base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounded up to whole groups of three: 4 bytes take (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    // Written as an addition because size() - 2 would wrap round for fewer than two bytes.
    for (; at + 2 < bytes.size(); at += 3) {
        // The step through unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise spread its sign over the higher bits and push the index past the end of
        // `digits`.
        const auto group = static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 16U |
                           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8U |
                           static_cast<unsigned char>(bytes[at + 2]);
        out += digits[group >> 18U];
        out += digits[(group >> 12U) & 63U];
        out += digits[(group >> 6U) & 63U];
        out += digits[group & 63U];
    }
    // One or two bytes are left over. The missing ones count as zero bits, and '=' takes the place
    // of each digit that would hold nothing else.
    if (const std::size_t left = bytes.size() - at; left > 0) {
        unsigned group = static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 16U;
        if (left == 2) {
            group |= static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8U;
        }
        out += digits[group >> 18U];
        out += digits[(group >> 12U) & 63U];
        out += left == 2 ? digits[(group >> 6U) & 63U] : '=';
        out += '=';
    }
    return out;
}

// Fields FFmpeg leaves open are left out, so that an answer says only what
// is known.
void put(json& object, const char* name, const std::string& value) {
    if (!value.empty()) {
        object[name] = value;
    }
}

// Zero counts as not known here. A field whose zero means something has to be assigned directly,
// as the start times are.
void put(json& object, const char* name, double value) {
    if (value != 0) {
        object[name] = value;
    }
}

void put(json& object, const char* name, std::int64_t value) {
    if (value != 0) {
        object[name] = value;
    }
}

// False and absent are the same in an answer. A string literal passed as the value would also land
// here, because a pointer converts to bool before it converts to std::string.
void put(json& object, const char* name, bool value) {
    if (value) {
        object[name] = true;
    }
}

json stream_json(const rp::StreamFacts& stream) {
    json out = json::object();
    // Assigned without put, which would drop the index of stream 0.
    out[key::index] = stream.index;
    put(out, key::type, stream.type);
    put(out, key::codec, stream.codec);
    put(out, key::unknown_codec, stream.unknown_codec);
    put(out, key::codec_tag, stream.codec_tag);
    put(out, key::language, stream.language);
    put(out, key::attached_picture, stream.attached_picture);
    put(out, key::default_track, stream.default_track);
    // Widened by hand: a plain int converts equally well to double, std::int64_t and bool, so the
    // call would be ambiguous.
    put(out, key::width, std::int64_t{stream.width});
    put(out, key::height, std::int64_t{stream.height});
    put(out, key::pixel_format, stream.pixel_format);
    put(out, key::field_order, stream.field_order);
    put(out, key::range, stream.range);
    put(out, key::matrix, stream.matrix);
    put(out, key::transfer, stream.transfer);
    put(out, key::primaries, stream.primaries);
    put(out, key::mastering_max_luminance, stream.mastering_max_luminance);
    put(out, key::max_content_light, stream.max_content_light);
    put(out, key::closed_captions, stream.closed_captions);
    put(out, key::channels, std::int64_t{stream.channels});
    put(out, key::channel_layout, stream.channel_layout);
    put(out, key::no_parameters, stream.no_parameters);
    // The optional tells a start at 0, which is written, from an unknown one, which is left out.
    if (stream.start_time) {
        out[key::start_time] = *stream.start_time;
    }
    put(out, key::duration, stream.duration);
    put(out, key::duration_tag, stream.duration_tag);
    put(out, key::frames, stream.frames);
    put(out, key::index_entries, stream.index_entries);
    if (stream.last_index_time) {
        out[key::last_index_time] = *stream.last_index_time;
    }
    put(out, key::frame_rate, stream.frame_rate);
    return out;
}

std::string text_of(const json& answer) {
    // Without the replace handler, dump() throws on the first byte that is not UTF-8. The -1 keeps
    // the text on one line.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Throws a json exception for an entry that is not a number; decode_request catches it.
std::vector<int> indices(const json& list) {
    std::vector<int> out;
    for (const json& entry : list) {
        out.push_back(entry.get<int>());
    }
    return out;
}

}  // namespace

// The layout is name, NUL, path, NUL, JSON object. With a 4-byte name and the path "/a.mp4",
// name_end is 4 and path_end 11, so the path is 11 - 4 - 1 = 6 bytes from offset 5 and the JSON
// starts at 12.
std::optional<rp::Request> decode_request(std::string_view bytes) {
    const std::size_t name_end = bytes.find('\0');
    if (name_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t path_end = bytes.find('\0', name_end + 1);
    if (path_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<rp::Question> question = rp::question_named(bytes.substr(0, name_end));
    if (!question) {
        return std::nullopt;
    }
    rp::Request request;
    request.question = *question;
    request.path = std::string(bytes.substr(name_end + 1, path_end - name_end - 1));
    // With exceptions turned off, malformed or empty text gives a discarded value, which is no
    // object, so the one check below covers it together with arrays and bare values.
    const json arguments = json::parse(bytes.substr(path_end + 1), nullptr, false);
    if (!arguments.is_object()) {
        return std::nullopt;
    }
    try {
        // A missing key means an empty list; only a value of the wrong type reaches the catch.
        request.packets_of = indices(arguments.value(key::packets_of, json::array()));
        request.cues_of = indices(arguments.value(key::cues_of, json::array()));
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return request;
}

std::string encode_answer(const rp::SourceFacts& facts) {
    json out = json::object();
    put(out, key::format, facts.format);
    if (facts.start_time) {
        out[key::start_time] = *facts.start_time;
    }
    put(out, key::duration, facts.duration);
    // Set before the loop, so that a file without streams answers an empty array and the key is
    // still there.
    json& streams = out[key::streams] = json::array();
    for (const rp::StreamFacts& stream : facts.streams) {
        streams.push_back(stream_json(stream));
    }
    json& programmes = out[key::programmes] = json::array();
    for (const rp::Programme& programme : facts.programmes) {
        json entry = json::object();
        put(entry, key::name, programme.name);
        entry[key::streams] = programme.streams;
        programmes.push_back(std::move(entry));
    }
    if (facts.first_frame) {
        const rp::FirstFrame& frame = *facts.first_frame;
        json& entry = out[key::first_frame] = json::object();
        entry[key::stream] = frame.stream;
        put(entry, key::interlaced, frame.interlaced);
        put(entry, key::top_field_first, frame.top_field_first);
        put(entry, key::mastering_max_luminance, frame.mastering_max_luminance);
        put(entry, key::max_content_light, frame.max_content_light);
    }
    put(out, key::encrypted, facts.encrypted);
    return text_of(out);
}

std::string encode_answer(const rp::Survey& survey) {
    json out = json::object();
    json& streams = out[key::streams] = json::array();
    for (const rp::SurveyedStream& stream : survey.streams) {
        json entry = json::object();
        entry[key::index] = stream.index;
        entry[key::packets] = stream.packets;
        // An empty array together with read_to_end says that the stream was read through and gave
        // no cue. With no cues and the end not reached, the key is left out.
        if (!stream.cues.empty() || stream.read_to_end) {
            json& cues = entry[key::cues] = json::array();
            for (const std::string& cue : stream.cues) {
                cues.push_back(base64(cue));
            }
        }
        put(entry, key::read_to_end, stream.read_to_end);
        streams.push_back(std::move(entry));
    }
    return text_of(out);
}

std::string encode_answer(const rp::ResultFacts& facts) {
    json out = json::object();
    // A known duration of 0 is still written; an unknown one leaves an empty object.
    if (facts.duration) {
        out[key::duration] = *facts.duration;
    }
    return text_of(out);
}

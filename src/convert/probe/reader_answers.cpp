/*
 * Turns a question into the bytes sent to the reader, and the reader's JSON answers back into
 * structs. Each decoder parses the bytes into one object, then pulls its fields out through small
 * typed helpers that share one rule: an absent field takes a default, a field of another kind
 * throws WrongKind. The decoders catch that exception themselves, so a caller sees either a value
 * or nothing. No state is kept between calls.
 */
#include "convert/probe/reader_answers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace rp = reader_protocol;
namespace key = reader_protocol::key;

namespace {

// Thrown where a field is of the wrong kind: the whole answer is then no
// answer, rather than one with a field quietly read as empty.
struct WrongKind {};

// An absent key gives an undefined value, which is distinct from JSON null. The helpers below test
// for undefined first, so a null counts as present and of the wrong kind.
QJsonValue field(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name));
}

std::string text(const QJsonObject& object, const char* name) {
    const QJsonValue value = field(object, name);
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        throw WrongKind{};
    }
    return value.toString().toStdString();
}

double number(const QJsonObject& object, const char* name) {
    const QJsonValue value = field(object, name);
    if (value.isUndefined()) {
        return 0;
    }
    if (!value.isDouble()) {
        throw WrongKind{};
    }
    return value.toDouble();
}

// Keeps absent apart from zero: a start time of 0 is a stated fact, a missing one is unknown. A
// field that is present goes through number(), so a wrong kind still throws.
std::optional<double> optional_number(const QJsonObject& object, const char* name) {
    if (field(object, name).isUndefined()) {
        return std::nullopt;
    }
    return number(object, name);
}

int whole(const QJsonObject& object, const char* name) {
    return static_cast<int>(number(object, name));
}

std::int64_t count(const QJsonObject& object, const char* name) {
    return static_cast<std::int64_t>(number(object, name));
}

bool flag(const QJsonObject& object, const char* name) {
    const QJsonValue value = field(object, name);
    if (value.isUndefined()) {
        return false;
    }
    if (!value.isBool()) {
        throw WrongKind{};
    }
    return value.toBool();
}

QJsonArray list(const QJsonObject& object, const char* name) {
    const QJsonValue value = field(object, name);
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isArray()) {
        throw WrongKind{};
    }
    return value.toArray();
}

// Takes a value rather than a key and has no default, so a list entry that is not an object, say a
// bare 3, voids the whole answer.
QJsonObject object_of(const QJsonValue& value) {
    if (!value.isObject()) {
        throw WrongKind{};
    }
    return value.toObject();
}

// One entry that is not a number refuses the whole list; skipping it would leave a programme
// silently short of a stream.
std::vector<int> indices(const QJsonArray& values) {
    std::vector<int> out;
    for (const auto& value : values) {
        if (!value.isDouble()) {
            throw WrongKind{};
        }
        out.push_back(value.toInt());
    }
    return out;
}

// Bytes that do not parse leave a null document, for which isObject() is false, so broken JSON and
// a top-level array are refused by the same test.
std::optional<QJsonObject> document_of(std::string_view bytes) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Only start_time and last_index_time keep absent apart from 0. The other numbers read as 0 when
// missing, so an answer may leave out what does not apply, such as the width of an audio stream.
rp::StreamFacts stream_of(const QJsonObject& object) {
    rp::StreamFacts stream;
    stream.index = whole(object, key::index);
    stream.type = text(object, key::type);
    stream.codec = text(object, key::codec);
    stream.unknown_codec = flag(object, key::unknown_codec);
    stream.codec_tag = text(object, key::codec_tag);
    stream.language = text(object, key::language);
    stream.attached_picture = flag(object, key::attached_picture);
    stream.default_track = flag(object, key::default_track);
    stream.width = whole(object, key::width);
    stream.height = whole(object, key::height);
    stream.pixel_format = text(object, key::pixel_format);
    stream.field_order = text(object, key::field_order);
    stream.range = text(object, key::range);
    stream.matrix = text(object, key::matrix);
    stream.transfer = text(object, key::transfer);
    stream.primaries = text(object, key::primaries);
    stream.mastering_max_luminance = number(object, key::mastering_max_luminance);
    stream.max_content_light = number(object, key::max_content_light);
    stream.closed_captions = flag(object, key::closed_captions);
    stream.channels = whole(object, key::channels);
    stream.channel_layout = text(object, key::channel_layout);
    stream.no_parameters = flag(object, key::no_parameters);
    stream.start_time = optional_number(object, key::start_time);
    stream.duration = number(object, key::duration);
    stream.duration_tag = number(object, key::duration_tag);
    stream.frames = count(object, key::frames);
    stream.index_entries = count(object, key::index_entries);
    stream.last_index_time = optional_number(object, key::last_index_time);
    stream.frame_rate = number(object, key::frame_rate);
    return stream;
}

rp::FirstFrame first_frame_of(const QJsonObject& object) {
    rp::FirstFrame frame;
    frame.stream = whole(object, key::stream);
    frame.interlaced = flag(object, key::interlaced);
    frame.top_field_first = flag(object, key::top_field_first);
    frame.mastering_max_luminance = number(object, key::mastering_max_luminance);
    frame.max_content_light = number(object, key::max_content_light);
    return frame;
}

}  // namespace

// Lays out the question's name, a zero byte, the path, a zero byte and the arguments as compact
// JSON. A zero byte can separate them because a file path cannot contain one. With packets_of {0,
// 2} and cues_of empty, the last part is an object holding the single array [0,2]; with both empty
// it is {}.
std::string encode_request(const rp::Request& request) {
    QJsonObject arguments;
    if (!request.packets_of.empty()) {
        QJsonArray packets;
        for (const int index : request.packets_of) {
            packets.append(index);
        }
        arguments.insert(QLatin1String(key::packets_of), packets);
    }
    if (!request.cues_of.empty()) {
        QJsonArray cues;
        for (const int index : request.cues_of) {
            cues.append(index);
        }
        arguments.insert(QLatin1String(key::cues_of), cues);
    }
    std::string bytes(rp::name_of(request.question));
    bytes.push_back('\0');
    bytes.append(request.path);
    bytes.push_back('\0');
    bytes.append(QJsonDocument(arguments).toJson(QJsonDocument::Compact).toStdString());
    return bytes;
}

std::optional<rp::SourceFacts> decode_source_facts(std::string_view bytes) {
    const std::optional<QJsonObject> document = document_of(bytes);
    if (!document) {
        return std::nullopt;
    }
    try {
        rp::SourceFacts facts;
        facts.format = text(*document, key::format);
        facts.start_time = optional_number(*document, key::start_time);
        facts.duration = number(*document, key::duration);
        for (const auto& entry : list(*document, key::streams)) {
            facts.streams.push_back(stream_of(object_of(entry)));
        }
        for (const auto& entry : list(*document, key::programmes)) {
            const QJsonObject object = object_of(entry);
            facts.programmes.push_back(
                {text(object, key::name), indices(list(object, key::streams))});
        }
        // An absent first frame is skipped; a present one must be an object, so a null here fails
        // the whole answer.
        if (const QJsonValue frame = field(*document, key::first_frame); !frame.isUndefined()) {
            facts.first_frame = first_frame_of(object_of(frame));
        }
        facts.encrypted = flag(*document, key::encrypted);
        // An object without the streams key ends here too, since list() gives an empty array for
        // it.
        if (facts.streams.empty()) {
            return std::nullopt;
        }
        return facts;
    } catch (const WrongKind&) {
        return std::nullopt;
    }
}

// One stream without a packet count refuses the whole survey, while a count of 0 is accepted.
// Absence is therefore tested on the raw field: count() would read both as 0.
std::optional<rp::Survey> decode_survey(std::string_view bytes) {
    const std::optional<QJsonObject> document = document_of(bytes);
    if (!document) {
        return std::nullopt;
    }
    try {
        rp::Survey survey;
        for (const auto& entry : list(*document, key::streams)) {
            const QJsonObject object = object_of(entry);
            // Another question's answer lists streams too, but no packets.
            if (field(object, key::packets).isUndefined()) {
                return std::nullopt;
            }
            rp::SurveyedStream stream;
            stream.index = whole(object, key::index);
            stream.packets = count(object, key::packets);
            for (const auto& cue : list(object, key::cues)) {
                if (!cue.isString()) {
                    throw WrongKind{};
                }
                // A JSON string holds Unicode text, while base64 can carry arbitrary bytes;
                // decoding restores them unchanged, "SGk=" becoming "Hi".
                stream.cues.push_back(
                    QByteArray::fromBase64(cue.toString().toLatin1()).toStdString());
            }
            stream.read_to_end = flag(object, key::read_to_end);
            survey.streams.push_back(std::move(stream));
        }
        if (survey.streams.empty()) {
            return std::nullopt;
        }
        return survey;
    } catch (const WrongKind&) {
        return std::nullopt;
    }
}

// An object without a duration is still a readable answer: the outer optional says whether the
// bytes could be read, the inner one whether they state a duration. So {} gives facts with an
// empty duration, not nothing.
std::optional<rp::ResultFacts> decode_result_facts(std::string_view bytes) {
    const std::optional<QJsonObject> document = document_of(bytes);
    if (!document) {
        return std::nullopt;
    }
    try {
        return rp::ResultFacts{optional_number(*document, key::duration)};
    } catch (const WrongKind&) {
        return std::nullopt;
    }
}

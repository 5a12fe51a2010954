#include "convert/probe/probe_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

namespace {

std::string text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

// ffprobe prints luminances as rationals ("40000000/10000"), light levels as
// plain numbers.
double number(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    const QString rational = value.toString();
    const qsizetype slash = rational.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        return rational.toDouble();
    }
    const double denominator = rational.mid(slash + 1).toDouble();
    return denominator > 0 ? rational.left(slash).toDouble() / denominator : 0;
}

// Matroska's "00:01:02.500000000".
double clock_time(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) {
        return 0;
    }
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

// A field that is absent where ffprobe knows no value ("N/A").
std::optional<double> optional_number(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return number(value);
}

void read_side_data(const QJsonArray& list, ProbeFields& fields) {
    for (const auto& entry : list) {
        const QJsonObject side_data = entry.toObject();
        const QString type = side_data.value(QLatin1String("side_data_type")).toString();
        if (type == QLatin1String("Mastering display metadata")) {
            fields.mastering_max_luminance =
                number(side_data.value(QLatin1String("max_luminance")));
        } else if (type == QLatin1String("Content light level metadata")) {
            fields.max_content_light = number(side_data.value(QLatin1String("max_content")));
        }
    }
}

// ffprobe states "0" where it found nothing; a field it leaves out is not
// known to be missing.
bool stated_zero(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return !value.isUndefined() && number(value) == 0;
}

ProbedStream read_stream(const QJsonObject& stream) {
    ProbedStream entry;
    entry.index = stream.value(QLatin1String("index")).toInt();
    entry.type = text(stream, "codec_type");
    // The probe of one video stream, as the program once ran it, printed no
    // type; its hand-written stand-ins in the tests still do not.
    if (entry.type.empty()) {
        entry.type = "video";
    }
    entry.codec = text(stream, "codec_name");
    entry.language = stream.value(QLatin1String("tags"))
                         .toObject()
                         .value(QLatin1String("language"))
                         .toString()
                         .toStdString();
    const QJsonObject disposition = stream.value(QLatin1String("disposition")).toObject();
    entry.attached_picture = disposition.value(QLatin1String("attached_pic")).toInt() == 1;
    entry.default_track = disposition.value(QLatin1String("default")).toInt() == 1;
    entry.width = stream.value(QLatin1String("width")).toInt();
    entry.height = stream.value(QLatin1String("height")).toInt();
    entry.closed_captions = stream.value(QLatin1String("closed_captions")).toInt() == 1;
    entry.channels = stream.value(QLatin1String("channels")).toInt();
    entry.channel_layout = text(stream, "channel_layout");
    // ffprobe always states a tag, as "[0][0][0][0]" where there is none;
    // hand-written stand-ins may leave both out.
    const QJsonValue tag = stream.value(QLatin1String("codec_tag_string"));
    entry.unknown_codec = entry.codec.empty() && !tag.isUndefined();
    if (!tag.toString().contains(QLatin1Char('['))) {
        entry.codec_tag = tag.toString().toStdString();
    }
    entry.no_parameters = entry.type == "audio" &&
                          (stated_zero(stream, "sample_rate") || stated_zero(stream, "channels"));
    entry.start_time = optional_number(stream, "start_time");
    entry.duration = number(stream.value(QLatin1String("duration")));
    const QJsonObject tags = stream.value(QLatin1String("tags")).toObject();
    entry.duration_tag = clock_time(tags.value(QLatin1String("DURATION")).toString());
    if (entry.duration_tag == 0) {
        entry.duration_tag = clock_time(tags.value(QLatin1String("DURATION-eng")).toString());
    }
    entry.frames = number(stream.value(QLatin1String("nb_frames")));
    entry.index_entries = stream.value(QLatin1String("nb_index_entries")).toInteger();
    entry.last_index_time = optional_number(stream, "last_index_time");
    entry.frame_rate = number(stream.value(QLatin1String("avg_frame_rate")));
    return entry;
}

ProbeFields read_video(const QJsonObject& stream) {
    ProbeFields fields;
    fields.matrix = text(stream, "color_space");
    fields.transfer = text(stream, "color_transfer");
    fields.primaries = text(stream, "color_primaries");
    fields.range = text(stream, "color_range");
    fields.pixel_format = text(stream, "pix_fmt");
    fields.width = stream.value(QLatin1String("width")).toInt();
    fields.height = stream.value(QLatin1String("height")).toInt();
    fields.field_order = text(stream, "field_order");
    // A container's metadata comes with the stream; HEVC and AV1 carry it in
    // the bitstream, so it shows on the first frame.
    read_side_data(stream.value(QLatin1String("side_data_list")).toArray(), fields);
    return fields;
}

// The video stream's first frame; a frame that names no stream is taken as
// the video's.
void read_first_frame(const QJsonArray& frames, int stream_index, ProbeFields& fields) {
    for (const auto& entry : frames) {
        const QJsonObject frame = entry.toObject();
        const QJsonValue index = frame.value(QLatin1String("stream_index"));
        if (!index.isUndefined() && index.toInt() != stream_index) {
            continue;
        }
        read_side_data(frame.value(QLatin1String("side_data_list")).toArray(), fields);
        fields.interlaced_frame = frame.value(QLatin1String("interlaced_frame")).toInt() == 1;
        fields.top_field_first = frame.value(QLatin1String("top_field_first")).toInt() == 1;
        return;
    }
}

// How long a stream says it lasts, for telling films apart.
double stated_seconds(const ProbedStream& stream) {
    const double counted = stream.frame_rate > 0 ? stream.frames / stream.frame_rate : 0;
    return std::max({stream.duration, stream.duration_tag, counted});
}

}  // namespace

bool is_film(const ProbedStream& stream) {
    return stream.type == "video" && !stream.attached_picture;
}

std::optional<std::size_t> main_film(const std::vector<ProbedStream>& streams,
                                     const std::function<bool(const ProbedStream&)>& eligible) {
    std::vector<std::size_t> films;
    for (std::size_t at = 0; at < streams.size(); ++at) {
        if (is_film(streams[at]) && eligible(streams[at])) {
            films.push_back(at);
        }
    }
    if (films.empty()) {
        return std::nullopt;
    }
    // Muxers flag the first track of each kind as the default of their own
    // accord (ffmpeg's; an MP4's "enabled" track reads so too), and
    // mkvmerge flags every track: only a flag on one later film alone is a
    // choice someone made.
    const auto flagged = std::count_if(films.begin(), films.end(),
                                       [&](std::size_t at) { return streams[at].default_track; });
    if (flagged == 1 && !streams[films.front()].default_track) {
        return *std::find_if(films.begin(), films.end(),
                             [&](std::size_t at) { return streams[at].default_track; });
    }
    // The first of equals stays first, as ffmpeg's own choice keeps it.
    return *std::max_element(films.begin(), films.end(), [&](std::size_t a, std::size_t b) {
        const ProbedStream& left = streams[a];
        const ProbedStream& right = streams[b];
        const long long left_area = static_cast<long long>(left.width) * left.height;
        const long long right_area = static_cast<long long>(right.width) * right.height;
        if (left_area != right_area) {
            return left_area < right_area;
        }
        return stated_seconds(left) < stated_seconds(right);
    });
}

namespace {

// ffprobe lists packets and frames on their own, or, asked for both, in one
// list in the order it read them, each with its type.
QJsonArray listed(const QJsonObject& document, const char* key, const char* type) {
    if (document.contains(QLatin1String(key))) {
        return document.value(QLatin1String(key)).toArray();
    }
    QJsonArray entries;
    for (const auto& entry : document.value(QLatin1String("packets_and_frames")).toArray()) {
        if (entry.toObject().value(QLatin1String("type")).toString() == QLatin1String(type)) {
            entries.append(entry);
        }
    }
    return entries;
}

bool any_encrypted(const QJsonArray& packets) {
    for (const auto& packet : packets) {
        for (const auto& side_data :
             packet.toObject().value(QLatin1String("side_data_list")).toArray()) {
            if (side_data.toObject().value(QLatin1String("side_data_type")).toString() ==
                QLatin1String("Encryption info")) {
                return true;
            }
        }
    }
    return false;
}

// Programmes that hold no stream are services the recording did not carry:
// a DVB recording keeps the whole multiplex's list of them.
std::vector<ProbedProgramme> read_programmes(const QJsonArray& list) {
    std::vector<ProbedProgramme> programmes;
    for (const auto& entry : list) {
        const QJsonObject object = entry.toObject();
        ProbedProgramme programme;
        programme.name = object.value(QLatin1String("tags"))
                             .toObject()
                             .value(QLatin1String("service_name"))
                             .toString()
                             .toStdString();
        for (const auto& stream : object.value(QLatin1String("streams")).toArray()) {
            programme.streams.push_back(stream.toObject().value(QLatin1String("index")).toInt());
        }
        if (!programme.streams.empty()) {
            programmes.push_back(std::move(programme));
        }
    }
    return programmes;
}

// The first of several programmes that has video, else the first, and that
// programme's first video stream, in place of the source's first.
void choose_programme(const QJsonArray& streams, SourceProbe& probe) {
    if (probe.programmes.size() < 2) {
        return;
    }
    const auto film_of = [&](const ProbedProgramme& programme) {
        return main_film(probe.streams, [&](const ProbedStream& stream) {
            return std::find(programme.streams.begin(), programme.streams.end(), stream.index) !=
                   programme.streams.end();
        });
    };
    probe.programme = 0;
    for (std::size_t at = 0; at < probe.programmes.size(); ++at) {
        if (film_of(probe.programmes[at])) {
            probe.programme = at;
            break;
        }
    }
    const std::optional<std::size_t> film = film_of(probe.programmes[*probe.programme]);
    if (film != probe.video) {
        probe.video = film;
        probe.video_fields =
            film ? read_video(streams[static_cast<qsizetype>(*film)].toObject()) : ProbeFields{};
    }
}

}  // namespace

std::optional<SourceProbe> parse_source_probe(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    const QJsonArray streams = document.object().value(QLatin1String("streams")).toArray();
    if (streams.isEmpty()) {
        return std::nullopt;
    }
    SourceProbe probe;
    probe.duration = number(document.object()
                                .value(QLatin1String("format"))
                                .toObject()
                                .value(QLatin1String("duration")));
    for (const auto& entry : streams) {
        probe.streams.push_back(read_stream(entry.toObject()));
    }
    probe.video = main_film(probe.streams);
    if (probe.video) {
        probe.video_fields = read_video(streams[static_cast<qsizetype>(*probe.video)].toObject());
    }
    probe.programmes =
        read_programmes(document.object().value(QLatin1String("programs")).toArray());
    choose_programme(streams, probe);
    if (probe.video) {
        read_first_frame(listed(document.object(), "frames", "frame"),
                         probe.streams[*probe.video].index, probe.video_fields);
    }
    probe.video_fields.duration = probe.duration;
    probe.encrypted = any_encrypted(listed(document.object(), "packets", "packet"));
    const QJsonObject format = document.object().value(QLatin1String("format")).toObject();
    probe.start_time = optional_number(format, "start_time");
    probe.format_name = text(format, "format_name");
    return probe;
}

std::optional<ProbeFields> parse_probe_json(std::string_view json) {
    const std::optional<SourceProbe> probe = parse_source_probe(json);
    if (!probe || !probe->video) {
        return std::nullopt;
    }
    return probe->video_fields;
}

#include "convert/probe/probe_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

}  // namespace

std::optional<ProbeFields> parse_probe_json(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    const QJsonArray streams = document.object().value(QLatin1String("streams")).toArray();
    if (streams.isEmpty()) {
        return std::nullopt;
    }
    const QJsonObject stream = streams.first().toObject();
    ProbeFields fields;
    fields.matrix = text(stream, "color_space");
    fields.transfer = text(stream, "color_transfer");
    fields.primaries = text(stream, "color_primaries");
    fields.range = text(stream, "color_range");
    fields.pixel_format = text(stream, "pix_fmt");
    fields.width = stream.value(QLatin1String("width")).toInt();
    fields.height = stream.value(QLatin1String("height")).toInt();
    // A container's metadata comes with the stream; HEVC and AV1 carry it in
    // the bitstream, so it shows on the first frame.
    read_side_data(stream.value(QLatin1String("side_data_list")).toArray(), fields);
    fields.duration = number(document.object()
                                 .value(QLatin1String("format"))
                                 .toObject()
                                 .value(QLatin1String("duration")));
    const QJsonArray frames = document.object().value(QLatin1String("frames")).toArray();
    if (!frames.isEmpty()) {
        read_side_data(frames.first().toObject().value(QLatin1String("side_data_list")).toArray(),
                       fields);
    }
    return fields;
}

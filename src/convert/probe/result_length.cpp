#include "convert/probe/result_length.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "reader/reader_protocol.h"

std::optional<double> result_length(const std::string& result_path, SourceReader& reader) {
    const SourceReader::Answer answer =
        reader.ask(reader_protocol::kLength, result_path, {}, nullptr);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        return std::nullopt;
    }
    return parse_result_length(answer.text);
}

std::optional<double> parse_result_length(std::string_view json) {
    const QJsonValue duration =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())))
            .object()
            .value(QLatin1String("format"))
            .toObject()
            .value(QLatin1String("duration"));
    bool read = false;
    const double seconds = duration.toString().toDouble(&read);
    if (!read) {
        return std::nullopt;
    }
    return seconds;
}

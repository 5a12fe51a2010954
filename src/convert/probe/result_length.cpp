#include "convert/probe/result_length.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "convert/probe/source_probe.h"
#include "convert/process/process_output.h"

std::vector<std::string> result_length_command(const std::string& result_path) {
    return {
        // clang-format off
        "ffprobe",
        "-v", "quiet",
        "-of", "json",
        "-show_entries", "format=duration",
        "-i", result_path,
        // clang-format on
    };
}

std::optional<double> result_length(const std::string& result_path) {
    const HelperOutput output =
        process_output_unstoppable(result_length_command(result_path), kProbeCeiling);
    if (output.ending != HelperOutput::Ending::succeeded) {
        return std::nullopt;
    }
    return parse_result_length(output.text);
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

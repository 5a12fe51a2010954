#include "convert/probe/track_survey.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "convert/probe/subtitle_text.h"
#include "convert/process/process_output.h"

namespace {

bool is_track(const ProbedStream& stream) {
    return stream.type == "audio" || stream.type == "subtitle";
}

bool text_track(const ProbedStream& stream) {
    return stream.type == "subtitle" && subtitle_packets_are_text(stream.codec);
}

void count_packets(const std::string& input_path, SourceProbe& probe, RunningEncoders& encoders) {
    const std::optional<std::string> json =
        process_output(packet_count_command(input_path), encoders);
    const std::optional<std::map<int, std::int64_t>> counts =
        json ? parse_packet_counts(*json) : std::nullopt;
    if (!counts) {
        return;
    }
    for (ProbedStream& stream : probe.streams) {
        if (const auto found = counts->find(stream.index); found != counts->end()) {
            stream.packets = found->second;
        }
    }
}

void read_subtitles(const std::string& input_path, SourceProbe& probe, RunningEncoders& encoders) {
    std::vector<ProbedStream*> tracks;
    for (ProbedStream& stream : probe.streams) {
        if (text_track(stream) && stream.packets != 0) {
            tracks.push_back(&stream);
        }
    }
    if (tracks.empty()) {
        return;
    }
    // Picture subtitles run to megabytes, and their dump to four times that:
    // with any beside the text, each text track is read on its own.
    std::vector<std::string> selections;
    const bool all_text = std::all_of(
        probe.streams.begin(), probe.streams.end(),
        [](const ProbedStream& stream) { return stream.type != "subtitle" || text_track(stream); });
    if (all_text) {
        selections.emplace_back("s");
    } else {
        for (const ProbedStream* track : tracks) {
            selections.push_back(std::to_string(track->index));
        }
    }
    std::map<int, std::vector<std::string>> payloads;
    for (const std::string& selection : selections) {
        const std::optional<std::string> json =
            process_output(subtitle_packets_command(input_path, selection), encoders);
        std::optional<std::map<int, std::vector<std::string>>> read =
            json ? parse_subtitle_packets(*json) : std::nullopt;
        if (!read) {
            return;
        }
        payloads.merge(*read);
    }
    for (ProbedStream* track : tracks) {
        track->text = read_subtitle_text(payloads[track->index], track->codec == "mov_text");
    }
}

}  // namespace

void survey_tracks(const std::string& input_path, SourceProbe& probe, RunningEncoders& encoders) {
    if (std::none_of(probe.streams.begin(), probe.streams.end(), is_track)) {
        return;
    }
    count_packets(input_path, probe, encoders);
    read_subtitles(input_path, probe, encoders);
}

std::vector<std::string> packet_count_command(const std::string& input_path) {
    return {
        // clang-format off
        "ffprobe",
        "-v", "quiet",
        "-of", "json",
        "-count_packets",
        "-show_entries", "stream=index,nb_read_packets",
        "-i", input_path,
        // clang-format on
    };
}

std::optional<std::map<int, std::int64_t>> parse_packet_counts(std::string_view json) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    std::map<int, std::int64_t> counts;
    bool any_count = false;
    for (const auto& entry : document.object().value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = entry.toObject();
        const QJsonValue count = stream.value(QLatin1String("nb_read_packets"));
        any_count = any_count || !count.isUndefined();
        counts[stream.value(QLatin1String("index")).toInt()] =
            count.isDouble() ? count.toInteger() : count.toString().toLongLong();
    }
    if (!any_count) {
        return std::nullopt;
    }
    return counts;
}

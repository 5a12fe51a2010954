#include "convert/probe/track_survey.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "convert/probe/source_probe.h"
#include "convert/probe/subtitle_text.h"
#include "reader/reader_protocol.h"

namespace {

bool text_track(const ProbedStream& stream) {
    return stream.type == "subtitle" && subtitle_packets_are_text(stream.codec);
}

// A track the plan could keep, were it to hold packets: audio that ffmpeg can
// decode, and text subtitles, of the programme that is converted.
bool may_be_kept(const SourceProbe& probe, const ProbedStream& stream) {
    if (probe.programme) {
        const std::vector<int>& streams = probe.programmes[*probe.programme].streams;
        if (std::find(streams.begin(), streams.end(), stream.index) == streams.end()) {
            return false;
        }
    }
    const bool audio = stream.type == "audio" && !stream.unknown_codec && !stream.no_parameters;
    return audio || text_track(stream);
}

// MP4's sample table and AVI's index list every packet of every track; other
// containers' indexes (Matroska's cues) list only some, or none.
bool index_lists_every_packet(const SourceProbe& probe) {
    const std::string& format = probe.format_name;
    return format == "avi" || format.starts_with("mov,");
}

std::map<int, std::vector<std::string>> payloads_of(const std::string& json) {
    std::optional<std::map<int, std::vector<std::string>>> payloads = parse_subtitle_packets(json);
    return payloads ? std::move(*payloads) : std::map<int, std::vector<std::string>>{};
}

QJsonArray streams_of(std::string_view json) {
    return QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())))
        .object()
        .value(QLatin1String("streams"))
        .toArray();
}

}  // namespace

void survey_tracks(const std::string& input_path, SourceProbe& probe, SourceReader& reader,
                   RunningEncoders& encoders) {
    probe.surveyed = true;
    if (probe.unanswered_after > 0 || probe.reader_crashed) {
        return;
    }
    std::vector<std::string> asked;
    for (ProbedStream& stream : probe.streams) {
        if (!may_be_kept(probe, stream)) {
            continue;
        }
        const std::int64_t listed =
            std::max<std::int64_t>(stream.index_entries, static_cast<std::int64_t>(stream.frames));
        // A count of none may be a fragmented MP4's, whose samples the header
        // does not list: such a track is read like any other.
        if (index_lists_every_packet(probe) && listed > 0) {
            stream.packets = listed;
        } else if (!text_track(stream)) {
            asked.push_back("packet:" + std::to_string(stream.index));
        }
        if (text_track(stream)) {
            asked.push_back("cues:" + std::to_string(stream.index));
        }
    }
    if (asked.empty()) {
        return;
    }
    const SourceReader::Answer answer =
        reader.ask(reader_protocol::kSurvey, input_path, asked, &encoders);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        if (const std::optional<SourceProbe> failed = unanswered_probe(answer, reader)) {
            probe.unanswered_after = failed->unanswered_after;
            probe.reader_crashed = failed->reader_crashed;
        }
        return;
    }
    const std::optional<std::map<int, std::int64_t>> counts = parse_packet_counts(answer.text);
    std::map<int, std::vector<std::string>> payloads = payloads_of(answer.text);
    const std::vector<int> whole = parse_cues_read_to_end(answer.text);
    for (ProbedStream& stream : probe.streams) {
        if (counts && !stream.packets) {
            if (const auto found = counts->find(stream.index); found != counts->end()) {
                stream.packets = found->second;
            }
        }
        if (text_track(stream) && may_be_kept(probe, stream) && stream.packets != 0) {
            stream.text = read_subtitle_text(payloads[stream.index], stream.codec == "mov_text");
            stream.text->sampled =
                std::find(whole.begin(), whole.end(), stream.index) == whole.end();
        }
    }
}

std::map<int, SubtitleText> count_sampled_cues(const std::string& input_path,
                                               const SourceProbe& probe, SourceReader& reader,
                                               RunningEncoders& encoders) {
    std::vector<std::string> asked;
    for (const ProbedStream& stream : probe.streams) {
        if (stream.text && stream.text->sampled) {
            asked.push_back("cues:" + std::to_string(stream.index));
        }
    }
    std::map<int, SubtitleText> counted;
    if (asked.empty()) {
        return counted;
    }
    const SourceReader::Answer answer =
        reader.ask(reader_protocol::kCues, input_path, asked, &encoders);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        return counted;
    }
    std::map<int, std::vector<std::string>> payloads = payloads_of(answer.text);
    for (const ProbedStream& stream : probe.streams) {
        if (stream.text && stream.text->sampled) {
            counted[stream.index] = count_unreadable_cues(
                payloads[stream.index], stream.codec == "mov_text", stream.text->encoding);
        }
    }
    return counted;
}

std::optional<std::map<int, std::int64_t>> parse_packet_counts(std::string_view json) {
    std::map<int, std::int64_t> counts;
    bool any_count = false;
    for (const auto& entry : streams_of(json)) {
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

std::vector<int> parse_cues_read_to_end(std::string_view json) {
    std::vector<int> whole;
    for (const auto& entry : streams_of(json)) {
        const QJsonObject stream = entry.toObject();
        if (stream.value(QLatin1String("read_to_end")).toInt() == 1) {
            whole.push_back(stream.value(QLatin1String("index")).toInt());
        }
    }
    return whole;
}

/*
 * Fills in packet counts and subtitle text for the tracks of a probed source, with at most one
 * question to the reader per call. The survey takes what the container's index already tells, asks
 * about the remaining tracks, and merges the answer into the probe by stream index. It marks text
 * judged from a part of the track as sampled; the later count picks out those tracks, has their
 * cues read, and tests them with the encoding found earlier. Both end early, without throwing
 * themselves, when no usable answer comes.
 */
#include "convert/probe/track_survey.h"

#include <algorithm>

#include "convert/probe/reader_answers.h"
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
    // Where a programme was chosen, a track outside it is turned down whatever its type; without
    // one, every track is considered.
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

// The pointer leads into `survey` and is good only as long as that lives; null when the answer has
// no entry for the stream.
const reader_protocol::SurveyedStream* surveyed_stream(const reader_protocol::Survey& survey,
                                                       int index) {
    const auto found = std::find_if(
        survey.streams.begin(), survey.streams.end(),
        [&](const reader_protocol::SurveyedStream& stream) { return stream.index == index; });
    return found == survey.streams.end() ? nullptr : &*found;
}

}  // namespace

void survey_tracks(const std::string& input_path, SourceProbe& probe, SourceReader& reader,
                   RunningEncoders& encoders) {
    // Set before any return, so it says that a survey was attempted, not that it brought anything.
    // A source that already silenced or crashed the reader is not put to it again.
    probe.surveyed = true;
    if (probe.unanswered_after > 0 || probe.reader_crashed) {
        return;
    }
    reader_protocol::Request asked{reader_protocol::Question::survey, input_path, {}, {}};
    for (ProbedStream& stream : probe.streams) {
        if (!may_be_kept(probe, stream)) {
            continue;
        }
        // Either figure may be missing, so the larger counts: no index entries but 250 frames
        // gives 250.
        const std::int64_t listed =
            std::max<std::int64_t>(stream.index_entries, static_cast<std::int64_t>(stream.frames));
        // A count of none may be a fragmented MP4's, whose samples the header
        // does not list: such a track is read like any other.
        if (index_lists_every_packet(probe) && listed > 0) {
            stream.packets = listed;
        } else if (!text_track(stream)) {
            // A text track is not listed here, because the request for its cues below covers it.
            asked.packets_of.push_back(stream.index);
        }
        // Asked even where the index gave the count: an index tells how many packets there are,
        // not how their text is encoded.
        if (text_track(stream)) {
            asked.cues_of.push_back(stream.index);
        }
    }
    // An MP4 with only indexed audio, say, ends here without the reader being asked.
    if (asked.packets_of.empty() && asked.cues_of.empty()) {
        return;
    }
    const SourceReader::Answer answer = reader.ask(asked, &encoders);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        // Only the two marks of failure are copied, so what the probe already knew of the source,
        // including counts taken from the index above, stays.
        if (const std::optional<SourceProbe> failed = unanswered_probe(answer, reader)) {
            probe.unanswered_after = failed->unanswered_after;
            probe.reader_crashed = failed->reader_crashed;
        }
        return;
    }
    const std::optional<reader_protocol::Survey> survey = decode_survey(answer.text);
    if (!survey) {
        return;
    }
    for (ProbedStream& stream : probe.streams) {
        const reader_protocol::SurveyedStream* surveyed = surveyed_stream(*survey, stream.index);
        if (surveyed == nullptr) {
            continue;
        }
        // A count from the index stands; the reader's fills in only where there was none.
        if (!stream.packets) {
            stream.packets = surveyed->packets;
        }
        // A track known to hold no packets gets no `text`, which keeps it apart from one whose
        // cues were looked at.
        if (text_track(stream) && may_be_kept(probe, stream) && stream.packets != 0) {
            stream.text = read_subtitle_text(surveyed->cues, stream.codec == "mov_text");
            // A sample's counts cover only the cues read; this mark is what makes
            // count_sampled_cues() ask for the track again.
            stream.text->sampled = !surveyed->read_to_end;
        }
    }
}

// Needs a probe that survey_tracks() has filled in, and leaves it unchanged: the new counts come
// back separately. A stream absent from the map was either not sampled or not answered for, so
// absence does not mean that no cue is lost.
std::map<int, SubtitleText> count_sampled_cues(const std::string& input_path,
                                               const SourceProbe& probe, SourceReader& reader,
                                               RunningEncoders& encoders) {
    reader_protocol::Request asked{reader_protocol::Question::cues, input_path, {}, {}};
    for (const ProbedStream& stream : probe.streams) {
        if (stream.text && stream.text->sampled) {
            asked.cues_of.push_back(stream.index);
        }
    }
    std::map<int, SubtitleText> counted;
    if (asked.cues_of.empty()) {
        return counted;
    }
    const SourceReader::Answer answer = reader.ask(asked, &encoders);
    if (answer.ending != SourceReader::Answer::Ending::answered) {
        return counted;
    }
    const std::optional<reader_protocol::Survey> survey = decode_survey(answer.text);
    if (!survey) {
        return counted;
    }
    for (const ProbedStream& stream : probe.streams) {
        const reader_protocol::SurveyedStream* surveyed = surveyed_stream(*survey, stream.index);
        if (surveyed != nullptr && stream.text && stream.text->sampled) {
            // The sample's encoding is reused rather than detected afresh, so the count holds for
            // that encoding even if later cues would suggest another.
            counted[stream.index] = count_unreadable_cues(
                surveyed->cues, stream.codec == "mov_text", stream.text->encoding);
        }
    }
    return counted;
}

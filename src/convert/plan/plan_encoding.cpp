#include "convert/plan/plan_encoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "convert/plan/audio_layout.h"
#include "convert/plan/choose_colour.h"
#include "convert/plan/pixel_format.h"
#include "convert/probe/probe_json.h"
#include "convert/probe/source_probe.h"
#include "convert/probe/track_survey.h"
#include "convert/text/notes.h"

namespace {

// Subtitle codecs ffmpeg decodes to text, which its WebVTT encoder takes.
constexpr std::array text_subtitles{
    std::string_view{"subrip"},     std::string_view{"srt"},      std::string_view{"ass"},
    std::string_view{"ssa"},        std::string_view{"mov_text"}, std::string_view{"webvtt"},
    std::string_view{"text"},       std::string_view{"microdvd"}, std::string_view{"subviewer"},
    std::string_view{"subviewer1"}, std::string_view{"realtext"}, std::string_view{"sami"},
    std::string_view{"stl"},        std::string_view{"pjs"},      std::string_view{"jacosub"},
    std::string_view{"mpl2"},       std::string_view{"vplayer"},  std::string_view{"eia_608"},
};

// Subtitles drawn as pictures; the WebVTT encoder fails the whole file on them.
constexpr std::array picture_subtitles{
    std::string_view{"hdmv_pgs_subtitle"},
    std::string_view{"dvd_subtitle"},
    std::string_view{"dvb_subtitle"},
    std::string_view{"dvb_teletext"},
    std::string_view{"xsub"},
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view codec) {
    return std::find(list.begin(), list.end(), codec) != list.end();
}

// Every stream is taken where the source has one programme or none.
bool in_programme(const SourceProbe& probe, const ProbedStream& stream) {
    if (!probe.programme) {
        return true;
    }
    const std::vector<int>& streams = probe.programmes[*probe.programme].streams;
    return std::find(streams.begin(), streams.end(), stream.index) != streams.end();
}

// Why an audio track is left out; nothing where it is converted. ffmpeg
// fails a whole file on a track it cannot decode, or that it has no sample
// rate or channels for.
std::optional<Message> audio_left_out(const ProbedStream& stream, int track) {
    if (stream.unknown_codec) {
        return notes::audio_left_out_undecodable(track, stream.codec_tag);
    }
    if (stream.no_parameters || stream.packets == 0) {
        return notes::audio_left_out_empty(track);
    }
    return std::nullopt;
}

// Whether a text subtitle track is mapped; its note, if any, in `notes`.
bool plan_text_subtitle(const ProbedStream& stream, int track, EncoderPlan& plan) {
    const std::optional<SubtitleText>& text = stream.text;
    if (stream.packets == 0 || (text && text->cues == 0)) {
        plan.notes.push_back(notes::subtitle_left_out_empty(track));
        return false;
    }
    if (!text) {
        return true;
    }
    // A track whose first cues alone were read is counted while it encodes.
    if (text->unreadable > 0 && !text->sampled) {
        plan.notes.push_back(notes::subtitle_cues_unreadable(track, text->unreadable, text->cues));
    }
    if (!text->encoding.empty()) {
        plan.subtitle_encodings[stream.index] = text->encoding;
    }
    return text->unreadable < text->cues;
}

// The film's number among the source's video tracks, from 1.
int video_track_of(const SourceProbe& probe, std::size_t film) {
    return static_cast<int>(std::count_if(
        probe.streams.begin(), probe.streams.begin() + static_cast<std::ptrdiff_t>(film) + 1,
        [](const ProbedStream& stream) { return stream.type == "video"; }));
}

void plan_streams(const SourceProbe& probe, EncoderPlan& plan) {
    std::vector<std::string> maps;
    if (probe.video) {
        maps.push_back("0:" + std::to_string(probe.streams[*probe.video].index));
    }
    for (std::size_t at = 0; probe.programme && at < probe.programmes.size(); ++at) {
        if (at != *probe.programme) {
            plan.notes.push_back(
                notes::programme_left_out(static_cast<int>(at) + 1, probe.programmes[at].name));
        }
    }
    const int film_track = probe.video ? video_track_of(probe, *probe.video) : 0;
    int video_streams = 0;
    int audio_tracks = 0;
    int subtitle_tracks = 0;
    int picture_tracks = 0;
    int unknown_tracks = 0;
    bool any_subtitle = false;
    bool any_layout = false;
    bool any_left_out = probe.programme.has_value();
    for (const ProbedStream& stream : probe.streams) {
        const bool taken = in_programme(probe, stream);
        if (stream.type == "video") {
            ++video_streams;
            if (taken && is_film(stream) && video_streams != film_track) {
                plan.notes.push_back(
                    notes::video_left_out(video_streams, stream.width, stream.height,
                                          static_cast<long long>(stream.frames), film_track));
            }
        } else if (stream.type == "audio") {
            ++audio_tracks;
            if (!taken) {
                continue;
            }
            if (const std::optional<Message> why = audio_left_out(stream, audio_tracks)) {
                plan.notes.push_back(*why);
                any_left_out = true;
                continue;
            }
            maps.push_back("0:" + std::to_string(stream.index));
            plan.audio_filters.push_back(opus_audio_filter(stream.channel_layout, stream.channels));
            any_layout = any_layout || !plan.audio_filters.back().empty();
            if (stream.channels > 8) {
                plan.notes.push_back(notes::audio_mixed_down(audio_tracks, stream.channels));
            }
        } else if (stream.type == "subtitle") {
            ++subtitle_tracks;
            if (!taken) {
                continue;
            }
            any_subtitle = true;
            if (listed(text_subtitles, stream.codec)) {
                if (plan_text_subtitle(stream, subtitle_tracks, plan)) {
                    maps.push_back("0:" + std::to_string(stream.index));
                    plan.text_subtitles = true;
                }
            } else if (listed(picture_subtitles, stream.codec)) {
                ++picture_tracks;
            } else {
                ++unknown_tracks;
            }
        }
    }
    if (!any_layout) {
        plan.audio_filters.clear();
    }
    if (picture_tracks > 0) {
        plan.notes.push_back(notes::picture_subtitles_left_out(picture_tracks));
    }
    if (unknown_tracks > 0) {
        plan.notes.push_back(notes::unknown_subtitles_left_out(unknown_tracks));
    }
    // ffmpeg on its own takes the largest video, the audio with the most
    // channels and the first subtitle: right only for one of each at most,
    // and only where none is left out.
    if (audio_tracks > 1 || any_subtitle || video_streams > 1 || any_left_out) {
        plan.maps = std::move(maps);
    }
}

// The format the colour conversion ends in, where it converts: the last
// format named, which may be an option of the colorspace filter followed by
// others.
std::string conversion_format(const std::string& filter) {
    const std::size_t at = filter.rfind("format=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + 7;
    return filter.substr(start, filter.find_first_of(":,", start) - start);
}

// The source's indices of the streams the plan maps ("0:3" is 3); none
// where ffmpeg chooses them itself, one of each kind.
std::vector<int> mapped_streams(const EncoderPlan& plan) {
    std::vector<int> indices;
    for (const std::string& map : plan.maps) {
        if (map.starts_with("0:")) {
            indices.push_back(std::stoi(map.substr(2)));
        }
    }
    return indices;
}

}  // namespace

std::string deinterlace_filter(const ProbeFields& video) {
    const std::string& order = video.field_order;
    const bool stated = order == "tt" || order == "bb" || order == "tb" || order == "bt";
    // ffmpeg itself writes "tb" for top field first and "bt" for bottom field
    // first, against the letters' documented meaning: the first letter is the
    // field shown first in what it makes, and in what decoders report.
    if (!stated && (order == "progressive" || !video.interlaced_frame)) {
        return {};
    }
    const bool top_first = stated ? order.front() == 't' : video.top_field_first;
    return std::string("bwdif=mode=send_frame:parity=") + (top_first ? "tff" : "bff");
}

EncoderPlan plan_encoding(const std::optional<SourceProbe>& probe, ZscaleCheck& zscale,
                          RunningEncoders& encoders) {
    const bool needs_zscale =
        probe && probe->video && choose_colour(probe->video_fields, true) != ColourChoice{};
    // Unknown only after a stop, which refuses this source's encoder too: its
    // plan is never run, and must not announce a fallback that is none.
    return plan_encoding(probe, !needs_zscale || zscale.available(encoders).value_or(true));
}

EncoderPlan plan_encoding(const std::optional<SourceProbe>& probe, bool zscale_available) {
    EncoderPlan plan;
    if (!probe) {
        return plan;
    }
    plan_streams(*probe, plan);
    plan.length = stated_length(*probe, mapped_streams(plan));
    // Kept by the job where it can give them a path (keep_closed_captions);
    // a note says so either way.
    if (probe->video && probe->streams[*probe->video].closed_captions) {
        plan.captions_stream = probe->streams[*probe->video].index;
        if (plan.maps.empty()) {
            plan.maps = {"0:" + std::to_string(*plan.captions_stream)};
            for (const ProbedStream& stream : probe->streams) {
                if (stream.type == "audio") {
                    plan.maps.push_back("0:" + std::to_string(stream.index));
                    break;
                }
            }
        }
    }
    if (!probe->video) {
        return plan;
    }
    const ProbeFields& video = probe->video_fields;
    plan.colour = choose_colour(video, zscale_available);
    plan.deinterlace = deinterlace_filter(video);
    plan.pixel_format = vp9_pixel_format(video.pixel_format);
    // A conversion makes its own 8-bit 4:2:0; the encoder is told which.
    if (!plan.pixel_format.empty() && plan.colour.filter != ColourChoice{}.filter) {
        plan.pixel_format = conversion_format(plan.colour.filter);
    }
    return plan;
}

EncoderPlan plan_for_source(const std::string& input_path, SourceReader& reader,
                            ZscaleCheck& zscale, RunningEncoders& encoders) {
    std::optional<SourceProbe> probe = probe_source(input_path, reader, encoders);
    if (probe) {
        survey_tracks(input_path, *probe, reader, encoders);
    }
    return plan_encoding(probe, zscale, encoders);
}

std::string video_filter(const EncoderPlan& plan) {
    std::string filter = plan.colour.filter;
    if (!plan.pixel_format.empty() && !filter.ends_with("format=" + plan.pixel_format)) {
        filter += ",format=" + plan.pixel_format;
    }
    return plan.deinterlace.empty() ? filter : plan.deinterlace + "," + filter;
}

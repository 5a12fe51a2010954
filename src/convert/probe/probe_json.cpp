#include "convert/probe/probe_json.h"

#include <algorithm>
#include <functional>

#include "convert/probe/reader_answers.h"

namespace {

namespace rp = reader_protocol;

ProbedStream read_stream(const rp::StreamFacts& facts) {
    ProbedStream entry;
    entry.index = facts.index;
    entry.type = facts.type;
    entry.codec = facts.codec;
    entry.language = facts.language;
    entry.attached_picture = facts.attached_picture;
    entry.default_track = facts.default_track;
    entry.width = facts.width;
    entry.height = facts.height;
    entry.closed_captions = facts.closed_captions;
    entry.channels = facts.channels;
    entry.channel_layout = facts.channel_layout;
    entry.codec_tag = facts.codec_tag;
    entry.unknown_codec = facts.unknown_codec;
    entry.no_parameters = facts.type == "audio" && facts.no_parameters;
    entry.start_time = facts.start_time;
    entry.duration = facts.duration;
    entry.duration_tag = facts.duration_tag;
    entry.frames = static_cast<double>(facts.frames);
    entry.index_entries = facts.index_entries;
    entry.last_index_time = facts.last_index_time;
    entry.frame_rate = facts.frame_rate;
    return entry;
}

ProbeFields read_video(const rp::StreamFacts& stream) {
    ProbeFields fields;
    fields.matrix = stream.matrix;
    fields.transfer = stream.transfer;
    fields.primaries = stream.primaries;
    fields.range = stream.range;
    fields.pixel_format = stream.pixel_format;
    fields.width = stream.width;
    fields.height = stream.height;
    fields.field_order = stream.field_order;
    fields.mastering_max_luminance = stream.mastering_max_luminance;
    fields.max_content_light = stream.max_content_light;
    return fields;
}

// HEVC and AV1 carry their light levels in the bitstream, so they show on
// the first frame; a container's come with the stream.
void read_first_frame(const rp::FirstFrame& frame, ProbeFields& fields) {
    if (frame.mastering_max_luminance != 0) {
        fields.mastering_max_luminance = frame.mastering_max_luminance;
    }
    if (frame.max_content_light != 0) {
        fields.max_content_light = frame.max_content_light;
    }
    fields.interlaced_frame = frame.interlaced;
    fields.top_field_first = frame.top_field_first;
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

// Programmes that hold no stream are services the recording did not carry:
// a DVB recording keeps the whole multiplex's list of them.
std::vector<ProbedProgramme> read_programmes(const std::vector<rp::Programme>& listed) {
    std::vector<ProbedProgramme> programmes;
    for (const rp::Programme& programme : listed) {
        if (!programme.streams.empty()) {
            programmes.push_back({programme.name, programme.streams});
        }
    }
    return programmes;
}

// The first of several programmes that has video, else the first, and that
// programme's first video stream, in place of the source's first.
void choose_programme(const std::vector<rp::StreamFacts>& streams, SourceProbe& probe) {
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
        probe.video_fields = film ? read_video(streams[*film]) : ProbeFields{};
    }
}

}  // namespace

SourceProbe source_probe_from(const reader_protocol::SourceFacts& facts) {
    SourceProbe probe;
    probe.duration = facts.duration;
    for (const rp::StreamFacts& stream : facts.streams) {
        probe.streams.push_back(read_stream(stream));
    }
    probe.video = main_film(probe.streams);
    if (probe.video) {
        probe.video_fields = read_video(facts.streams[*probe.video]);
    }
    probe.programmes = read_programmes(facts.programmes);
    choose_programme(facts.streams, probe);
    if (probe.video && facts.first_frame &&
        facts.first_frame->stream == probe.streams[*probe.video].index) {
        read_first_frame(*facts.first_frame, probe.video_fields);
    }
    probe.video_fields.duration = probe.duration;
    probe.encrypted = facts.encrypted;
    probe.start_time = facts.start_time;
    probe.format_name = facts.format;
    return probe;
}

std::optional<SourceProbe> parse_source_probe(std::string_view answer) {
    const std::optional<reader_protocol::SourceFacts> facts = decode_source_facts(answer);
    if (!facts) {
        return std::nullopt;
    }
    return source_probe_from(*facts);
}

std::optional<ProbeFields> parse_probe_json(std::string_view json) {
    const std::optional<SourceProbe> probe = parse_source_probe(json);
    if (!probe || !probe->video) {
        return std::nullopt;
    }
    return probe->video_fields;
}

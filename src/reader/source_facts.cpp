#include "source_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <locale>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace {

// AV_TIME_BASE_Q, which is a C compound literal.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// To the microsecond, as FFmpeg's own tools print them: 0.4 s stays 0.4, not
// 0.39999999999999997.
double in_seconds(std::int64_t value, AVRational time_base) {
    return std::round(static_cast<double>(value) * av_q2d(time_base) * 1e6) / 1e6;
}

const char* field_order_name(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE:
            return "progressive";
        case AV_FIELD_TT:
            return "tt";
        case AV_FIELD_BB:
            return "bb";
        case AV_FIELD_TB:
            return "tb";
        case AV_FIELD_BT:
            return "bt";
        default:
            return "";
    }
}

std::string name_or_empty(const char* name) {
    return name != nullptr ? name : "";
}

std::string tag(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, AV_DICT_MATCH_CASE);
    return entry != nullptr ? entry->value : "";
}

double ratio(AVRational value) {
    return value.den > 0 ? av_q2d(value) : 0;
}

// Matroska's "00:01:02.500000000".
double clock_time(const std::string& text) {
    double hours = 0;
    double minutes = 0;
    double seconds = 0;
    char colon[2] = {};
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    if (in >> hours >> colon[0] >> minutes >> colon[1] >> seconds && colon[0] == ':' &&
        colon[1] == ':') {
        return hours * 3600 + minutes * 60 + seconds;
    }
    return 0;
}

// Mastering display and content light, where the container carries them.
void stream_light_levels(reader_protocol::StreamFacts& facts, const AVStream& stream) {
    for (int at = 0; at < stream.nb_side_data; ++at) {
        const AVPacketSideData& side = stream.side_data[at];
        if (side.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA &&
            side.size >= sizeof(AVMasteringDisplayMetadata)) {
            facts.mastering_max_luminance = ratio(
                reinterpret_cast<const AVMasteringDisplayMetadata*>(side.data)->max_luminance);
        } else if (side.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL &&
                   side.size >= sizeof(AVContentLightMetadata)) {
            facts.max_content_light =
                reinterpret_cast<const AVContentLightMetadata*>(side.data)->MaxCLL;
        }
    }
}

// One stream; a value FFmpeg does not know is left empty.
reader_protocol::StreamFacts stream_facts(const AVStream& stream, bool closed_captions) {
    const AVCodecParameters& codec = *stream.codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    reader_protocol::StreamFacts facts;
    facts.index = stream.index;
    facts.type = name_or_empty(av_get_media_type_string(codec.codec_type));
    facts.codec = descriptor != nullptr ? descriptor->name : "";
    facts.unknown_codec = descriptor == nullptr;
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(fourcc, codec.codec_tag);
    // A tag that is no text reads as "[0][0][0][0]".
    if (std::string_view(fourcc).find('[') == std::string_view::npos) {
        facts.codec_tag = fourcc;
    }
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        facts.width = codec.width;
        facts.height = codec.height;
        facts.pixel_format =
            name_or_empty(av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec.format)));
        facts.field_order = field_order_name(codec.field_order);
        if (codec.color_range != AVCOL_RANGE_UNSPECIFIED) {
            facts.range = name_or_empty(av_color_range_name(codec.color_range));
        }
        if (codec.color_space != AVCOL_SPC_UNSPECIFIED) {
            facts.matrix = name_or_empty(av_color_space_name(codec.color_space));
        }
        if (codec.color_trc != AVCOL_TRC_UNSPECIFIED) {
            facts.transfer = name_or_empty(av_color_transfer_name(codec.color_trc));
        }
        if (codec.color_primaries != AVCOL_PRI_UNSPECIFIED) {
            facts.primaries = name_or_empty(av_color_primaries_name(codec.color_primaries));
        }
        stream_light_levels(facts, stream);
        facts.closed_captions = closed_captions;
    }
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        facts.channels = codec.ch_layout.nb_channels;
        char layout[128] = {};
        if (codec.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
            av_channel_layout_describe(&codec.ch_layout, layout, sizeof layout) > 0) {
            facts.channel_layout = layout;
        }
        facts.no_parameters = codec.sample_rate == 0 || codec.ch_layout.nb_channels == 0;
    }
    if (stream.start_time != AV_NOPTS_VALUE) {
        facts.start_time = in_seconds(stream.start_time, stream.time_base);
    }
    if (stream.duration != AV_NOPTS_VALUE) {
        facts.duration = in_seconds(stream.duration, stream.time_base);
    }
    facts.frames = std::max<std::int64_t>(stream.nb_frames, 0);
    facts.index_entries = avformat_index_get_entries_count(&stream);
    facts.frame_rate = ratio(stream.avg_frame_rate);
    facts.attached_picture = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    facts.default_track = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
    facts.language = tag(stream.metadata, "language");
    facts.duration_tag = clock_time(tag(stream.metadata, "DURATION"));
    if (facts.duration_tag == 0) {
        facts.duration_tag = clock_time(tag(stream.metadata, "DURATION-eng"));
    }
    // Where the index's last packet starts. A held last frame (a
    // slideshow's, a screen recording's) lasts seconds that no encoder
    // keeps, so only its start tells where the film's pictures end.
    if (facts.index_entries > 0) {
        if (const AVIndexEntry* last = avformat_index_get_entry(
                const_cast<AVStream*>(&stream), static_cast<int>(facts.index_entries - 1));
            last != nullptr && last->timestamp != AV_NOPTS_VALUE) {
            facts.last_index_time = in_seconds(last->timestamp, stream.time_base);
        }
    }
    return facts;
}

bool is_film(const AVStream& stream) {
    return stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// Only a frame tells what the stream leaves open: whether DV's pictures are
// interlaced, HDR metadata that HEVC and AV1 carry in the bitstream, or
// captions (EIA-608/CEA-708) that H.264, HEVC and MPEG-2 carry in their
// pictures' user data.
bool needs_first_frame(const AVStream& stream) {
    const AVCodecParameters& codec = *stream.codecpar;
    const bool hdr =
        codec.color_trc == AVCOL_TRC_SMPTE2084 || codec.color_trc == AVCOL_TRC_ARIB_STD_B67;
    const bool may_carry_captions = codec.codec_id == AV_CODEC_ID_H264 ||
                                    codec.codec_id == AV_CODEC_ID_HEVC ||
                                    codec.codec_id == AV_CODEC_ID_MPEG2VIDEO;
    return is_film(stream) && (codec.field_order == AV_FIELD_UNKNOWN || hdr || may_carry_captions);
}

// The first frame of one stream: its first packet, decoded alone,
// with the decoder flushed right after it.
struct FirstFrame {
    AVFrame* frame = av_frame_alloc();
    ~FirstFrame() { av_frame_free(&frame); }
    FirstFrame() = default;
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;
};

bool decode_first(const AVStream& stream, AVPacket* packet, AVFrame* frame, bool& captions) {
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (decoder == nullptr) {
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    bool decoded = false;
    if (context != nullptr && avcodec_parameters_to_context(context, stream.codecpar) >= 0) {
        context->thread_count = 1;
        if (avcodec_open2(context, decoder, nullptr) >= 0) {
            avcodec_send_packet(context, packet);
            avcodec_send_packet(context, nullptr);
            decoded = avcodec_receive_frame(context, frame) >= 0;
            captions = (context->properties & FF_CODEC_PROPERTY_CLOSED_CAPTIONS) != 0 ||
                       (decoded && av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC) != nullptr);
        }
    }
    avcodec_free_context(&context);
    return decoded;
}

reader_protocol::FirstFrame frame_facts(int stream_index, const AVFrame& frame) {
    reader_protocol::FirstFrame facts;
    facts.stream = stream_index;
    facts.interlaced = frame.interlaced_frame != 0;
    facts.top_field_first = frame.top_field_first != 0;
    for (int at = 0; at < frame.nb_side_data; ++at) {
        const AVFrameSideData& side = *frame.side_data[at];
        if (side.type == AV_FRAME_DATA_MASTERING_DISPLAY_METADATA &&
            side.size >= sizeof(AVMasteringDisplayMetadata)) {
            facts.mastering_max_luminance = ratio(
                reinterpret_cast<const AVMasteringDisplayMetadata*>(side.data)->max_luminance);
        } else if (side.type == AV_FRAME_DATA_CONTENT_LIGHT_LEVEL &&
                   side.size >= sizeof(AVContentLightMetadata)) {
            facts.max_content_light =
                reinterpret_cast<const AVContentLightMetadata*>(side.data)->MaxCLL;
        }
    }
    return facts;
}

// What the first packets tell: the first frame of the film that leaves its
// interlacing, HDR metadata or captions open (of several, the largest
// picture, which is the film the plan will choose but for a flag), and
// whether the source's first packet is encrypted, as an MP4's senc and tenc
// boxes mark it. Reads no further than the film's first packet.
struct FirstLook {
    std::optional<int> stream;  // the film whose first frame was decoded
    FirstFrame first;
    bool decoded = false;
    bool captions = false;
    std::optional<int> encrypted_packet_stream;
};

std::optional<int> film_to_decode(const AVFormatContext& context) {
    std::optional<int> wanted;
    std::int64_t largest = -1;
    for (unsigned at = 0; at < context.nb_streams; ++at) {
        const AVStream& stream = *context.streams[at];
        const std::int64_t area =
            static_cast<std::int64_t>(stream.codecpar->width) * stream.codecpar->height;
        if (needs_first_frame(stream) && area > largest) {
            wanted = static_cast<int>(at);
            largest = area;
        }
    }
    return wanted;
}

void look_at_first_packets(OpenedFile& file, FirstLook& look) {
    AVFormatContext* context = file.get();
    look.stream = film_to_decode(*context);
    // Each picture and sound stream's first packet: a container may encrypt
    // one stream and leave another clear, and the clear one may come first.
    std::set<int> unseen;
    for (unsigned at = 0; at < context->nb_streams; ++at) {
        const AVMediaType type = context->streams[at]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
            unseen.insert(static_cast<int>(at));
        }
    }
    bool film_seen = !look.stream;
    AVPacket* packet = av_packet_alloc();
    // A packet or so is what a stream's first frame takes; past that many
    // the stream is as good as silent, and its flags stay open.
    constexpr int kPacketsAtMost = 1000;
    for (int read = 0; packet != nullptr && read < kPacketsAtMost; ++read) {
        if (av_read_frame(context, packet) < 0) {
            break;
        }
        // A later question about the file reads it again from here.
        file.note_first_packet(*packet);
        if (unseen.erase(packet->stream_index) > 0 && !look.encrypted_packet_stream &&
            av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr) {
            look.encrypted_packet_stream = packet->stream_index;
        }
        if (!film_seen && packet->stream_index == *look.stream) {
            film_seen = true;
            if (look.first.frame != nullptr) {
                look.decoded = decode_first(*context->streams[*look.stream], packet,
                                            look.first.frame, look.captions);
            }
        }
        av_packet_unref(packet);
        if (film_seen && (unseen.empty() || look.encrypted_packet_stream)) {
            break;
        }
    }
    av_packet_free(&packet);
}

std::vector<reader_protocol::Programme> programmes(const AVFormatContext& context) {
    std::vector<reader_protocol::Programme> listed;
    for (unsigned at = 0; at < context.nb_programs; ++at) {
        const AVProgram& programme = *context.programs[at];
        reader_protocol::Programme entry;
        entry.name = tag(programme.metadata, "service_name");
        entry.streams.assign(programme.stream_index,
                             programme.stream_index + programme.nb_stream_indexes);
        listed.push_back(std::move(entry));
    }
    return listed;
}

// Whether FFmpeg found what it needs to decode the stream: a picture's size,
// a sound's rate. A file that is nothing but a name (an empty ".m4v", which
// the raw MPEG-4 demuxer takes by its extension) has no such stream, and
// ffmpeg would refuse to convert it.
bool has_parameters(const AVStream& stream) {
    const AVCodecParameters& codec = *stream.codecpar;
    switch (codec.codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return codec.width > 0 && codec.height > 0;
        case AVMEDIA_TYPE_AUDIO:
            return codec.sample_rate > 0;
        default:
            return codec.codec_id != AV_CODEC_ID_NONE;
    }
}

}  // namespace

std::optional<reader_protocol::SourceFacts> source_facts(OpenedFile& file, std::string& error) {
    AVFormatContext* context = file.get();
    if (const int found = avformat_find_stream_info(context, nullptr); found < 0) {
        error = error_text(found);
        return std::nullopt;
    }
    if (std::none_of(context->streams, context->streams + context->nb_streams,
                     [](const AVStream* stream) { return has_parameters(*stream); })) {
        error = error_text(AVERROR_INVALIDDATA);
        return std::nullopt;
    }
    FirstLook look;
    look_at_first_packets(file, look);
    reader_protocol::SourceFacts facts;
    facts.format = context->iformat->name;
    if (context->start_time != AV_NOPTS_VALUE) {
        facts.start_time = in_seconds(context->start_time, kMicroseconds);
    }
    if (context->duration != AV_NOPTS_VALUE) {
        facts.duration = in_seconds(context->duration, kMicroseconds);
    }
    for (unsigned at = 0; at < context->nb_streams; ++at) {
        facts.streams.push_back(stream_facts(*context->streams[at],
                                             look.captions && look.stream == static_cast<int>(at)));
    }
    facts.programmes = programmes(*context);
    if (look.stream && look.decoded) {
        facts.first_frame = frame_facts(*look.stream, *look.first.frame);
    }
    facts.encrypted = look.encrypted_packet_stream.has_value();
    return facts;
}

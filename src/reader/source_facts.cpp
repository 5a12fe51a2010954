#include "source_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <optional>

#include "json_writer.h"

namespace {

// AV_TIME_BASE_Q, which is a C compound literal.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

double in_seconds(std::int64_t value, AVRational time_base) {
    return static_cast<double>(value) * av_q2d(time_base);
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
            return nullptr;
    }
}

void optional_text(JsonWriter& json, std::string_view key, const char* value) {
    if (value != nullptr) {
        json.text(key, value);
    }
}

void tag(JsonWriter& json, const AVDictionary* tags, const char* key) {
    if (const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, AV_DICT_MATCH_CASE)) {
        json.text(key, entry->value);
    }
}

void mastering_display(JsonWriter& json, const AVMasteringDisplayMetadata& metadata) {
    json.begin_object();
    json.text("side_data_type", "Mastering display metadata");
    json.rational("max_luminance", metadata.max_luminance.num, metadata.max_luminance.den);
    json.end_object();
}

void content_light(JsonWriter& json, const AVContentLightMetadata& metadata) {
    json.begin_object();
    json.text("side_data_type", "Content light level metadata");
    json.number("max_content", metadata.MaxCLL);
    json.end_object();
}

void stream_side_data(JsonWriter& json, const AVStream& stream) {
    json.begin_array("side_data_list");
    for (int at = 0; at < stream.nb_side_data; ++at) {
        const AVPacketSideData& side = stream.side_data[at];
        if (side.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA &&
            side.size >= sizeof(AVMasteringDisplayMetadata)) {
            mastering_display(json,
                              *reinterpret_cast<const AVMasteringDisplayMetadata*>(side.data));
        } else if (side.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL &&
                   side.size >= sizeof(AVContentLightMetadata)) {
            content_light(json, *reinterpret_cast<const AVContentLightMetadata*>(side.data));
        }
    }
    json.end_array();
}

// One stream, a field a line, each under ffprobe's name; a value FFmpeg does
// not know is left out, as ffprobe leaves it out of its JSON.
void stream_facts(JsonWriter& json, const AVStream& stream, bool closed_captions) {
    const AVCodecParameters& codec = *stream.codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
    json.begin_object();
    json.number("index", stream.index);
    optional_text(json, "codec_type", av_get_media_type_string(codec.codec_type));
    optional_text(json, "codec_name", descriptor != nullptr ? descriptor->name : nullptr);
    json.text("codec_tag_string", av_fourcc_make_string(fourcc, codec.codec_tag));
    if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
        json.number("width", codec.width);
        json.number("height", codec.height);
        optional_text(json, "pix_fmt",
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec.format)));
        optional_text(json, "field_order", field_order_name(codec.field_order));
        if (codec.color_range != AVCOL_RANGE_UNSPECIFIED) {
            optional_text(json, "color_range", av_color_range_name(codec.color_range));
        }
        if (codec.color_space != AVCOL_SPC_UNSPECIFIED) {
            optional_text(json, "color_space", av_color_space_name(codec.color_space));
        }
        if (codec.color_trc != AVCOL_TRC_UNSPECIFIED) {
            optional_text(json, "color_transfer", av_color_transfer_name(codec.color_trc));
        }
        if (codec.color_primaries != AVCOL_PRI_UNSPECIFIED) {
            optional_text(json, "color_primaries", av_color_primaries_name(codec.color_primaries));
        }
        stream_side_data(json, stream);
        json.number("closed_captions", closed_captions ? 1 : 0);
    }
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
        json.text("sample_rate", std::to_string(codec.sample_rate));
        json.number("channels", codec.ch_layout.nb_channels);
        char layout[128] = {};
        if (codec.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
            av_channel_layout_describe(&codec.ch_layout, layout, sizeof layout) > 0) {
            json.text("channel_layout", layout);
        }
    }
    if (stream.start_time != AV_NOPTS_VALUE) {
        json.seconds("start_time", in_seconds(stream.start_time, stream.time_base));
    }
    if (stream.duration != AV_NOPTS_VALUE) {
        json.seconds("duration", in_seconds(stream.duration, stream.time_base));
    }
    if (stream.nb_frames > 0) {
        json.text("nb_frames", std::to_string(stream.nb_frames));
    }
    // Not ffprobe's: the packets the container's own index lists (MP4's
    // sample table, AVI's idx1), so that a track's packets need not be read.
    json.number("nb_index_entries", avformat_index_get_entries_count(&stream));
    // Not ffprobe's: where the index's last packet starts. A held last frame
    // (a slideshow's, a screen recording's) lasts seconds that no encoder
    // keeps, so only its start tells where the film's pictures end.
    if (const int entries = avformat_index_get_entries_count(&stream); entries > 0) {
        if (const AVIndexEntry* last =
                avformat_index_get_entry(const_cast<AVStream*>(&stream), entries - 1);
            last != nullptr && last->timestamp != AV_NOPTS_VALUE) {
            json.seconds("last_index_time", in_seconds(last->timestamp, stream.time_base));
        }
    }
    json.rational("avg_frame_rate", stream.avg_frame_rate.num, stream.avg_frame_rate.den);
    json.begin_object("disposition");
    json.number("attached_pic", (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ? 1 : 0);
    json.number("default", (stream.disposition & AV_DISPOSITION_DEFAULT) != 0 ? 1 : 0);
    json.end_object();
    json.begin_object("tags");
    tag(json, stream.metadata, "language");
    tag(json, stream.metadata, "DURATION");
    tag(json, stream.metadata, "DURATION-eng");
    json.end_object();
    json.end_object();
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

// The first frame of one stream: its first packet, decoded as ffprobe did,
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

void frame_facts(JsonWriter& json, int stream_index, const AVFrame& frame) {
    json.begin_object();
    json.number("stream_index", stream_index);
    json.number("interlaced_frame", frame.interlaced_frame);
    json.number("top_field_first", frame.top_field_first);
    json.begin_array("side_data_list");
    for (int at = 0; at < frame.nb_side_data; ++at) {
        const AVFrameSideData& side = *frame.side_data[at];
        if (side.type == AV_FRAME_DATA_MASTERING_DISPLAY_METADATA) {
            mastering_display(json,
                              *reinterpret_cast<const AVMasteringDisplayMetadata*>(side.data));
        } else if (side.type == AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) {
            content_light(json, *reinterpret_cast<const AVContentLightMetadata*>(side.data));
        }
    }
    json.end_array();
    json.end_object();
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

void look_at_first_packets(AVFormatContext* context, FirstLook& look) {
    look.stream = film_to_decode(*context);
    AVPacket* packet = av_packet_alloc();
    // A packet or so is what a stream's first frame takes; past that many
    // the stream is as good as silent, and its flags stay open.
    constexpr int kPacketsAtMost = 1000;
    for (int read = 0; packet != nullptr && read < kPacketsAtMost; ++read) {
        if (av_read_frame(context, packet) < 0) {
            break;
        }
        if (read == 0 &&
            av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr) {
            look.encrypted_packet_stream = packet->stream_index;
        }
        if (!look.stream || packet->stream_index == *look.stream) {
            if (look.stream && look.first.frame != nullptr) {
                look.decoded = decode_first(*context->streams[*look.stream], packet,
                                            look.first.frame, look.captions);
            }
            break;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void first_frames(JsonWriter& json, const FirstLook& look) {
    json.begin_array("frames");
    if (look.stream && look.decoded) {
        frame_facts(json, *look.stream, *look.first.frame);
    }
    json.end_array();
}

// Under ffprobe's names: the first packet, where it carries encryption info.
void first_packets(JsonWriter& json, const FirstLook& look) {
    json.begin_array("packets");
    if (look.encrypted_packet_stream) {
        json.begin_object();
        json.number("stream_index", *look.encrypted_packet_stream);
        json.begin_array("side_data_list");
        json.begin_object();
        json.text("side_data_type", "Encryption info");
        json.end_object();
        json.end_array();
        json.end_object();
    }
    json.end_array();
}

void programmes(JsonWriter& json, const AVFormatContext& context) {
    json.begin_array("programs");
    for (unsigned at = 0; at < context.nb_programs; ++at) {
        const AVProgram& programme = *context.programs[at];
        json.begin_object();
        json.begin_object("tags");
        tag(json, programme.metadata, "service_name");
        json.end_object();
        json.begin_array("streams");
        for (unsigned stream = 0; stream < programme.nb_stream_indexes; ++stream) {
            json.begin_object();
            json.number("index", programme.stream_index[stream]);
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
}

void container(JsonWriter& json, const AVFormatContext& context) {
    json.begin_object("format");
    json.text("format_name", context.iformat->name);
    if (context.start_time != AV_NOPTS_VALUE) {
        json.seconds("start_time", in_seconds(context.start_time, kMicroseconds));
    }
    if (context.duration != AV_NOPTS_VALUE) {
        json.seconds("duration", in_seconds(context.duration, kMicroseconds));
    }
    json.end_object();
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

std::string source_facts(OpenedFile& file, std::string& error) {
    AVFormatContext* context = file.get();
    if (const int found = avformat_find_stream_info(context, nullptr); found < 0) {
        error = error_text(found);
        return {};
    }
    if (std::none_of(context->streams, context->streams + context->nb_streams,
                     [](const AVStream* stream) { return has_parameters(*stream); })) {
        error = error_text(AVERROR_INVALIDDATA);
        return {};
    }
    FirstLook look;
    look_at_first_packets(context, look);
    JsonWriter json;
    json.begin_object();
    json.begin_array("streams");
    for (unsigned at = 0; at < context->nb_streams; ++at) {
        stream_facts(json, *context->streams[at],
                     look.captions && look.stream == static_cast<int>(at));
    }
    json.end_array();
    programmes(json, *context);
    container(json, *context);
    first_frames(json, look);
    first_packets(json, look);
    json.end_object();
    return json.json();
}

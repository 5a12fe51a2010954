/*
 * Accepts an opened file only if its container and codecs fit WebM, then reports the container's
 * length, probing the streams only when opening gave none.
 */
#include "result_facts.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array kWebmCodecs{AV_CODEC_ID_VP9,  AV_CODEC_ID_VP8,    AV_CODEC_ID_AV1,
                                 AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS, AV_CODEC_ID_WEBVTT};

bool reads_as_webm(const AVFormatContext& context) {
    // Matroska and WebM share this one demuxer name, so the codecs must tell them apart. Without
    // the stream count test, all_of would accept a file with no streams.
    if (std::string_view(context.iformat->name) != "matroska,webm" || context.nb_streams == 0) {
        return false;
    }
    return std::all_of(
        context.streams, context.streams + context.nb_streams, [](const AVStream* stream) {
            return std::find(kWebmCodecs.begin(), kWebmCodecs.end(), stream->codecpar->codec_id) !=
                   kWebmCodecs.end();
        });
}

}  // namespace

std::optional<reader_protocol::ResultFacts> result_facts(OpenedFile& file, std::string& error) {
    AVFormatContext* context = file.get();
    if (!reads_as_webm(*context)) {
        error = "not a WebM file";
        return std::nullopt;
    }
    // A result cut off before its header was finished states no length;
    // then its packets' timestamps tell it.
    if (context->duration == AV_NOPTS_VALUE) {
        if (const int found = avformat_find_stream_info(context, nullptr); found < 0) {
            error = error_text(found);
            return std::nullopt;
        }
    }
    reader_protocol::ResultFacts facts;
    // Still unknown after probing is no error: the duration just stays unset. Otherwise
    // microseconds become seconds, so 62500000 gives 62.5.
    if (context->duration != AV_NOPTS_VALUE) {
        facts.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    }
    return facts;
}

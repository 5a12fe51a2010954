#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/plan/colour_choice.h"
#include "convert/probe/stated_length.h"
#include "convert/text/message.h"

// Everything the encoder's argument vector says about one source besides its
// paths. The defaults give the vector of a source that could not be probed,
// which is also that of the common case: one progressive 8-bit 4:2:0 BT.709
// video, at most one audio track that libopus takes, no subtitles.
struct EncoderPlan {
    ColourChoice colour;
    // Stream specifiers for -map ("0:3"), in output order; empty: ffmpeg's own
    // choice of one stream per type.
    std::vector<std::string> maps;
    // Per output audio track, the filter that gives libopus a layout it
    // takes, "" where it takes the source's; empty when no track needs one.
    std::vector<std::string> audio_filters;
    // Whether text subtitle tracks are mapped and so need the WebVTT encoder.
    bool text_subtitles = false;
    // By the source's stream index, the encoding a subtitle track's text is
    // in where it is not UTF-8 (-sub_charenc for that stream alone).
    std::map<int, std::string> subtitle_encodings;
    // The deinterlacer, first in the video filter; "" for progressive video.
    std::string deinterlace;
    // The encoder's pixel format where the source's would not give VP9
    // profile 0 or 2, or would lose its alpha; "" otherwise.
    std::string pixel_format;
    // Where the film carries closed captions in its pictures, its stream
    // index: lavfi's movie source, a second input, reads them out as a text
    // track. It reads the source by `captions_path`, which the job makes so
    // that it needs no escaping in a filter graph; without one, the
    // captions are not kept.
    std::optional<int> captions_stream;
    std::string captions_path;
    // What a person should know about the result, one sentence each.
    std::vector<Message> notes;
    // How long the source says it is, which its result must not fall short
    // of; unknown without a probe.
    StatedLength length;
};

// The video filter the plan gives: deinterlacer, colour conversion, pixel
// format, in that order.
std::string video_filter(const EncoderPlan& plan);

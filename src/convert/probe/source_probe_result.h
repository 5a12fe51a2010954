#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/probe/probe_fields.h"

// One stream of a source, as ffprobe lists it.
struct ProbedStream {
    int index = 0;                  // the stream's index in the source, for -map
    std::string type;               // "video", "audio", "subtitle", "data", "attachment"
    std::string codec;              // ffprobe's codec name ("subrip", "hdmv_pgs_subtitle", ...)
    std::string language;           // the language tag; empty where there is none
    bool attached_picture = false;  // cover art and thumbnails
    int channels = 0;               // audio only
    std::string channel_layout;     // audio only: "5.1(side)", ...; empty if unnamed
};

// Everything the encoder plan reads about a source, from one ffprobe run.
struct SourceProbe {
    std::vector<ProbedStream> streams;  // in the source's order
    // The first video stream that is not an attached picture, its position in
    // `streams` and its fields; none for a source without one.
    std::optional<std::size_t> video;
    ProbeFields video_fields;
    double duration = 0;
    // When ffprobe got nothing from the source within its time limit (a hung
    // network share, say), that limit in seconds: the source cannot be read
    // now, and nothing above is known. 0 when ffprobe answered.
    double unanswered_after = 0;
};

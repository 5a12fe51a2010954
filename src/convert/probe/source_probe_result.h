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
    // What the stream states of its own length, in seconds on the source's
    // clock; none or 0 where it states nothing.
    std::optional<double> start_time;
    double duration = 0;
    double duration_tag = 0;  // Matroska's DURATION tag: where the track ends
    double frames = 0;        // nb_frames, as the header or the index counts them
    double frame_rate = 0;    // avg_frame_rate
};

// Everything the encoder plan reads about a source, from one ffprobe run.
struct SourceProbe {
    std::vector<ProbedStream> streams;  // in the source's order
    // The first video stream that is not an attached picture, its position in
    // `streams` and its fields; none for a source without one.
    std::optional<std::size_t> video;
    ProbeFields video_fields;
    double duration = 0;
    // Where the source starts on its own clock (ffmpeg starts the result
    // there), and its container's name ("avi", "matroska,webm", ...).
    std::optional<double> start_time;
    std::string format_name;
};

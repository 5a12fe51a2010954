#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/probe/probe_fields.h"
#include "convert/probe/subtitle_text.h"

// One stream of a source, as the reader lists it (in FFmpeg's names).
struct ProbedStream {
    int index = 0;                  // the stream's index in the source, for -map
    std::string type;               // "video", "audio", "subtitle", "data", "attachment"
    std::string codec;              // FFmpeg's codec name ("subrip", "hdmv_pgs_subtitle", ...)
    std::string language;           // the language tag; empty where there is none
    bool attached_picture = false;  // cover art and thumbnails
    bool default_track = false;     // flagged as the one to play
    int width = 0;                  // video only
    int height = 0;
    bool closed_captions = false;  // video only: captions carried in its pictures
    int channels = 0;              // audio only
    std::string channel_layout;    // audio only: "5.1(side)", ...; empty if unnamed
    // The container's name for the codec ("apac", "mp4a"); empty where it
    // has none that reads as text.
    std::string codec_tag;
    // The reader lists the stream and names no codec for it: ffmpeg knows none.
    bool unknown_codec = false;
    // Audio that FFmpeg found no sample rate or no channels for, as a TV
    // recording's PID that carries nothing.
    bool no_parameters = false;
    // Packets the track holds: the container's index count where it keeps
    // one (MP4, AVI), else how many the survey saw before it could stop (at
    // least one, or 0 for a track silent to the end); none where it was not
    // surveyed.
    std::optional<std::int64_t> packets;
    std::optional<SubtitleText> text;  // text subtitles only
    std::int64_t index_entries = 0;    // the packets the container's index lists
    // Where the last of them starts, in seconds on the source's clock.
    std::optional<double> last_index_time;
    // What the stream states of its own length, in seconds on the source's
    // clock; none or 0 where it states nothing.
    std::optional<double> start_time;
    double duration = 0;
    double duration_tag = 0;  // Matroska's DURATION tag: where the track ends
    double frames = 0;        // nb_frames, as the header or the index counts them
    double frame_rate = 0;    // avg_frame_rate
};

// One programme of a source (a TV recording's service), as the reader lists it.
struct ProbedProgramme {
    std::string name;          // its service name; empty where there is none
    std::vector<int> streams;  // the indices of its streams
};

// Everything the encoder plan reads about a source, from the reader's probe
// and its survey of the packets (survey_tracks).
struct SourceProbe {
    std::vector<ProbedStream> streams;  // in the source's order
    // The film (see is_film and main_film), its position in `streams` and
    // its fields; none for a source without one.
    std::optional<std::size_t> video;
    ProbeFields video_fields;
    double duration = 0;
    // When the reader got nothing from the source within its time limit (a hung
    // network share, say), that limit in seconds: the source cannot be read
    // now, and nothing above is known. 0 when it answered.
    double unanswered_after = 0;
    // When FFmpeg's reader died while it read the source: nothing above is
    // known either.
    bool reader_crashed = false;
    // Whether survey_tracks has been through it.
    bool surveyed = false;
    // The programmes that hold any stream, in the source's order.
    std::vector<ProbedProgramme> programmes;
    // Where there are several, the one that is converted (its position in
    // `programmes`): the first with video, or else the first. `video` is then
    // that programme's.
    std::optional<std::size_t> programme;
    // Where the source starts on its own clock (ffmpeg starts the result
    // there), and its container's name ("avi", "matroska,webm", ...).
    std::optional<double> start_time;
    std::string format_name;
    // Its first packet is encrypted (DRM), as the container marks it: no
    // ffmpeg can convert it.
    bool encrypted = false;
};

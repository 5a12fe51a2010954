#pragma once

#include <string>

// What the reader says about a source's video stream, as far as choosing its
// colour conversion, pixel format and deinterlacing needs. Text fields hold
// FFmpeg's own names ("bt2020nc", "smpte2084", "tv", "tb", ...), which the
// reader answers in too, and are empty where it stated nothing.
struct ProbeFields {
    std::string matrix;     // color_space
    std::string transfer;   // color_transfer
    std::string primaries;  // color_primaries
    std::string range;      // color_range
    std::string pixel_format;
    int width = 0;
    int height = 0;
    // From mastering-display and content-light side data, in cd/m²; 0 where
    // the source carries none.
    double max_content_light = 0;
    double mastering_max_luminance = 0;
    // The container's duration in seconds; 0 where it states none.
    double duration = 0;
    // The stream's field order ("progressive", "tt", "bb", "tb", "bt").
    std::string field_order;
    // The first decoded frame's own flags: DV, for one, leaves the stream's
    // field order unknown and says it here.
    bool interlaced_frame = false;
    bool top_field_first = false;
};

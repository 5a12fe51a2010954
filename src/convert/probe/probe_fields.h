#pragma once

#include <string>

// What ffprobe says about a source's first video stream, as far as choosing its
// colour conversion needs. Text fields hold ffprobe's own names ("bt2020nc",
// "smpte2084", "tv", ...) and are empty where ffprobe printed nothing.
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
};

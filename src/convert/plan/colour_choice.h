#pragma once

#include <string>

// How one source's colours reach the result: the encoder's video filter and the
// three colour tags written into the result. The defaults are the vector every
// source got before sources were probed, still right for BT.709 ones.
struct ColourChoice {
    std::string filter = "scale=iw:ih:flags=lanczos";
    std::string primaries = "bt709";
    std::string matrix = "bt709";
    std::string transfer = "bt709";
    // The source needed zscale, which this ffmpeg lacks: the result is the best
    // this ffmpeg can do, and the user should hear why once.
    bool without_zscale = false;

    bool operator==(const ColourChoice&) const = default;
};

#include "convert/batch/encoder_memory.h"

#include <algorithm>
#include <cmath>

namespace {

// The model, fitted to the peaks that bench figure 7 measures (libvpx-vp9 with
// this project's options, ffmpeg 5.1): a fixed part, then bytes per pixel of
// one frame for the path, at 8 bits and deeper. Every measured path is linear
// in the pixel count to within 2 %. The fit was made with the decoder running
// the threads of an 8-processor machine.
constexpr double fixed_bytes = 190e6;

struct PerPixel {
    double eight_bits;
    double deeper;
};

// Deeper sources decode to 16-bit samples, and the plain path keeps them
// through the encoder. Depths that were not measured (zscale and the
// deinterlacer on 10 bits, tone-mapping on 8) are given the plain path's
// increase, or the measured depth's figure: both more than they can need.
PerPixel per_pixel(FilterPath path) {
    switch (path) {
        case FilterPath::plain:
            return {140, 215};
        case FilterPath::zscale:
            return {147, 147 + 75};
        case FilterPath::hdr_tonemap:
            return {187, 187};
        case FilterPath::deinterlace:
            return {143, 143 + 75};
    }
    return {215, 215};
}

// ffmpeg's decoders start one frame thread per processor plus one, up to 16
// (none beyond the first on a single processor); each holds some frame-sized
// state of its own.
constexpr double per_decoder_thread = 2.5;
constexpr int fitted_threads = 9;

int decoder_threads(unsigned processors) {
    return processors <= 1 ? 1 : static_cast<int>(std::min(processors + 1, 16U));
}

// Over the fitted line: phone footage is not the bench's test pattern, and a
// long clip fills the encoder's lookahead that 10 frames do not.
constexpr double margin = 1.10;

}  // namespace

std::uint64_t encoder_peak_memory(int width, int height, int bit_depth, FilterPath path,
                                  unsigned processors) {
    const double pixels = static_cast<double>(std::max(width, 1)) * std::max(height, 1);
    const PerPixel slope = per_pixel(path);
    const double per_frame_pixel =
        (bit_depth > 8 ? slope.deeper : slope.eight_bits) +
        per_decoder_thread * (decoder_threads(processors) - fitted_threads);
    return static_cast<std::uint64_t>(std::ceil(margin * (fixed_bytes + pixels * per_frame_pixel)));
}

#pragma once

#include <cstdint>

// The encoder's filter chain, as far as it matters for memory.
enum class FilterPath {
    plain,        // the lanczos scale at the source's own size
    zscale,       // zscale's conversion to BT.709
    hdr_tonemap,  // zscale to linear float RGB, tone-map, zscale back
    deinterlace,  // bwdif ahead of the scale
};

// The estimated peak resident memory, in bytes, of one encoder (the job's
// ffmpeg vector) for a source of `width` × `height` pixels with `bit_depth`
// bits per sample, on a machine with `processors` logical processors (the
// decoder starts a frame thread per processor, up to 16). Fitted to peaks
// measured on this project's vector and chosen to err on the high side; see
// the benchmarks' README for the measurements.
std::uint64_t encoder_peak_memory(int width, int height, int bit_depth, FilterPath path,
                                  unsigned processors);

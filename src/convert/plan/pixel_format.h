#pragma once

#include <string>
#include <string_view>

// Whether ffmpeg's pixel format carries an alpha plane (yuva*, gbrap*, rgba,
// argb, ya8, ...).
bool has_alpha(std::string_view pixel_format);

// Whether ffmpeg's pixel format holds RGB (rgb24, bgr0, gbrp, argb, pal8, ...):
// such a source has no matrix of its own, whatever its tags say.
bool is_rgb(std::string_view pixel_format);

// The pixel format the VP9 encoder must be given for a source in this one, or
// "" where the source's own gives VP9 profile 0 or 2 already (8- or 10-bit
// 4:2:0 without alpha, and formats not known here). Alpha is always named, so
// that no filter on the way can lose it. Many hardware and browser
// decoders play only those two profiles, so 4:2:2, 4:4:0, 4:4:4, RGB and grey
// become 4:2:0 at their own bit depth up to 10, and a source with alpha
// becomes yuva420p, the one alpha format libvpx has.
std::string vp9_pixel_format(std::string_view pixel_format);

#pragma once

#include <optional>
#include <string>

#include "convert/plan/colour_choice.h"
#include "convert/probe/probe_fields.h"

// How a source's colours are carried into a BT.709 result, in two steps.

// Step 1: the source's colour tags with every missing one filled in, since
// zscale refuses a partly tagged input. Text fields keep ffprobe's names.
struct CompleteTags {
    std::string matrix;
    std::string primaries;
    std::string transfer;
    bool full_range = false;
    // The brightest light the source claims, in cd/m²: its MaxCLL, else its
    // mastering display's peak, else the usual mastering peak. HDR only.
    double peak_luminance = 0;
};

// Fills in a missing matrix (BT.2020, PQ and HLG sources: BT.2020's
// non-constant-luminance one; others 1280 wide or more than 576 lines:
// BT.709; 576 lines: PAL's BT.601; other SD: NTSC's), missing primaries from
// the matrix, a missing transfer curve as BT.709's, a missing range as limited.
// An RGB source gets RGB's own "gbr" (so BT.709's primaries when it states
// none) and full range, whatever its tags. Nothing when a tag is one that
// neither filter knows: the source then keeps the default choice.
std::optional<CompleteTags> complete_tags(const ProbeFields& source);

// What the filter chain may rely on besides the tags.
struct ChainLimits {
    bool zscale_available = true;
    int width = 0;
    int height = 0;
    std::string pixel_format;
};

// Step 2: the filter and the result's tags for fully tagged colours:
// - BT.709 keeps the default choice (no conversion);
// - other SDR, RGB included, is converted by zscale to BT.709, limited range,
//   8-bit 4:2:0 (with alpha where the source's pixel format has it; through
//   4:4:4, or planar RGB, in the source's own range where its width or height
//   is odd);
// - HDR (PQ, HLG) is tone-mapped to the same;
// - without zscale, SDR goes through the colorspace filter and HDR keeps its
//   own colour tags, both marked `without_zscale`; RGB in BT.709's primaries
//   and curve is made YUV by swscale's exact BT.709 matrix, unmarked.
ColourChoice colour_filter_chain(const CompleteTags& tags, const ChainLimits& limits);

// Both steps; a source with an unknown tag keeps the default choice.
ColourChoice choose_colour(const ProbeFields& source, bool zscale_available);

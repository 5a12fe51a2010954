#pragma once

#include "convert/colour_choice.h"
#include "convert/probe_fields.h"

// Chooses how a source's colours are carried into a BT.709 result:
// - BT.709 sources, and untagged ones of 720 lines or more, keep the default
//   choice (no conversion);
// - other SDR sources are converted by zscale to BT.709, limited range, 8-bit
//   4:2:0;
// - HDR sources (PQ, HLG) are tone-mapped to the same;
// - without zscale, SDR sources go through the colorspace filter and HDR ones
//   keep their own colour tags, both marked `without_zscale`;
// - a source with a colour tag that neither filter knows keeps the default.
// Missing fields are filled first (matrix from the height, primaries from the
// matrix, an unknown range as limited), since zscale refuses a partly tagged
// input.
ColourChoice choose_colour(const ProbeFields& source, bool zscale_available);

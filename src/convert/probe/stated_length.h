#pragma once

#include <vector>

#include "convert/probe/source_probe_result.h"

// How long a source says it is, on its own clock, for the part that is
// converted. ffmpeg starts the result at the source's start, so a result of
// `n` seconds ends at `start + n` on this clock.
struct StatedLength {
    double start = 0;
    // The latest end the source states; 0 when it states none.
    double end = 0;

    bool known() const { return end > 0; }
    double seconds() const { return end - start; }
};

// What the source states of its video stream's end (of its sound's, for a
// source without video): the stream's start and duration, Matroska's
// DURATION tag, and AVI's frame count; the container's duration only where
// the stream states nothing. The latest of these counts: a cut file still
// states its whole length in at least one of them. Only the streams that are
// converted (their indices in `converted`; all where it is empty) count: a
// track left out, whatever it states, is not in the result. None without a
// probe.
StatedLength stated_length(const SourceProbe& probe, const std::vector<int>& converted = {});

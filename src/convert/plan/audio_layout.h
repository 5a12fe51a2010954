#pragma once

#include <string>
#include <string_view>

// The channel layout libopus is given for an audio track of this layout
// (ffprobe's name, empty where the source names none) and channel count, or
// "" where libopus takes the track as it is. libopus encodes only mono,
// stereo, 3.0, quad, 5.0, 5.1, 6.1 and 7.1; any other layout goes to the
// nearest of those that has a place for every channel (side and back
// surrounds stand in for each other, a back centre spreads over a pair, front
// centre-side channels fold into the fronts), keeping the channel count where
// it can; more than 8 channels become 7.1.
std::string opus_layout(std::string_view layout, int channels);

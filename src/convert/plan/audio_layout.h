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

// The audio filter that gives libopus a track of this layout and channel
// count, or "" where libopus takes it as it is. A track of one or two
// channels whose layout is neither mono nor stereo (one channel labelled left,
// an LFE alone, a pair in reverse order, a downmix pair, the centre beside the
// LFE) is relabelled, not mixed, so that no channel loses level; a channel
// beside an LFE keeps the LFE in its place in 5.1.
std::string opus_audio_filter(std::string_view layout, int channels);

#pragma once

#include <optional>
#include <string>

#include "convert/plan/encoder_plan.h"
#include "convert/probe/source_probe_result.h"
#include "convert/probe/source_reader.h"
#include "convert/probe/zscale_check.h"
#include "convert/process/running_encoders.h"

// The plan for a probed source:
// - the first video stream that is not an attached picture (cover art,
//   timecode and data tracks are left out), deinterlaced where the probe
//   finds it interlaced, colour-converted (choose_colour), and given a pixel
//   format VP9 profile 0 or 2 can hold, with alpha where the source has it;
// - every audio track in source order, each in a layout libopus takes;
// - every text subtitle track as WebVTT, each read in its own encoding where
//   it is not UTF-8; picture subtitles, which WebM cannot hold, are left out
//   with a note;
// - of a source with several programmes, the chosen one's streams alone, the
//   others named in notes;
// - tracks that are not really there (audio ffmpeg has no codec, parameters
//   or packets for, text subtitles without a cue that can be read) left out,
//   each with a note.
// Streams are mapped one by one only where ffmpeg's choice of one stream per
// type would not give that; languages come with their streams. Without a
// probe, the default plan. `zscale` is consulted only for a source that needs
// a colour conversion.
EncoderPlan plan_encoding(const std::optional<SourceProbe>& probe, ZscaleCheck& zscale,
                          RunningEncoders& encoders);

// The same for an ffmpeg known to have zscale or not.
EncoderPlan plan_encoding(const std::optional<SourceProbe>& probe, bool zscale_available);

// Probes the source (probe_source), surveys its packets (survey_tracks) and
// plans it.
EncoderPlan plan_for_source(const std::string& input_path, SourceReader& reader,
                            ZscaleCheck& zscale, RunningEncoders& encoders);

// bwdif, one frame out per frame in, in the parity the stream states (its
// field order, else its first frame's flags); "" for progressive video.
std::string deinterlace_filter(const ProbeFields& video);

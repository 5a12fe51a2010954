#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/probe/source_probe_result.h"
#include "convert/probe/source_reader.h"
#include "convert/process/running_encoders.h"

// What only a source's packets tell about its tracks: whether a track has any
// (a container lists tracks it need not fill), and the encoding of its
// subtitle text. Where the container's index counts a track's packets (MP4,
// AVI), that count is taken and nothing is read for it. The rest is asked
// of the reader, which reads from the start only until every track that may
// be kept has shown a packet and every text track enough cues to tell their
// encoding: a track silent to the end costs a whole read, nothing else does.
// A reader that dies or stays silent on the way leaves the probe saying so.
void survey_tracks(const std::string& input_path, SourceProbe& probe, SourceReader& reader,
                   RunningEncoders& encoders);

// Of text tracks whose first cues alone were read, how many of all their
// cues ffmpeg will drop, with the encoding the first cues gave: a whole read,
// made while the encoder runs. By stream index; nothing for a track that
// could not be read, or once `encoders` is stopped.
std::map<int, SubtitleText> count_sampled_cues(const std::string& input_path,
                                               const SourceProbe& probe, SourceReader& reader,
                                               RunningEncoders& encoders);

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/probe/source_probe_result.h"
#include "convert/process/running_encoders.h"

// What only a source's packets tell about its tracks: whether a track has any
// (a container lists tracks it need not fill), and what text its subtitles
// hold. Costs a read of the whole source, at the disk's speed (ffprobe
// decodes nothing), so it is done once, by the job, just before the encoder
// reads the same file.
void survey_tracks(const std::string& input_path, SourceProbe& probe, RunningEncoders& encoders);

// The ffprobe command that counts every stream's packets.
std::vector<std::string> packet_count_command(const std::string& input_path);

// Reads its JSON: the count of each listed stream, by index. ffprobe states no
// count for a stream without packets; text in which no stream has one is not
// an answer to the command, and gives nothing.
std::optional<std::map<int, std::int64_t>> parse_packet_counts(std::string_view json);

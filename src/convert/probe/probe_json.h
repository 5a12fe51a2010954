#pragma once

#include <optional>
#include <string_view>

#include "convert/probe/probe_fields.h"

// Reads the JSON that source_probe's ffprobe command prints: the first entry
// of "streams" and the side data of that stream and of its first frame.
// Nothing when the text is not such JSON or names no video stream.
std::optional<ProbeFields> parse_probe_json(std::string_view json);

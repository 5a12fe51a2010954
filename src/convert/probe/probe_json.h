#pragma once

#include <optional>
#include <string_view>

#include "convert/probe/probe_fields.h"
#include "convert/probe/source_probe_result.h"

// Reads the reader's probe (src/reader), which is shaped as ffprobe's JSON of
// the same facts and so reads either: every stream, the
// side data and flags of the video stream and of its first frame, the
// container's duration. Nothing when the text is not such JSON or lists no
// stream.
// Of several programmes it chooses one, and the video is that programme's
// (SourceProbe::programme).
std::optional<SourceProbe> parse_source_probe(std::string_view json);

// The video stream's fields alone; nothing also for a source without video.
std::optional<ProbeFields> parse_probe_json(std::string_view json);

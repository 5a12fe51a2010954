#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/probe/probe_fields.h"
#include "convert/probe/source_probe_result.h"
#include "reader/reader_protocol.h"

// What the plan reads of a source, from the reader's facts about it: every
// stream, the side data and flags of the film and of its first frame, the
// container's duration. Of several programmes it chooses one, and the film
// is that programme's (SourceProbe::programme).
SourceProbe source_probe_from(const reader_protocol::SourceFacts& facts);

// As above, from the reader's answer's bytes. Nothing when they are not
// such an answer or list no stream.
std::optional<SourceProbe> parse_source_probe(std::string_view answer);

// A picture that moves: cover art and thumbnails are video streams too.
bool is_film(const ProbedStream& stream);

// Of the films among `streams` that are `eligible`, the main one (its
// position): the one flagged as the default where exactly one is and it is
// not the first, else the largest picture, the longest breaking a tie, the
// first of equals. A preview or a thumbnail track may come first.
std::optional<std::size_t> main_film(
    const std::vector<ProbedStream>& streams,
    const std::function<bool(const ProbedStream&)>& eligible = [](const ProbedStream&) {
        return true;
    });

// The video stream's fields alone; nothing also for a source without video.
std::optional<ProbeFields> parse_probe_json(std::string_view answer);

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/probe/source_reader.h"

// How long a finished result lasts, as the reader reads it from the result's
// own header: the container's duration, which the WebM muxer writes as the
// end of its longest track, last frame included. Nothing is decoded. Nothing
// when the result does not read as WebM or states no duration, or the reader
// cannot be asked. No stop cuts this question short: a result whose encoder
// succeeded is judged whatever the batch is told meanwhile.
std::optional<double> result_length(const std::string& result_path, SourceReader& reader);

// The seconds the reader's answer about a result states, if it states them.
std::optional<double> parse_result_length(std::string_view json);

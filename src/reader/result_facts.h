#pragma once

#include <optional>
#include <string>

#include "opened_file.h"
#include "reader_protocol.h"

// A finished result's length as its own header states it (the WebM muxer
// writes the end of its longest track, last frame included); nothing is
// decoded. Sets `error` and returns nothing for a file that does not read as
// WebM with VP9, Opus and WebVTT tracks.
std::optional<reader_protocol::ResultFacts> result_facts(OpenedFile& file, std::string& error);

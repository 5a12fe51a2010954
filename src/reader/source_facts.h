#pragma once

#include <optional>
#include <string>

#include "opened_file.h"
#include "reader_protocol.h"

// What the program plans a conversion from, read from the file's header and
// the packets FFmpeg needs to fill in each stream's parameters. Sets `error`
// and returns nothing when FFmpeg cannot find the streams.
std::optional<reader_protocol::SourceFacts> source_facts(OpenedFile& file, std::string& error);

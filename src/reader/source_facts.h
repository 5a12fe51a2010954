#pragma once

#include <string>

#include "opened_file.h"

// What the program plans a conversion from, read from the file's header and
// the packets FFmpeg needs to fill in each stream's parameters: the fields of
// ffprobe's JSON that the program reads, under ffprobe's names, so that one
// parser reads either. Sets `error` and returns nothing when FFmpeg cannot
// find the streams.
std::string source_facts(OpenedFile& file, std::string& error);

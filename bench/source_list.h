#pragma once

#include <string>
#include <vector>

// The sources of a benchmark batch: one path per line of the file at `path`,
// blank lines left out.
std::vector<std::string> read_source_list(const char* path);

#pragma once

#include <string>

// The result's path for a source: the extension of the last path component
// replaced by ".webm", or ".webm" appended where the component has none. Paths
// are bytes, as the file system spells them; nothing is decoded.
std::string output_path_for(const std::string& input_path);

// Two sources whose keys are equal write the same result file, so their jobs
// must never run at the same time.
std::string output_collision_key(const std::string& output_path);

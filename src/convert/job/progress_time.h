#pragma once

#include <optional>
#include <string>
#include <string_view>

// The time to show for one line of ffmpeg's output, as UTF-8, or nothing when
// the line carries no "out_time=". ffmpeg prints metadata tags raw, so a line
// need not be valid UTF-8: invalid bytes become U+FFFD instead of an error.
std::optional<std::string> progress_time(std::string_view line);

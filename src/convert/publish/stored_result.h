#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the disk holds of a result, as the system tells it: facts that no
// byte of a source can write, unlike anything ffmpeg prints.
struct StoredResult {
    // The file's size on the disk; none where it cannot be examined.
    std::optional<std::uintmax_t> bytes;
    // The file system it is on has not a block left for this process: the
    // blocks reserved for the administrator count only for root, who may
    // write them.
    bool no_room_left = false;
};

StoredResult stored_result(const std::string& path);

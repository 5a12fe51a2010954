#pragma once

#include <cstddef>
#include <optional>

// The number of logical processors, or nothing when the platform cannot tell.
std::optional<unsigned> logical_processors();

// How many jobs of a batch may run at once on a machine with `processors`
// logical processors.
std::size_t pool_size(std::optional<unsigned> processors);

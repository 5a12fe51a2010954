#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

enum class SpawnLookup { on_path, exact_path };

// Starts argv[0] (looked up on PATH, or taken as it is) with every signal at
// its default action but a quit signal we ignore, no signal blocked, our
// environment, and the descriptors `confine` sets up (it returns the
// posix_spawn flags it relies on), in the process group that ends when we do
// (guarded_process_group()). Throws std::system_error with posix_spawn's
// result when the program cannot be started.
pid_t spawn_confined(const std::vector<std::string>& argv, SpawnLookup lookup,
                     const std::function<short(posix_spawn_file_actions_t*)>& confine);

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Where the kernel shows this process's control groups; tests point both at
// fake files in a scratch folder.
struct CgroupPaths {
    // Lines "ID:CONTROLLERS:PATH"; "0::PATH" is the unified (v2) hierarchy.
    std::filesystem::path self_cgroup = "/proc/self/cgroup";
    // v2's memory.max lies under ROOT/PATH, v1's memory.limit_in_bytes under
    // ROOT/memory/PATH.
    std::filesystem::path root = "/sys/fs/cgroup";
};

// The memory installed in the machine, or nothing when the platform cannot tell.
std::optional<std::uint64_t> physical_memory();

// The lowest memory limit set on this process's control group or any group
// above it, or nothing when none is set (always nothing outside Linux).
std::optional<std::uint64_t> cgroup_memory_limit(const CgroupPaths& paths = {});

// What the program may count on: the machine's memory, lowered by a control
// group's limit. Nothing when neither can be read.
std::optional<std::uint64_t> available_memory(const CgroupPaths& paths = {});

// The share of `memory` that the batch's encoders may take together.
std::uint64_t memory_budget(std::uint64_t memory);

// The budget of this machine; nothing when its memory is unknown, in which case
// only the pool's size limits the batch.
std::optional<std::uint64_t> batch_memory_budget();

#include "convert/batch/memory_budget.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef __APPLE__
#include <sys/sysctl.h>
#else
#include <unistd.h>
#endif

std::optional<std::uint64_t> physical_memory() {
#ifdef __APPLE__
    std::uint64_t bytes = 0;
    std::size_t size = sizeof bytes;
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) != 0 || bytes == 0) {
        return std::nullopt;
    }
    return bytes;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
#endif
}

namespace {

// v1 writes "no limit" as the largest page-aligned 63-bit number, and other
// kernels and container runtimes write other huge values: anything past this
// is no machine's memory.
constexpr std::uint64_t no_limit_from = std::uint64_t{1} << 60;

// One limit file's value; nothing for "max", a missing file or an absurd value.
std::optional<std::uint64_t> read_limit(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error != std::errc{} || end != text.data() + text.size() || bytes == 0 ||
        bytes >= no_limit_from) {
        return std::nullopt;
    }
    return bytes;
}

// A group's limit binds every group below it, so the group's own folder and
// each one above it, up to the hierarchy's root, are read. Inside a container
// the path names the host's hierarchy while the mount shows only the
// container's part of it: the folders that do not exist are skipped, and the
// mount's root, which is the container's own group, still counts.
void lowest_along(const std::filesystem::path& hierarchy, std::string_view group,
                  std::string_view file, std::optional<std::uint64_t>& lowest) {
    std::filesystem::path relative = std::filesystem::path(group).relative_path();
    // A group outside the namespace's view is shown as "/../.."; of its line
    // only the mount's root is ours to read.
    if (std::find(relative.begin(), relative.end(), "..") != relative.end()) {
        relative.clear();
    }
    while (true) {
        if (const auto limit = read_limit(hierarchy / relative / file)) {
            lowest = std::min(lowest.value_or(*limit), *limit);
        }
        if (relative.empty()) {
            return;
        }
        relative = relative.parent_path();
    }
}

bool names_memory(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") {
            return true;
        }
        controllers = comma == std::string_view::npos ? "" : controllers.substr(comma + 1);
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> cgroup_memory_limit(const CgroupPaths& paths) {
    std::ifstream in(paths.self_cgroup);
    std::optional<std::uint64_t> lowest;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string_view view(line);
        const std::string_view controllers = view.substr(first + 1, second - first - 1);
        const std::string_view group = view.substr(second + 1);
        if (view.substr(0, first) == "0" && controllers.empty()) {
            lowest_along(paths.root, group, "memory.max", lowest);
        } else if (names_memory(controllers)) {
            lowest_along(paths.root / "memory", group, "memory.limit_in_bytes", lowest);
        }
    }
    return lowest;
}

std::optional<std::uint64_t> available_memory(const CgroupPaths& paths) {
    const std::optional<std::uint64_t> machine = physical_memory();
    const std::optional<std::uint64_t> limit = cgroup_memory_limit(paths);
    if (machine && limit) {
        return std::min(*machine, *limit);
    }
    return machine ? machine : limit;
}

std::uint64_t memory_budget(std::uint64_t memory) {
    // Half: the desktop, the user's other programs and the page cache that
    // the encoders' own reads and writes fill keep the other half, and a
    // measured peak is reached by every encoder at once only rarely, so what
    // is left over absorbs the estimates' spread rather than swap.
    return memory / 2;
}

std::optional<std::uint64_t> batch_memory_budget() {
    const std::optional<std::uint64_t> memory = available_memory();
    if (!memory) {
        return std::nullopt;
    }
    return memory_budget(*memory);
}

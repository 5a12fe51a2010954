#include "convert/publish/result_names.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#ifdef __APPLE__
#include <QString>
#endif

std::string output_path_for(const std::string& input_path) {
    const std::size_t slash = input_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = input_path.rfind('.');
    if (dot != std::string::npos && dot > name_start) {
        // A name made only of leading dots before the last one (".mp4", "..mp4")
        // is a hidden file's name, not an extension.
        const std::string_view before_dot(input_path.data() + name_start, dot - name_start);
        if (before_dot.find_first_not_of('.') != std::string_view::npos) {
            return input_path.substr(0, dot) + ".webm";
        }
    }
    return input_path + ".webm";
}

std::string output_collision_key(const std::string& output_path) {
#ifdef __APPLE__
    // APFS, by default, ignores letter case and Unicode normalisation when it
    // looks a name up: "A.webm" and "a.webm" are one file. The key is never used
    // as a path, so the lossy decoding costs at most an unneeded wait.
    return QString::fromUtf8(output_path)
        .normalized(QString::NormalizationForm_D)
        .toCaseFolded()
        .toUtf8()
        .toStdString();
#else
    return output_path;
#endif
}

namespace {

// A name at most `name_max` bytes long: a long result name is shortened (at a
// character boundary, so that the name stays valid UTF-8) and a hash of the
// whole name keeps it distinct from other results' staged files.
std::string staged_name(const std::string& result_name, int slot, std::size_t name_max) {
    const std::string suffix = std::string(kStagedSuffix) + std::to_string(slot);
    // Below this a shortened name would hold little but its hash; no file
    // system that can hold a video has such short names.
    constexpr std::size_t kShortestLimit = 64;
    const std::size_t room = std::max(name_max, kShortestLimit) - 1 - suffix.size();
    if (result_name.size() <= room) {
        return "." + result_name + suffix;
    }
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (unsigned char byte : result_name) {
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    std::size_t keep = room - 1 - 16;
    while (keep > 0 && (static_cast<unsigned char>(result_name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + result_name.substr(0, keep) + "~" + hex + suffix;
}

}  // namespace

std::string staged_result_path(const std::string& output_path, int slot) {
    return staged_result_path(output_path, slot, longest_name_in_folder_of(output_path));
}

std::string staged_result_path(const std::string& output_path, int slot, std::size_t name_max) {
    const std::size_t slash = output_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return output_path.substr(0, name_start) +
           staged_name(output_path.substr(name_start), slot, name_max);
}

bool is_staged_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t suffix = name.rfind(kStagedSuffix);
    if (!name.starts_with('.') || suffix == std::string_view::npos) {
        return false;
    }
    const std::string_view slot = name.substr(suffix + kStagedSuffix.size());
    return slot.size() == 1 && slot[0] >= '0' && slot[0] < '0' + kStagedSlots;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t longest_name_in_folder_of(const std::string& path) {
    const long longest = ::pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    return longest > 0 ? std::min(static_cast<std::size_t>(longest), std::size_t{NAME_MAX})
                       : std::size_t{NAME_MAX};
}

int result_name_error(const std::string& output_path) {
    const std::size_t slash = output_path.rfind('/');
    const std::size_t name_length =
        output_path.size() - (slash == std::string::npos ? 0 : slash + 1);
    return name_length > longest_name_in_folder_of(output_path) ? ENAMETOOLONG : 0;
}

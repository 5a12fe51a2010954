/*
 * Gives a source a plain path by putting a symbolic link to it in a fresh folder, and takes both
 * away when the owning object ends. Making a link first sweeps, once per process, the folders
 * whose names carry the id of a process that no longer exists. The name built in make and the
 * parsing in owner_of must change together, or leftovers would no longer be recognised.
 */
#include "convert/job/captions_link.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

namespace {

// Not TMPDIR, whose name is the person's to choose.
constexpr std::string_view links_folder = "/tmp";
constexpr std::string_view prefix = "vc-captions-";

// The owner's process id in a folder name "vc-captions-<pid>-XXXXXX".
std::optional<pid_t> owner_of(std::string_view name) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
    // What follows the id must be a dash and the six characters mkdtemp fills in, seven in all:
    // "vc-captions-412-a1B2c3" gives 412, "vc-captions-412" gives none.
    if (error != std::errc{} || pid <= 0 || rest.size() != 7 || rest.front() != '-') {
        return std::nullopt;
    }
    return pid;
}

bool gone(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process. EPERM would mean that it exists
    // under another user, so ESRCH alone counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes a folder of ours: its one link, then the folder itself, both by
// their own names, never following the link.
void remove_stale(const std::string& folder) {
    struct stat about {};
    if (::lstat(folder.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) ||
        about.st_uid != ::geteuid()) {
        return;
    }
    const std::string link = folder + "/source";
    if (::lstat(link.c_str(), &about) == 0 && S_ISLNK(about.st_mode)) {
        ::unlink(link.c_str());
    }
    // Fails, keeping the folder, where anything else is in it.
    ::rmdir(folder.c_str());
}

}  // namespace

void remove_stale_captions_links() noexcept {
    static std::once_flag done;
    std::call_once(done, [] {
        std::error_code error;
        for (std::filesystem::directory_iterator it(std::string(links_folder), error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            const std::optional<pid_t> owner = owner_of(name);
            if (owner && *owner != ::getpid() && gone(*owner)) {
                remove_stale(it->path().string());
            }
        }
    });
}

std::optional<CaptionsLink> CaptionsLink::make(const std::string& source) {
    remove_stale_captions_links();
    std::string folder = std::string(links_folder) + "/" + std::string(prefix) +
                         std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return std::nullopt;
    }
    std::error_code error;
    // Made absolute because a relative target would be resolved from the link's own folder, not
    // from the working directory.
    const std::filesystem::path target = std::filesystem::absolute(source, error);
    const std::string path = folder + "/source";
    if (error || ::symlink(target.c_str(), path.c_str()) != 0) {
        ::rmdir(folder.c_str());
        return std::nullopt;
    }
    return CaptionsLink(folder, path);
}

CaptionsLink::CaptionsLink(CaptionsLink&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)) {
    // An empty folder_ marks an object that owns nothing. A moved-from string need not be empty,
    // and the old object's destructor could then remove the link held here.
    other.folder_.clear();
    other.path_.clear();
}

CaptionsLink::~CaptionsLink() {
    if (!folder_.empty()) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
}

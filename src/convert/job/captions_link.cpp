#include "convert/job/captions_link.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

std::optional<CaptionsLink> CaptionsLink::make(const std::string& source) {
    // Not TMPDIR, whose name is the person's to choose.
    std::string folder = "/tmp/vc-captions-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return std::nullopt;
    }
    std::error_code error;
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
    other.folder_.clear();
    other.path_.clear();
}

CaptionsLink::~CaptionsLink() {
    if (!folder_.empty()) {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
}

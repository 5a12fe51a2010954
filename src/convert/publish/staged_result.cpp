#include "convert/publish/staged_result.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "convert/io/throw_errno.h"
#include "convert/publish/durable_files.h"
#include "convert/publish/result_names.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `fd` is still the file named `path`: a cleaner, or a crash
// between creating and locking, may have taken the name away.
bool still_named(int fd, const std::string& path) {
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           same_file(opened, named);
}

int lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Leftovers of a dead run are unlocked; a live run holds its lock until its
// file is published or removed. A file system without flock gives no way to
// tell the two apart, so there nothing is removed.
void remove_if_abandoned(const std::string& path) {
    if (!is_staged_name(path)) {
        return;
    }
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || lock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    struct stat status;
    if (still_named(fd.get(), path) && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

void remove_abandoned_staged_results(const std::string& output_path) noexcept {
    try {
        for (int slot = 0; slot < kStagedSlots; ++slot) {
            remove_if_abandoned(staged_result_path(output_path, slot));
        }
    } catch (const std::exception&) {
        // Out of memory building a name: the leftovers wait for another batch.
    }
}

StagedResult StagedResult::create(const std::string& output_path) {
    for (int slot = 0; slot < kStagedSlots; ++slot) {
        const std::string path = staged_result_path(output_path, slot);
        for (;;) {
            UniqueFd fd(
                ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!fd) {
                if (errno == EEXIST) {
                    break;
                }
                throw_errno(errno, "open");
            }
            const int error = lock(fd.get(), LOCK_EX);
            if (error != 0 && error != ENOTSUP && error != EOPNOTSUPP && error != ENOLCK) {
                ::unlink(path.c_str());
                throw_errno(error, "flock");
            }
            // A cleaner that opened the name before we locked may have removed
            // it; the name is then free again.
            if (still_named(fd.get(), path)) {
                return StagedResult(output_path, path, std::move(fd));
            }
        }
    }
    throw_errno(EEXIST, "open");
}

StagedResult::StagedResult(StagedResult&& other) noexcept
    : output_path_(std::move(other.output_path_))
    , path_(std::move(other.path_))
    , fd_(std::move(other.fd_)) {}

StagedResult::~StagedResult() {
    discard();
}

void StagedResult::discard() noexcept {
    if (!fd_) {
        return;
    }
    // Only our own file: the name is ours while we hold the lock, but should
    // anything have replaced it, that is not ours to remove.
    if (still_named(fd_.get(), path_)) {
        ::unlink(path_.c_str());
    }
    fd_.reset();
}

void StagedResult::flush() {
    // The data must be on the disk before the name is: otherwise a power cut
    // could leave a result's name on a file that is empty or half written.
    flush_to_storage(fd_.get());
}

StagedResult::Publication StagedResult::publish() {
    if (!still_named(fd_.get(), path_)) {
        throw_errno(ENOENT, "publish");
    }
    const int error = rename_without_replacing(path_, output_path_);
    if (error == EEXIST) {
        discard();
        return Publication::result_path_taken;
    }
    if (error != 0) {
        throw_errno(error, "rename");
    }
    fd_.reset();
    try {
        flush_folder_of(output_path_);
    } catch (const std::system_error&) {
        // The result is whole at its path; should a power cut now undo the
        // rename, its source is simply converted again by a later batch.
    }
    return Publication::published;
}

#include "convert/publish/durable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "convert/io/throw_errno.h"
#include "convert/io/unique_fd.h"
#include "convert/publish/result_names.h"

namespace {

int result_of(int returned) {
    return returned == 0 ? 0 : errno;
}

#ifdef __APPLE__
int exclusive_rename(const char* from, const char* to) {
    return result_of(::renamex_np(from, to, RENAME_EXCL));
}

int flush_file(int fd) {
    // Network and some external file systems refuse F_FULLFSYNC.
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return 0;
    }
    return result_of(::fsync(fd));
}
#else
int exclusive_rename(const char* from, const char* to) {
    return result_of(::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

int flush_file(int fd) {
    return result_of(::fsync(fd));
}
#endif

int hard_link(const char* from, const char* to) {
    return result_of(::link(from, to));
}

int flush_folder(int fd) {
    return result_of(::fsync(fd));
}

constexpr DurableCalls kPlatformCalls{exclusive_rename, hard_link, flush_file, flush_folder};

std::atomic<const DurableCalls*> current_calls{&kPlatformCalls};

const DurableCalls& calls() {
    return *current_calls.load();
}

// The file systems that refuse an exclusive rename, or hard links, say so with
// one of these; any other error is the rename's own.
bool is_unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

int link_then_unlink(const std::string& from, const std::string& to) {
    const int error = calls().link(from.c_str(), to.c_str());
    if (error == 0) {
        // Should this fail, the hidden name stays beside the result; it is
        // recognisable and removed by a later batch, and the result is whole.
        ::unlink(from.c_str());
    }
    return error;
}

int checked_rename(const std::string& from, const std::string& to) {
    struct stat status;
    if (::lstat(to.c_str(), &status) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return result_of(::rename(from.c_str(), to.c_str()));
}

}  // namespace

const DurableCalls& platform_durable_calls() {
    return kPlatformCalls;
}

ScopedDurableCalls::ScopedDurableCalls(const DurableCalls& replacement)
    : previous_(current_calls.exchange(&replacement)) {}

ScopedDurableCalls::~ScopedDurableCalls() {
    current_calls.store(previous_);
}

int rename_without_replacing(const std::string& from, const std::string& to) {
    int error = calls().exclusive_rename(from.c_str(), to.c_str());
    if (!is_unsupported(error)) {
        return error;
    }
    error = link_then_unlink(from, to);
    if (!is_unsupported(error) && error != EMLINK) {
        return error;
    }
    return checked_rename(from, to);
}

void flush_to_storage(int fd) {
    if (const int error = calls().flush_file(fd)) {
        throw_errno(error, "fsync");
    }
}

void flush_folder_of(const std::string& path) {
    const UniqueFd fd(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        throw_errno(errno, "open");
    }
    // Some file systems cannot sync a folder (EINVAL); the rename is then as
    // durable as they make it.
    if (const int error = calls().flush_folder(fd.get()); error != 0 && error != EINVAL) {
        throw_errno(error, "fsync");
    }
}

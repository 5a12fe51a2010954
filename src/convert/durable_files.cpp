#include "convert/durable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "convert/throw_errno.h"
#include "convert/unique_fd.h"

namespace {

// The file systems that refuse an exclusive rename, or hard links, say so with
// one of these; any other error is the rename's own.
bool is_unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM;
}

int link_then_unlink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        // Should this fail, the hidden name stays beside the result; it is
        // recognisable and removed by a later batch, and the result is whole.
        ::unlink(from.c_str());
        return 0;
    }
    return errno;
}

int checked_rename(const std::string& from, const std::string& to) {
    struct stat status;
    if (::lstat(to.c_str(), &status) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

#ifdef __APPLE__
int exclusive_rename(const std::string& from, const std::string& to) {
    return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0 ? 0 : errno;
}

void flush_file(int fd) {
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return;
    }
    // Network and some external file systems refuse F_FULLFSYNC.
    if (::fsync(fd) != 0) {
        throw_errno(errno, "fsync");
    }
}
#else
int exclusive_rename(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

void flush_file(int fd) {
    if (::fsync(fd) != 0) {
        throw_errno(errno, "fsync");
    }
}
#endif

}  // namespace

int rename_without_replacing(const std::string& from, const std::string& to) {
    int error = exclusive_rename(from, to);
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
    flush_file(fd);
}

void flush_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        throw_errno(errno, "open");
    }
    // Some file systems cannot sync a folder (EINVAL); the rename is then as
    // durable as they make it.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        throw_errno(errno, "fsync");
    }
}

/*
 * Asks the system about one path in two independent calls. Where either fails, its field keeps its
 * default: no size, or no claim that room ran out.
 */
#include "convert/publish/stored_result.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

StoredResult stored_result(const std::string& path) {
    StoredResult stored;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        stored.bytes = static_cast<std::uintmax_t>(status.st_size);
    }
    struct statvfs space;
    if (::statvfs(path.c_str(), &space) == 0) {
        const fsblkcnt_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
        stored.no_room_left = blocks == 0;
    }
    return stored;
}

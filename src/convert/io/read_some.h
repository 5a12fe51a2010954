#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <span>

#include "convert/io/throw_errno.h"

// Up to buffer.size() bytes from `fd`, however often a signal interrupts the
// wait; 0 at the end. Throws std::system_error with read's errno.
inline std::size_t read_some(int fd, std::span<char> buffer) {
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throw_errno(errno, "read");
        }
    }
}

#include "convert/io/console.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

Console& Console::standard_output() {
    static Console console(STDOUT_FILENO);
    return console;
}

Console& Console::standard_error() {
    static Console console(STDERR_FILENO);
    return console;
}

void Console::write_line(std::string_view line) {
    // Held across partial writes: a long line to a pipe may be taken in
    // several pieces, and no other job's line may slip in between them.
    std::lock_guard lock(mutex_);
    while (!line.empty()) {
        const ssize_t written = ::write(fd_, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write");
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

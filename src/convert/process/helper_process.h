#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "convert/io/unique_fd.h"

// A long-lived helper that answers requests: a child process whose standard
// input is a pipe we write and whose standard output is a pipe we read; its
// standard error goes to /dev/null. It holds no other descriptor of ours and
// runs at our priority. Every failing system call throws std::system_error
// carrying its errno in the generic category.
class HelperProcess {
public:
    // `program` is taken as it is, never looked up on PATH.
    static HelperProcess start(const std::string& program);

    HelperProcess(HelperProcess&& other) noexcept;
    HelperProcess& operator=(HelperProcess&&) = delete;
    // Kills and reaps a child that is still there.
    ~HelperProcess();

    pid_t pid() const { return pid_; }

    // The whole of `bytes`; EPIPE once the helper has died.
    void write(std::string_view bytes);
    // Up to buffer.size() bytes of its output; 0 once it has ended.
    std::size_t read(std::span<char> buffer);
    // Whether read() would return at once by `deadline`.
    bool readable_by(std::chrono::steady_clock::time_point deadline);

    // Kills the child and reaps it. Never throws; does nothing once it was
    // reaped.
    void kill_and_reap() noexcept;

private:
    HelperProcess(pid_t pid, UniqueFd input, UniqueFd output)
        : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}

    pid_t pid_ = -1;
    UniqueFd input_;
    UniqueFd output_;
};

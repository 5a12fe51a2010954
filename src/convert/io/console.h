#pragma once

#include <mutex>
#include <string_view>

// A text stream shared by all jobs. Each line reaches the file in one piece and
// at once: concurrent jobs never tear each other's lines, and a pipe such as
// `| tee log` shows progress live, since nothing is buffered in the process.
class Console {
public:
    explicit Console(int fd) : fd_(fd) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The process's standard output, shared by every job.
    static Console& standard_output();
    // The process's standard error, for what goes wrong outside any one job.
    static Console& standard_error();

    // Throws std::system_error (generic category) when the file cannot be
    // written, e.g. EPIPE once the reading end of a pipe is gone.
    void write_line(std::string_view line);

private:
    const int fd_;
    std::mutex mutex_;
};

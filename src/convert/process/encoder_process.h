#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "convert/io/unique_fd.h"

// The signals that ask the program to quit. One that is ignored when an encoder
// starts stays ignored in it; every other signal has its default action there.
inline constexpr std::array kQuitSignals{SIGINT, SIGTERM, SIGHUP};
// Whether this process ignores the signal (SIG_IGN), as a shell's nohup or a
// script's background job leaves a quit signal.
bool signal_ignored(int signal_number);

// One running encoder: a child process whose standard output and standard
// error both go into one pipe that we read. Its standard input is /dev/null; it
// inherits our environment and working directory and no other open file, so
// its pipe ends as soon as it exits, however many encoders run beside it. It
// runs 10 nice steps below us where the system lets us lower it.
//
// Every failing system call throws std::system_error carrying its errno in the
// generic category.
class EncoderProcess {
public:
    // argv[0] is looked up on PATH. Throws with posix_spawnp's result when the
    // program cannot be started.
    static EncoderProcess start(const std::vector<std::string>& argv);

    EncoderProcess(EncoderProcess&& other) noexcept;
    EncoderProcess& operator=(EncoderProcess&&) = delete;
    // A child that was never reaped is killed and reaped here: no orphan
    // encoder keeps writing, and no zombie is left behind.
    ~EncoderProcess();

    pid_t pid() const { return pid_; }

    // Up to buffer.size() bytes of the child's output; 0 once the pipe has
    // ended. Must be read to the end before waiting: with both streams in one
    // pipe, an unread pipe would block the child for ever.
    std::size_t read(std::span<char> buffer);

    // Returns the child's wait status once it has exited.
    int wait();

    // Called with the pid once the child has exited and just before it is
    // reaped, after which the system may give its pid to another process:
    // whoever keeps the pid to signal it must forget it here.
    void on_reap(std::function<void(pid_t)> before_reap) { before_reap_ = std::move(before_reap); }

    // For a job that cannot go on: kills the child, drops the rest of its
    // output and reaps it. Never throws; does nothing once the child was reaped.
    void kill_and_reap() noexcept;

private:
    EncoderProcess(pid_t pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {}

    void wait_until_exited();
    int reap();

    pid_t pid_ = -1;
    UniqueFd output_;
    std::function<void(pid_t)> before_reap_;
};

/*
 * Runs a helper as a child joined to us by two pipes, one for requests and one for answers.
 * write() and read() move raw bytes, so telling one message from the next is the caller's work; a
 * caller with a time limit asks readable_by() before read(). pid_ says whether a child is left to
 * reap, and kill_and_reap(), which the destructor also runs, sets it back to -1.
 */
#include "convert/process/helper_process.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "convert/io/read_some.h"
#include "convert/io/throw_errno.h"
#include "convert/process/descriptors.h"
#include "convert/process/spawn.h"

HelperProcess HelperProcess::start(const std::string& program) {
    Pipe requests = make_pipe();
    Pipe answers = make_pipe();
    const pid_t pid = spawn_confined(
        {program}, SpawnLookup::exact_path, [&](posix_spawn_file_actions_t* actions) {
            return confine_helper_descriptors(actions, requests.read_end.get(),
                                              answers.write_end.get());
        });
    // The helper's ends stay in the locals and close on return. Were they kept open here, read()
    // would never see the output end and write() would never get EPIPE.
    return HelperProcess(pid, std::move(requests.write_end), std::move(answers.read_end));
}

// The source is left with -1, so its destructor does not kill the child that moved here.
HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , input_(std::move(other.input_))
    , output_(std::move(other.output_)) {}

HelperProcess::~HelperProcess() {
    kill_and_reap();
}

namespace {

// A helper that has died must show as EPIPE, not end the process that wrote
// to it, whoever that is (the program ignores SIGPIPE; a test may not): the
// signal is held for this thread while it writes, and one that the write
// raised is taken back before it is let go.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending is not ours to take back, so the destructor leaves it.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~SigpipeHeld() {
        if (raised_ && !was_pending_) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;
    void raised() { raised_ = true; }

private:
    sigset_t pipe_;
    sigset_t saved_;
    bool was_pending_ = false;
    bool raised_ = false;
};

}  // namespace

void HelperProcess::write(std::string_view bytes) {
    SigpipeHeld held;
    while (!bytes.empty()) {
        const ssize_t count = ::write(input_.get(), bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            if (error == EPIPE) {
                held.raised();
            }
            throw_errno(error, "write");
        }
        // A pipe may take only part: if 4 of 10 bytes went, the next round sends the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::size_t HelperProcess::read(std::span<char> buffer) {
    return read_some(output_.get(), buffer);
}

bool HelperProcess::readable_by(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounded up, so that 0.4 ms left waits 1 ms and does not give up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{output_.get(), POLLIN, 0};
        const int ready =
            ::poll(&output, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        // The end of the output counts as readable too; read() then returns 0.
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            throw_errno(errno, "poll");
        }
    }
}

void HelperProcess::kill_and_reap() noexcept {
    // Besides making a second call harmless, this keeps -1 from kill(), which would take it as
    // every process we may signal.
    if (pid_ < 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    input_.reset();
    output_.reset();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

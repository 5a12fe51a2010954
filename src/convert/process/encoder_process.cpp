#include "convert/process/encoder_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "convert/io/throw_errno.h"
#include "convert/process/descriptors.h"

extern char** environ;

namespace {

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (int error = posix_spawnattr_init(&attributes_)) {
            throw_errno(error, "posix_spawnattr_init");
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

class SpawnFileActions {
public:
    SpawnFileActions() {
        if (int error = posix_spawn_file_actions_init(&actions_)) {
            throw_errno(error, "posix_spawn_file_actions_init");
        }
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Every signal goes back to its default action in the encoder (we ignore
// SIGPIPE ourselves, and ffmpeg relies on the defaults for its own clean-up),
// except a quit signal that we ignore: the program leaves one ignored that was
// ignored when it started, and the shell (nohup, a background job of a script)
// meant that for the encoders too.
sigset_t signals_to_default() {
    sigset_t signals;
    sigfillset(&signals);
    for (int signal_number : kQuitSignals) {
        if (signal_ignored(signal_number)) {
            sigdelset(&signals, signal_number);
        }
    }
    return signals;
}

// Encoders run flat out, six at a time; below the program's own priority they
// leave the window and the rest of the desktop responsive, and among
// themselves they still share the processors as before.
constexpr int kNicer = 10;

// Best effort: an encoder whose priority cannot be lowered (it has exited
// already, or a sandbox forbids it) still does its job, merely at our priority,
// so a failure here is not an error of the job. A nice value may be -1, hence
// errno; ours is that of the calling thread (Linux keeps one per thread), which
// is the one the child inherited.
void lower_priority(pid_t pid) {
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) {
        return;
    }
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), ours + kNicer);
}

}  // namespace

bool signal_ignored(int signal_number) {
    struct sigaction action {};
    return ::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

EncoderProcess EncoderProcess::start(const std::vector<std::string>& argv) {
    Pipe pipe = make_pipe();
    SpawnFileActions actions;
    SpawnAttributes attributes;
    const short file_flags = confine_child_descriptors(actions.get(), pipe.write_end.get());

    // Worker threads may block signals; the encoder starts with none blocked.
    const sigset_t to_default = signals_to_default();
    sigset_t no_signals;
    sigemptyset(&no_signals);
    throw_if_error(posix_spawnattr_setsigdefault(attributes.get(), &to_default),
                   "posix_spawnattr_setsigdefault");
    throw_if_error(posix_spawnattr_setsigmask(attributes.get(), &no_signals),
                   "posix_spawnattr_setsigmask");
    throw_if_error(posix_spawnattr_setflags(
                       attributes.get(), static_cast<short>(POSIX_SPAWN_SETSIGDEF |
                                                            POSIX_SPAWN_SETSIGMASK | file_flags)),
                   "posix_spawnattr_setflags");

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    pid_t pid = -1;
    throw_if_error(posix_spawnp(&pid, arguments[0], actions.get(), attributes.get(),
                                arguments.data(), environ),
                   "posix_spawnp");
    // The child has already exec'd and may be running at our priority for a
    // moment: harmless, as that is the loader mapping ffmpeg's libraries, before
    // ffmpeg starts any thread that could keep the old priority.
    lower_priority(pid);
    // Our copy of the write end must go, or the pipe would never end.
    pipe.write_end.reset();
    return EncoderProcess(pid, std::move(pipe.read_end));
}

EncoderProcess::EncoderProcess(EncoderProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , output_(std::move(other.output_))
    , before_reap_(std::exchange(other.before_reap_, nullptr)) {}

EncoderProcess::~EncoderProcess() {
    kill_and_reap();
}

std::size_t EncoderProcess::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t count = ::read(output_.get(), buffer.data(), buffer.size());
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throw_errno(errno, "read");
        }
    }
}

bool EncoderProcess::readable_by(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{output_.get(), POLLIN, 0};
        const int ready =
            ::poll(&output, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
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

int EncoderProcess::wait() {
    wait_until_exited();
    return reap();
}

void EncoderProcess::kill_and_reap() noexcept {
    if (pid_ < 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    output_.reset();
    try {
        wait_until_exited();
    } catch (const std::system_error&) {
        // Reaping below still frees the pid if it can be freed at all.
    }
    try {
        reap();
    } catch (const std::system_error&) {
        pid_ = -1;
    }
}

void EncoderProcess::wait_until_exited() {
    // WNOWAIT leaves the child a zombie, so its pid stays ours until reap().
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            throw_errno(errno, "waitid");
        }
    }
}

int EncoderProcess::reap() {
    if (before_reap_) {
        std::exchange(before_reap_, nullptr)(pid_);
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            pid_ = -1;
            throw_errno(errno, "waitpid");
        }
    }
    pid_ = -1;
    output_.reset();
    return status;
}

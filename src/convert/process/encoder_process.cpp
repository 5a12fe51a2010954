#include "convert/process/encoder_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "convert/io/read_some.h"
#include "convert/io/throw_errno.h"
#include "convert/process/descriptors.h"
#include "convert/process/spawn.h"

namespace {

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
    const pid_t pid =
        spawn_confined(argv, SpawnLookup::on_path, [&](posix_spawn_file_actions_t* actions) {
            return confine_child_descriptors(actions, pipe.write_end.get());
        });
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
    return read_some(output_.get(), buffer);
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

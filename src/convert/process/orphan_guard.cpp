#include "convert/process/orphan_guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "convert/io/throw_errno.h"
#include "convert/io/unique_fd.h"
#include "convert/process/descriptors.h"

namespace {

std::mutex guard_mutex;
pid_t guard_pid = 0;
// Our end of the pipe the guard watches; the only writer it has.
UniqueFd watched_end;

// A forked copy of this process (a test's driver, say) has no guard of its
// own yet, and must not hold the parent's pipe open, or the parent's guard
// would wait on it. Runs in the child, where only async-signal-safe calls
// are allowed.
void forget_the_parents_guard() {
    watched_end.reset();
    guard_pid = 0;
}

// The guard, in a child of a process that may have other threads:
// async-signal-safe calls only, and no return.
[[noreturn]] void guard(int read_end) {
    ::setpgid(0, 0);
    // Nothing of ours stays open in the guard but the end it watches: a pipe
    // of an encoder or of our own caller would never end while it lives.
    keep_only_descriptor(read_end);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(kKeptDescriptor, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
    }
    // The guard goes with the group.
    ::kill(-::getpid(), SIGKILL);
    ::_exit(0);
}

pid_t start_guard() {
    Pipe pipe = make_pipe();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw_errno(errno, "fork");
    }
    if (pid == 0) {
        guard(pipe.read_end.get());
    }
    // Either side may set the group first; a child must not join it before
    // it exists.
    ::setpgid(pid, pid);
    watched_end = std::move(pipe.write_end);
    return pid;
}

}  // namespace

pid_t guarded_process_group() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        throw_if_error(::pthread_atfork(nullptr, nullptr, forget_the_parents_guard),
                       "pthread_atfork");
    });
    const std::lock_guard lock(guard_mutex);
    if (guard_pid > 0) {
        int status = 0;
        if (::waitpid(guard_pid, &status, WNOHANG) == 0) {
            return guard_pid;
        }
        watched_end.reset();
    }
    guard_pid = start_guard();
    return guard_pid;
}

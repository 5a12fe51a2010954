#include "convert/process/spawn.h"

#include <signal.h>

#include "convert/io/throw_errno.h"
#include "convert/process/encoder_process.h"
#include "convert/process/orphan_guard.h"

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

// Every signal goes back to its default action in the child (we ignore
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

}  // namespace

pid_t spawn_confined(const std::vector<std::string>& argv, SpawnLookup lookup,
                     const std::function<short(posix_spawn_file_actions_t*)>& confine) {
    SpawnFileActions actions;
    SpawnAttributes attributes;
    const short file_flags = confine(actions.get());

    // Worker threads may block signals; the child starts with none blocked.
    const sigset_t to_default = signals_to_default();
    sigset_t no_signals;
    sigemptyset(&no_signals);
    throw_if_error(posix_spawnattr_setsigdefault(attributes.get(), &to_default),
                   "posix_spawnattr_setsigdefault");
    throw_if_error(posix_spawnattr_setsigmask(attributes.get(), &no_signals),
                   "posix_spawnattr_setsigmask");
    // The child joins the guarded group before it execs: it cannot outlive us
    // even if we die the next moment.
    throw_if_error(posix_spawnattr_setpgroup(attributes.get(), guarded_process_group()),
                   "posix_spawnattr_setpgroup");
    throw_if_error(
        posix_spawnattr_setflags(attributes.get(),
                                 static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                    POSIX_SPAWN_SETPGROUP | file_flags)),
        "posix_spawnattr_setflags");

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const auto& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    pid_t pid = -1;
    const int started = lookup == SpawnLookup::on_path
                            ? posix_spawnp(&pid, arguments[0], actions.get(), attributes.get(),
                                           arguments.data(), environ)
                            : posix_spawn(&pid, arguments[0], actions.get(), attributes.get(),
                                          arguments.data(), environ);
    throw_if_error(started, lookup == SpawnLookup::on_path ? "posix_spawnp" : "posix_spawn");
    return pid;
}

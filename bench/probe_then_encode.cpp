// The floor's side of a job, for xargs: runs the probe a job runs first, waits
// for it, then becomes the encoder, so that both sides of a figure start the
// same two programs per source, one after the other.
//
//   probe_then_encode PROBE-ARGV... -- ENCODER-ARGV...
//
// Both vectors name their program first and are looked up on PATH. The probe's
// output goes to /dev/null and its result is ignored, as a job goes on with
// today's colours when the probe fails. Static, like the instant encoder, so
// that this extra step costs the floor as little as an exec can.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::strcmp(argv[separator], "--") != 0) {
        ++separator;
    }
    if (separator == 1 || separator + 1 >= argc) {
        std::fprintf(stderr, "usage: %s PROBE-ARGV... -- ENCODER-ARGV...\n", argv[0]);
        return 2;
    }
    argv[separator] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t probe = -1;
    if (posix_spawnp(&probe, argv[1], &actions, nullptr, argv + 1, environ) == 0) {
        int status = 0;
        while (waitpid(probe, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);

    execvp(argv[separator + 1], argv + separator + 1);
    std::perror(argv[separator + 1]);
    return 127;
}

#include "convert/process/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "convert/io/throw_errno.h"

namespace {

// Standard input comes from /dev/null so that an encoder never reads the
// program's input: ffmpeg takes keys there as commands ("q" ends the
// conversion early but successfully) and switches a terminal to raw mode,
// which stops a background program with SIGTTOU.
void add_child_input(posix_spawn_file_actions_t* actions) {
    throw_if_error(
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        "posix_spawn_file_actions_addopen");
}

void add_child_output(posix_spawn_file_actions_t* actions, int output_fd) {
    throw_if_error(posix_spawn_file_actions_adddup2(actions, output_fd, STDOUT_FILENO),
                   "posix_spawn_file_actions_adddup2");
    throw_if_error(posix_spawn_file_actions_adddup2(actions, output_fd, STDERR_FILENO),
                   "posix_spawn_file_actions_adddup2");
}

void add_helper_ends(posix_spawn_file_actions_t* actions, int input_fd, int output_fd) {
    throw_if_error(posix_spawn_file_actions_adddup2(actions, input_fd, STDIN_FILENO),
                   "posix_spawn_file_actions_adddup2");
    throw_if_error(posix_spawn_file_actions_adddup2(actions, output_fd, STDOUT_FILENO),
                   "posix_spawn_file_actions_adddup2");
    throw_if_error(
        posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
        "posix_spawn_file_actions_addopen");
}

}  // namespace

namespace {

#ifdef __APPLE__
void close_from(int first) {
    for (int fd = first, last = ::getdtablesize(); fd < last; ++fd) {
        ::close(fd);
    }
}
#else
void close_from(int first) {
    ::close_range(static_cast<unsigned>(first), ~0U, 0);
}
#endif

void to_dev_null(int target) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != target) {
        ::dup2(null_fd, target);
        ::close(null_fd);
    }
}

}  // namespace

void keep_only_descriptor(int fd) {
    if (fd != kKeptDescriptor) {
        ::dup2(fd, kKeptDescriptor);
    }
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        to_dev_null(standard);
    }
    close_from(kKeptDescriptor + 1);
}

#ifdef __APPLE__
// macOS has no pipe2. The flags are set after pipe() returns, so a child
// started elsewhere in between could inherit the ends; our own encoders cannot,
// since POSIX_SPAWN_CLOEXEC_DEFAULT gives them only what their file actions set
// up.
Pipe make_pipe(PipeBlocking blocking) {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw_errno(errno, "pipe");
    }
    Pipe pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
    for (int fd : ends) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            throw_errno(errno, "fcntl(F_SETFD)");
        }
        if (blocking == PipeBlocking::non_blocking &&
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            throw_errno(errno, "fcntl(F_SETFL)");
        }
    }
    return pipe;
}

short confine_child_descriptors(posix_spawn_file_actions_t* actions, int output_fd) {
    add_child_output(actions, output_fd);
    add_child_input(actions);
    // Closes every descriptor in the child that no file action set up.
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}

short confine_helper_descriptors(posix_spawn_file_actions_t* actions, int input_fd, int output_fd) {
    add_helper_ends(actions, input_fd, output_fd);
    return POSIX_SPAWN_CLOEXEC_DEFAULT;
}
#else
Pipe make_pipe(PipeBlocking blocking) {
    int ends[2];
    const int flags = O_CLOEXEC | (blocking == PipeBlocking::non_blocking ? O_NONBLOCK : 0);
    if (::pipe2(ends, flags) != 0) {
        throw_errno(errno, "pipe2");
    }
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

short confine_child_descriptors(posix_spawn_file_actions_t* actions, int output_fd) {
    add_child_output(actions, output_fd);
    add_child_input(actions);
    // Last, or it would close what the actions above set up. Descriptors opened
    // elsewhere without close-on-exec (by a library, say) go too.
    throw_if_error(posix_spawn_file_actions_addclosefrom_np(actions, 3),
                   "posix_spawn_file_actions_addclosefrom_np");
    return 0;
}

short confine_helper_descriptors(posix_spawn_file_actions_t* actions, int input_fd, int output_fd) {
    add_helper_ends(actions, input_fd, output_fd);
    throw_if_error(posix_spawn_file_actions_addclosefrom_np(actions, 3),
                   "posix_spawn_file_actions_addclosefrom_np");
    return 0;
}
#endif

#pragma once

#include <spawn.h>

#include "convert/io/unique_fd.h"

// The descriptor calls that differ between Linux and macOS, in one place.
// Failures throw std::system_error carrying errno in the generic category.

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

enum class PipeBlocking { blocking, non_blocking };

// Both ends close on exec: another thread may be starting an encoder at this
// very moment, and a child holding one of our pipe ends keeps that pipe open.
Pipe make_pipe(PipeBlocking blocking = PipeBlocking::blocking);

// Adds to `actions` what an encoder's descriptors must be: standard input from
// /dev/null, standard output and standard error into `output_fd`, nothing else
// of ours. Returns the posix_spawn flags this relies on, to be or'ed into the
// attributes' flags.
short confine_child_descriptors(posix_spawn_file_actions_t* actions, int output_fd);

// As confine_child_descriptors, for a helper that answers requests: standard
// input from `input_fd`, standard output into `output_fd`, standard error to
// /dev/null, nothing else of ours.
short confine_helper_descriptors(posix_spawn_file_actions_t* actions, int input_fd, int output_fd);

// Where keep_only_descriptor() leaves the one descriptor it keeps.
inline constexpr int kKeptDescriptor = 3;

// In a forked child that will not exec: standard input, output and error on
// /dev/null, `fd` moved to kKeptDescriptor, every other descriptor closed.
// Async-signal-safe.
void keep_only_descriptor(int fd);

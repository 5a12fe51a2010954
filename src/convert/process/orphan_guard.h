#pragma once

#include <sys/types.h>

// The process group every child of ours starts in. A guard process, started
// on first use, leads it and watches a pipe that only this process writes to:
// when this process has gone, however it went (a crash, SIGKILL, the OOM
// killer), the pipe ends and the guard kills the whole group, encoders and
// reader included, so that none runs on into a file nobody will publish or
// remove. A guard that has itself ended is replaced at the next call.
//
// Children are therefore not in our own process group: a Ctrl+C or hang-up
// sent to the terminal's group reaches this process alone, which stops its
// children itself. Throws std::system_error when no guard can be started.
pid_t guarded_process_group();

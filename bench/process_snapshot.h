#pragma once

#include <sys/types.h>

#include <string>

// What /proc tells about one process at one moment: the resources a batch
// must hand back once it is over.
struct ProcessSnapshot {
    long rss_kib = 0;
    long peak_rss_kib = 0;
    int open_fds = 0;
    int threads = 0;
    int children = 0;
    int zombie_children = 0;

    static ProcessSnapshot of(pid_t pid);
};

// Resident and peak resident set sizes in KiB, read from /proc/PID/status.
long status_field_kib(pid_t pid, const std::string& field);

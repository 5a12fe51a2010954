#pragma once

#include <string>

// File-system steps that make a finished result appear whole or not at all,
// also across a crash or a power cut. The platform branches live in the .cpp.

// Moves `from` to `to` unless anything (even a dangling link) stands at `to`.
// Returns 0, EEXIST when `to` is taken, or another errno. Never replaces or
// writes through what is at `to`: where the file system cannot promise that
// atomically (no rename flag, no hard links, as on FAT and exFAT), a check
// right before a plain rename is the best that can be done.
int rename_without_replacing(const std::string& from, const std::string& to);

// Makes a file's data durable. On macOS fsync() leaves it in the drive's cache,
// so F_FULLFSYNC is asked for first. Throws std::system_error.
void flush_to_storage(int fd);

// Makes the names in the folder holding `path` durable, so that a rename into
// it survives a power cut. Throws std::system_error.
void flush_folder_of(const std::string& path);

// The system calls the steps above rest on, each returning 0 or an errno. The
// file systems a test runs on always offer the exclusive rename, so without a
// stand-in the fallbacks behind it would never run under test.
struct DurableCalls {
    int (*exclusive_rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*flush_file)(int fd);
    int (*flush_folder)(int fd);
};

// The platform's own calls.
const DurableCalls& platform_durable_calls();

// Tests only: every publication in the process uses `calls` while this lives.
// Not to be made while a publication is under way.
class ScopedDurableCalls {
public:
    explicit ScopedDurableCalls(const DurableCalls& calls);
    ~ScopedDurableCalls();
    ScopedDurableCalls(const ScopedDurableCalls&) = delete;
    ScopedDurableCalls& operator=(const ScopedDurableCalls&) = delete;

private:
    const DurableCalls* previous_;
};

// A slow medium for chosen files, preloaded into every process of a benchmark
// (LD_PRELOAD): reads of those files are paced to one shared rate, as if they
// all sat on one USB stick or SD card, and every process's reads of them are
// logged, so that a figure can tell when each process started reading and how
// much of each file was read by then.
//
//   BENCH_MEDIUM_FILES  the files on the medium, separated by ':' (found again
//                       by device and inode, whatever path opens them)
//   BENCH_MEDIUM_RATE   bytes per second for the whole medium (25000000)
//   BENCH_MEDIUM_READAHEAD  bytes the medium may have read ahead while a reader
//                       was late (131072, the kernel's read_ahead_kb default);
//                       on a busy machine a sequential reader wakes late, and a
//                       real device goes on reading meanwhile
//   BENCH_MEDIUM_STATE  a file that holds the medium's next free moment, shared
//                       by every process that maps it; without it each process
//                       has a medium of its own
//   BENCH_MEDIUM_LOG    where the events go, one line each:
//                         start TIME PID COMM       the library came up (exec)
//                         open  TIME PID COMM FILE  a medium file was opened
//                         read  TIME PID COMM FILE BYTES   a paced read ended
//                         seek  TIME PID COMM FILE OFFSET
//                         exit  TIME PID COMM CPU_US      at exit(), own user+sys
//                       TIME is CLOCK_REALTIME in ns; FILE is the file's place in
//                       BENCH_MEDIUM_FILES, from 0.
//
// Everything runs in the calling thread with system calls alone (no locks, no
// allocation, no stdio), because ffmpeg reads from threads and signal handlers
// may interrupt any of it. Descriptors of other files pass straight to the
// kernel. The medium has no seek cost and no read-ahead of its own: a read of n
// bytes takes n / rate once the medium is free, whatever the page cache holds,
// less what the medium read ahead while it waited for a late reader.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int max_files = 16;
constexpr int max_tracked_fd = 65536;

struct MediumFile {
    dev_t device;
    ino_t inode;
};

struct SharedState {
    // CLOCK_MONOTONIC ns at which the medium has served every read so far.
    std::uint64_t next_free_ns;
};

bool ready = false;
MediumFile files[max_files];
int file_count = 0;
std::uint64_t rate = 25'000'000;
std::uint64_t readahead_ns = 131072ULL * 1'000'000'000U / rate;
SharedState own_state{};
SharedState* state = &own_state;
char log_path[4096];
char comm[32] = "?";
// Per descriptor: 0, or 1 + the file's place in the list.
unsigned char tracked[max_tracked_fd];

long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    return syscall(number, a, b, c, d, e);
}

std::uint64_t now_ns(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000U +
           static_cast<std::uint64_t>(time.tv_nsec);
}

// Appends decimal text to a line being built; returns the new end.
char* put_text(char* at, const char* end, const char* text) {
    while (*text != '\0' && at < end) {
        *at++ = *text++;
    }
    return at;
}
char* put_number(char* at, const char* end, std::uint64_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && at < end) {
        *at++ = digits[--count];
    }
    return at;
}

// One event, one write(2) to a log opened for that write alone, so that no
// descriptor of ours is left for the process to reuse or to dup over.
void log_event(const char* event, int file, bool has_value, std::uint64_t value) {
    if (log_path[0] == '\0') {
        return;
    }
    const int saved_errno = errno;
    char line[160];
    const char* end = line + sizeof line - 1;
    char* at = put_text(line, end, event);
    at = put_text(at, end, " ");
    at = put_number(at, end, now_ns(CLOCK_REALTIME));
    at = put_text(at, end, " ");
    at = put_number(at, end, static_cast<std::uint64_t>(raw(SYS_getpid)));
    at = put_text(at, end, " ");
    at = put_text(at, end, comm);
    if (file >= 0) {
        at = put_text(at, end, " ");
        at = put_number(at, end, static_cast<std::uint64_t>(file));
    }
    if (has_value) {
        at = put_text(at, end, " ");
        at = put_number(at, end, value);
    }
    *at++ = '\n';
    const long fd = raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(log_path),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        raw(SYS_write, fd, reinterpret_cast<long>(line), at - line);
        raw(SYS_close, fd);
    }
    errno = saved_errno;
}

int file_of(long fd) {
    if (!ready || fd < 0 || fd >= max_tracked_fd) {
        return -1;
    }
    return __atomic_load_n(&tracked[fd], __ATOMIC_RELAXED) - 1;
}

void set_tracked(long fd, int file) {
    if (fd >= 0 && fd < max_tracked_fd) {
        __atomic_store_n(&tracked[fd], static_cast<unsigned char>(file + 1), __ATOMIC_RELAXED);
    }
}

// Marks a descriptor just opened: one of the medium's files, or not.
long after_open(long fd) {
    if (!ready || fd < 0) {
        return fd;
    }
    int file = -1;
    struct stat status {};
    if (file_count > 0 && raw(SYS_fstat, fd, reinterpret_cast<long>(&status)) == 0) {
        for (int i = 0; i < file_count; ++i) {
            if (files[i].device == status.st_dev && files[i].inode == status.st_ino) {
                file = i;
            }
        }
    }
    set_tracked(fd, file);
    if (file >= 0) {
        log_event("open", file, false, 0);
    }
    return fd;
}

// The medium serves one read at a time, in the order they claim it: this read
// ends `bytes / rate` after the later of the previous read's end and now (less
// the read-ahead it may have done while idle).
void pace(int file, long bytes) {
    if (bytes <= 0) {
        return;
    }
    const std::uint64_t duration = static_cast<std::uint64_t>(bytes) * 1'000'000'000U / rate;
    const std::uint64_t now = now_ns(CLOCK_MONOTONIC);
    const std::uint64_t earliest = now > readahead_ns ? now - readahead_ns : 0;
    std::uint64_t previous = __atomic_load_n(&state->next_free_ns, __ATOMIC_RELAXED);
    std::uint64_t done = 0;
    do {
        done = (previous > earliest ? previous : earliest) + duration;
    } while (!__atomic_compare_exchange_n(&state->next_free_ns, &previous, done, true,
                                          __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
    const int saved_errno = errno;
    timespec until{static_cast<time_t>(done / 1'000'000'000U),
                   static_cast<long>(done % 1'000'000'000U)};
    // A signal's handler runs, and the read still takes its time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    errno = saved_errno;
    log_event("read", file, true, static_cast<std::uint64_t>(bytes));
}

long paced(long fd, long result) {
    const int file = file_of(fd);
    if (file >= 0) {
        pace(file, result);
    }
    return result;
}

void read_comm() {
    const long fd =
        raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc/self/comm"), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const long got = raw(SYS_read, fd, reinterpret_cast<long>(comm), sizeof comm - 1);
    raw(SYS_close, fd);
    if (got > 0) {
        comm[got] = '\0';
        for (char* c = comm; *c != '\0'; ++c) {
            if (*c == '\n' || *c == ' ') {
                *c = *c == ' ' ? '_' : '\0';
            }
        }
    }
}

void map_shared_state(const char* path) {
    const long fd =
        raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // Every process grows it to the same size: zeros, the medium free.
    struct stat status {};
    if (raw(SYS_fstat, fd, reinterpret_cast<long>(&status)) == 0 &&
        status.st_size < static_cast<off_t>(sizeof(SharedState))) {
        raw(SYS_ftruncate, fd, sizeof(SharedState));
    }
    void* mapped = mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED,
                        static_cast<int>(fd), 0);
    raw(SYS_close, fd);
    if (mapped != MAP_FAILED) {
        state = static_cast<SharedState*>(mapped);
    }
}

void add_files(const char* list) {
    char path[4096];
    while (*list != '\0' && file_count < max_files) {
        std::size_t length = 0;
        while (list[length] != '\0' && list[length] != ':') {
            ++length;
        }
        if (length > 0 && length < sizeof path) {
            std::memcpy(path, list, length);
            path[length] = '\0';
            struct stat status {};
            if (stat(path, &status) == 0) {
                files[file_count++] = {status.st_dev, status.st_ino};
            }
        }
        list += length;
        if (*list == ':') {
            ++list;
        }
    }
}

__attribute__((constructor)) void start_medium() {
    if (const char* path = std::getenv("BENCH_MEDIUM_LOG");
        path != nullptr && std::strlen(path) < sizeof log_path) {
        std::strcpy(log_path, path);
    }
    if (const char* list = std::getenv("BENCH_MEDIUM_FILES"); list != nullptr) {
        add_files(list);
    }
    if (const char* text = std::getenv("BENCH_MEDIUM_RATE"); text != nullptr) {
        const unsigned long long value = std::strtoull(text, nullptr, 10);
        rate = value > 0 ? value : rate;
    }
    std::uint64_t readahead = 131072;
    if (const char* text = std::getenv("BENCH_MEDIUM_READAHEAD"); text != nullptr) {
        readahead = std::strtoull(text, nullptr, 10);
    }
    readahead_ns = readahead * 1'000'000'000U / rate;
    if (const char* path = std::getenv("BENCH_MEDIUM_STATE"); path != nullptr) {
        map_shared_state(path);
    }
    read_comm();
    ready = true;
    log_event("start", -1, false, 0);
}

__attribute__((destructor)) void end_medium() {
    rusage usage{};
    if (raw(SYS_getrusage, RUSAGE_SELF, reinterpret_cast<long>(&usage)) != 0) {
        return;
    }
    const auto micros = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000U +
               static_cast<std::uint64_t>(time.tv_usec);
    };
    log_event("exit", -1, true, micros(usage.ru_utime) + micros(usage.ru_stime));
}

long open_at(int directory, const char* path, int flags, va_list arguments) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        mode = va_arg(arguments, mode_t);
    }
    return after_open(raw(SYS_openat, directory, reinterpret_cast<long>(path), flags, mode));
}

}  // namespace

// The names the C library exports, each with its 64-bit twin and its checked
// (_FORTIFY_SOURCE) form, so that a caller reaches us whichever it links.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const long fd = open_at(AT_FDCWD, path, flags, arguments);
    va_end(arguments);
    return static_cast<int>(fd);
}
int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const long fd = open_at(directory, path, flags, arguments);
    va_end(arguments);
    return static_cast<int>(fd);
}
int __open_2(const char* path, int flags) {
    return static_cast<int>(
        after_open(raw(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), flags)));
}
int __openat_2(int directory, const char* path, int flags) {
    return static_cast<int>(
        after_open(raw(SYS_openat, directory, reinterpret_cast<long>(path), flags)));
}
// On a 64-bit system the 64-bit names are the same calls.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));
int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));
int __openat64_2(int directory, const char* path, int flags) __attribute__((alias("__openat_2")));

int close(int fd) {
    set_tracked(fd, -1);
    return static_cast<int>(raw(SYS_close, fd));
}

int dup(int fd) {
    const long copy = raw(SYS_dup, fd);
    if (ready && copy >= 0) {
        set_tracked(copy, file_of(fd));
    }
    return static_cast<int>(copy);
}
int dup3(int fd, int target, int flags) {
    const long copy = raw(SYS_dup3, fd, target, flags);
    if (ready && copy >= 0) {
        set_tracked(copy, file_of(fd));
    }
    return static_cast<int>(copy);
}
int dup2(int fd, int target) {
    if (fd == target) {
        // dup3 refuses this case; dup2 only checks that fd is open.
        return raw(SYS_fcntl, fd, F_GETFD) < 0 ? -1 : target;
    }
    return dup3(fd, target, 0);
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    return paced(fd, raw(SYS_read, fd, reinterpret_cast<long>(buffer), static_cast<long>(size)));
}
ssize_t __read_chk(int fd, void* buffer, std::size_t size, std::size_t buffer_size) {
    if (size > buffer_size) {
        std::abort();
    }
    return read(fd, buffer, size);
}
ssize_t pread64(int fd, void* buffer, std::size_t size, off_t offset) {
    return paced(
        fd, raw(SYS_pread64, fd, reinterpret_cast<long>(buffer), static_cast<long>(size), offset));
}
ssize_t __pread64_chk(int fd, void* buffer, std::size_t size, off_t offset,
                      std::size_t buffer_size) {
    if (size > buffer_size) {
        std::abort();
    }
    return pread64(fd, buffer, size, offset);
}
ssize_t readv(int fd, const iovec* vectors, int count) {
    return paced(fd, raw(SYS_readv, fd, reinterpret_cast<long>(vectors), count));
}
ssize_t preadv64(int fd, const iovec* vectors, int count, off_t offset) {
    // The kernel takes the offset in two halves; on 64-bit, the high one is 0.
    return paced(fd, raw(SYS_preadv, fd, reinterpret_cast<long>(vectors), count, offset, 0));
}

off_t lseek64(int fd, off_t offset, int whence) {
    const long position = raw(SYS_lseek, fd, offset, whence);
    const bool moved = whence != SEEK_CUR || offset != 0;
    if (const int file = file_of(fd); file >= 0 && position >= 0 && moved) {
        log_event("seek", file, true, static_cast<std::uint64_t>(position));
    }
    return position;
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset)
    __attribute__((alias("pread64")));
ssize_t __pread_chk(int fd, void* buffer, std::size_t size, off_t offset, std::size_t buffer_size)
    __attribute__((alias("__pread64_chk")));
ssize_t preadv(int fd, const iovec* vectors, int count, off_t offset)
    __attribute__((alias("preadv64")));
off_t lseek(int fd, off_t offset, int whence) __attribute__((alias("lseek64")));

}  // extern "C"

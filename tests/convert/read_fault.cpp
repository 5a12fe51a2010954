// Preloaded into the real ffmpeg (LD_PRELOAD) to make its source fail as a
// pulled USB stick does: every read of the file READ_FAULT_FILE names, from
// byte READ_FAULT_AFTER on, fails with EIO. Only a process named "ffmpeg" is
// touched, so that the probe before the run reads the source whole.
// Preloaded into the program's reader with READER_FAULT set, it makes the
// reader's open of that file crash ("crash": abort) or never return ("hang"),
// as a demuxer that a damaged file sends astray; ffmpeg is left alone then.
// With READER_FAULT "reopen", the reader crashes when it opens that file a
// second time: it was to answer from the open it holds. With "wait", its
// open of that file waits until the file READ_FAULT_RELEASE names exists.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> faulty_fd{-1};

bool in_ffmpeg() {
    return std::strcmp(program_invocation_short_name, "ffmpeg") == 0;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool in_reader() {
    return std::strcmp(program_invocation_short_name, "video-converter-reader") == 0;
}

void reader_fault(const char* path) {
    const char* faulty = std::getenv("READ_FAULT_FILE");
    const char* fault = std::getenv("READER_FAULT");
    if (fault == nullptr || faulty == nullptr || !in_reader() || std::strcmp(path, faulty) != 0) {
        return;
    }
    if (std::strcmp(fault, "wait") == 0) {
        while (::access(std::getenv("READ_FAULT_RELEASE"), F_OK) != 0) {
            ::usleep(10'000);
        }
        return;
    }
    static int opened = 0;
    if (std::strcmp(fault, "reopen") == 0) {
        if (++opened > 1) {
            std::abort();
        }
        return;
    }
    if (std::strcmp(fault, "crash") == 0) {
        std::abort();
    }
    for (;;) {
        ::pause();
    }
}

int watch(const char* path, int fd) {
    const char* faulty = std::getenv("READ_FAULT_FILE");
    if (std::getenv("READER_FAULT") != nullptr) {
        return fd;
    }
    if (fd >= 0 && faulty != nullptr && in_ffmpeg() && std::strcmp(path, faulty) == 0) {
        faulty_fd = fd;
    }
    return fd;
}

mode_t mode_of(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    reader_fault(path);
    return watch(path, real(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    reader_fault(path);
    return watch(path, real(path, flags, mode));
}

int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    int expected = fd;
    faulty_fd.compare_exchange_strong(expected, -1);
    return real(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    if (fd == faulty_fd) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const off_t after = std::atoll(std::getenv("READ_FAULT_AFTER"));
        if (at >= after) {
            errno = EIO;
            return -1;
        }
        count = std::min(count, static_cast<size_t>(after - at));
    }
    return real(fd, buffer, count);
}
}

// Stands in for ffmpeg when only the cost of dispatching a job is measured: it
// prints what the job parses (a banner on stderr, a few progress blocks on
// stdout) and exits at once with success. It writes no result file, so a
// source is skipped only where the benchmark put a result beforehand.
//
// Plain write(2) and a static link keep its own start-up as small as an exec
// can be, so that what remains is the dispatcher's cost.
//
// With BENCH_ARGV_LOG set, it also appends its argument vector (NUL after each
// argument, a line feed after each vector) to that file, so that the benchmark
// can show that both dispatchers run the very same vectors. One write per
// vector to an O_APPEND file keeps parallel runs from interleaving.
//
// Started under a name that ends in "ffprobe" it stands in for the probe that
// every job runs first: it logs its vector the same way and fails at once, as
// ffprobe does on these empty sources, so the job keeps today's colours and
// the dispatch figures measure the program rather than ffprobe's start-up.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put_bytes(int fd, const char* text, std::size_t left) {
    while (left > 0) {
        ssize_t written = write(fd, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void put(int fd, const char* text) {
    put_bytes(fd, text, std::strlen(text));
}

void log_arguments(const char* log_path, int argc, char** argv) {
    std::string vector;
    for (int i = 0; i < argc; ++i) {
        vector += argv[i];
        vector += '\0';
    }
    vector += '\n';
    int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        put_bytes(fd, vector.data(), vector.size());
        close(fd);
    }
}

bool ends_with(const char* text, const char* end) {
    const std::size_t length = std::strlen(text);
    const std::size_t end_length = std::strlen(end);
    return length >= end_length && std::strcmp(text + length - end_length, end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* log_path = std::getenv("BENCH_ARGV_LOG")) {
        log_arguments(log_path, argc, argv);
    }
    if (ends_with(argv[0], "ffprobe")) {
        return 1;
    }
    put(2, "ffmpeg version bench-fake\nInput #0, lavfi\nOutput #0, webm\n");
    put(1,
        "frame=1\nout_time_ms=0\nout_time=00:00:00.000000\nprogress=continue\n"
        "frame=25\nout_time_ms=1000000\nout_time=00:00:01.000000\nprogress=continue\n"
        "frame=50\nout_time_ms=2000000\nout_time=00:00:02.000000\nprogress=end\n");
    return 0;
}

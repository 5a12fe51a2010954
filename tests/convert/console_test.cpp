#include "convert/io/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Lines far longer than a pipe takes in one write, from several threads at
// once: each arrives whole.
TEST(Console, NeverTearsALineWrittenFromAnotherThread) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 20;
    constexpr std::size_t kLineLength = 100 * 1024;

    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    {
        Console console(fds[1]);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&console, t] {
                const std::string line(kLineLength, static_cast<char>('a' + t));
                for (int i = 0; i < kLinesEach; ++i) {
                    console.write_line(line + "\n");
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    std::map<char, int> whole_lines;
    std::size_t start = 0;
    for (std::size_t end; (end = received.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view line(received.data() + start, end - start);
        ASSERT_EQ(line.size(), kLineLength);
        ASSERT_EQ(line.find_first_not_of(line.front()), std::string_view::npos);
        ++whole_lines[line.front()];
    }
    EXPECT_EQ(start, received.size());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(whole_lines[static_cast<char>('a' + t)], kLinesEach);
    }
}

// With SIGPIPE ignored, as the program does, a console nobody reads any more
// is an error that carries its errno.
TEST(Console, ReportsAClosedPipeAsAnError) {
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    Console console(fds[1]);
    try {
        console.write_line("Skipped existing: /v/clip.webm\n");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(EPIPE, std::generic_category()));
        EXPECT_EQ(error.code().message(), "Broken pipe");
    }
    ::close(fds[1]);
    ::signal(SIGPIPE, previous);
}

}  // namespace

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

#include "convert/text/readable_path.h"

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

// A name prints as it reads wherever it is printable UTF-8; every other byte,
// and only those, becomes \xNN, so that no name can garble or drive the
// terminal and each printed name still tells its bytes.
TEST(Console, PrintsEveryNameReadablyAndNoByteOfItRaw) {
    struct Row {
        const char* what;
        std::string path;
        std::string printed;
    };
    const std::vector<Row> rows = {
        {"ASCII, blanks, quotes and a backslash", "/v/a b 'c' \"d\" \\e.mp4",
         "/v/a b 'c' \"d\" \\e.mp4"},
        {"Chinese and a four-byte emoji", "/v/\u89c6\u9891 \U0001F3AC.mp4",
         "/v/\u89c6\u9891 \U0001F3AC.mp4"},
        {"Latin-1", "/v/caf\xe9.mp4", "/v/caf\\xE9.mp4"},
        // 视频 in GBK: its second half happens to be well-formed UTF-8 (Ƶ), and
        // stays so.
        {"GBK", "/v/\xca\xd3\xc6\xb5.mp4", "/v/\\xCA\\xD3\u01b5.mp4"},
        {"a line break, a tab and an escape sequence", "/v/a\nb\tc\x1b[2Jd.mp4",
         "/v/a\\x0Ab\\x09c\\x1B[2Jd.mp4"},
        {"DEL and a C1 control in UTF-8",
         "/v/a\x7f\xc2\x9b"
         "b.mp4",
         "/v/a\\x7F\\xC2\\x9Bb.mp4"},
        {"an overlong slash",
         "/v/a\xc0\xaf"
         "b.mp4",
         "/v/a\\xC0\\xAFb.mp4"},
        {"a surrogate", "/v/\xed\xa0\x80.mp4", "/v/\\xED\\xA0\\x80.mp4"},
        {"a cut character at the end", "/v/clip\xe8\xa7", "/v/clip\\xE8\\xA7"},
        {"a cut character before an ASCII byte", "/v/\xe8\xa7.mp4", "/v/\\xE8\\xA7.mp4"},
        {"past U+10FFFF", "/v/\xf4\x90\x80\x80", "/v/\\xF4\\x90\\x80\\x80"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(readable_path(row.path), row.printed) << row.what;
    }
}

}  // namespace

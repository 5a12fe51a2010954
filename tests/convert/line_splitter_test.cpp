/*
 * Checks that text arriving in arbitrary pieces is cut into the same lines, and that a time is
 * picked out of a progress line. The splitter tests share one helper, which feeds the pieces in
 * order to a single LineSplitter and then finishes it. The progress_time cases are a table of
 * inputs and expected results.
 */
#include "convert/io/line_splitter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "convert/job/progress_time.h"

namespace {

// finish comes after the last piece because it hands over a final line that has no line end, such
// as the g below.
std::vector<std::string> split(const std::vector<std::string_view>& pieces) {
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    LineSplitter splitter;
    for (std::string_view piece : pieces) {
        splitter.feed(piece, collect);
    }
    splitter.finish(collect);
    return lines;
}

// However the reads cut the stream, even between the CR and the LF of one line
// end, the lines come out the same.
TEST(LineSplitter, SplitsAtLfCrAndCrLfWhereverTheReadsCutTheStream) {
    const std::string stream = "a\rb\r\nc\nd\r\r\ne\n\nf\r\ng";
    const std::vector<std::string> expected = {"a", "b", "c", "d", "", "e", "", "f", "g"};
    // The cuts may coincide or fall at either end, so empty pieces are covered too.
    for (std::size_t first = 0; first <= stream.size(); ++first) {
        for (std::size_t second = first; second <= stream.size(); ++second) {
            const std::string_view s(stream);
            EXPECT_EQ(
                split({s.substr(0, first), s.substr(first, second - first), s.substr(second)}),
                expected)
                << "cut at " << first << " and " << second;
        }
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        bytes.push_back(std::string_view(stream).substr(i, 1));
    }
    EXPECT_EQ(split(bytes), expected);
}

TEST(LineSplitter, EndsWithoutAnExtraLine) {
    EXPECT_EQ(split({"a\r"}), std::vector<std::string>{"a"});
    EXPECT_EQ(split({"a\r", "\n"}), std::vector<std::string>{"a"});
    // An empty piece must not make the splitter forget the CR, or the LF would add an empty line.
    EXPECT_EQ(split({"a\r", "", "\nb"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(split({""}).empty());
}

// The key may stand anywhere in the line, yet the result is the trimmed text between the first two
// equals signs: x=1 out_time=2 splits into x, 1 out_time and 2, giving 1 out_time. An empty value
// gives an empty string, not nullopt.
TEST(ProgressTime, TakesThePieceAfterTheFirstEqualsSign) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"out_time=00:00:12.345678", "00:00:12.345678"},
        {"out_time_ms=12345678", std::nullopt},
        {"out_time_us=12345678", std::nullopt},
        {"OUT_TIME=00:00:01", std::nullopt},
        {"x=1 out_time=2", "1 out_time"},
        {"out_time=N/A", "N/A"},
        {"out_time=-00:00:00.040000", "-00:00:00.040000"},
        {"  out_time= \t00:00:01.5 \t", "00:00:01.5"},
        {"out_time=00:00:01=5", "00:00:01"},
        {"out_time=", ""},
        {"bitrate=N/A", std::nullopt},
        // Not UTF-8: each bad byte shows as U+FFFD, and never hides the key.
        {"out_time=00:00:01\xe9", "00:00:01\uFFFD"},
        {"\xe9out_time=1\xff\xfe", "1\uFFFD\uFFFD"},
        {"\xf0\x9fout_time=2", "2"},
        {"title=\xe9t\xe9 out_time=3", "\uFFFDt\uFFFD out_time"},
        {"out_time=\u89c6\u9891", "\u89c6\u9891"},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(progress_time(line), expected) << line;
    }
}

}  // namespace

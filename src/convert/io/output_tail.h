#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The last lines of a program's output, bounded in count and in bytes so that
// an encoder that logs for hours costs no more memory than one that fails at
// once. A single line longer than the byte bound keeps its beginning, where
// ffmpeg puts what went wrong.
class OutputTail {
public:
    static constexpr std::size_t kMaxLines = 20;
    static constexpr std::size_t kMaxBytes = 4096;

    void add(std::string_view line) {
        lines_.emplace_back(line.substr(0, kMaxBytes));
        bytes_ += lines_.back().size();
        while (lines_.size() > kMaxLines || bytes_ > kMaxBytes) {
            bytes_ -= lines_.front().size();
            lines_.pop_front();
        }
    }

    std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

private:
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
};

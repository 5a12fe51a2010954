#pragma once

#include <optional>
#include <string>

// A path to a source that a filter graph can hold as it is: ffmpeg's movie
// source takes its file's name inside the graph's text, where a quote, a
// colon, a bracket or a line break in a person's file name would change what
// the graph does. The link's own name is made of letters, digits and
// slashes alone; it goes with this object.
class CaptionsLink {
public:
    // None where no link can be made (no /tmp, say).
    static std::optional<CaptionsLink> make(const std::string& source);

    CaptionsLink(CaptionsLink&& other) noexcept;
    CaptionsLink& operator=(CaptionsLink&&) = delete;
    ~CaptionsLink();

    const std::string& path() const { return path_; }

private:
    CaptionsLink(std::string folder, std::string path)
        : folder_(std::move(folder)), path_(std::move(path)) {}

    std::string folder_;
    std::string path_;
};

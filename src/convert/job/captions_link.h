#pragma once

#include <optional>
#include <string>

// A path to a source that a filter graph can hold as it is: ffmpeg's movie
// source takes its file's name inside the graph's text, where a quote, a
// colon, a bracket or a line break in a person's file name would change what
// the graph does. The link's own name is made of letters, digits and
// slashes alone; it goes with this object. Its folder's name carries the
// making process's id, so that a folder left by a process that died can be
// told from one in use.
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

// Removes the link folders that processes since gone left behind (one killed
// mid-conversion cannot remove its own), once per process: the program calls
// it at its start, and the first link made calls it too. Folders of a running process, another
// user's, and any that do not hold exactly one link named as ours are left alone. Never throws.
void remove_stale_captions_links() noexcept;

#pragma once

#include <string>

#include "convert/io/unique_fd.h"

// The file an encoder writes while it runs: hidden, beside the result, its name
// telling which result it is for ("clip.webm" -> ".clip.webm.partial-0.webm")
// and ending in ".webm" so that ffmpeg still picks the WebM muxer from the name.
// Only publish() puts it at the result's path, whole. It is locked (flock) for
// as long as this object lives, so that no other run takes a live one for the
// leftover of a crashed run.
class StagedResult {
public:
    // Creates a new staged file of our own (O_EXCL) in the first free slot; call
    // remove_abandoned_staged_results() first, so that dead runs' leftovers do
    // not hold slots. Throws std::system_error (generic category).
    static StagedResult create(const std::string& output_path);

    StagedResult(StagedResult&& other) noexcept;
    StagedResult& operator=(StagedResult&&) = delete;
    // Removes the file unless it was published.
    ~StagedResult();

    const std::string& path() const { return path_; }

    // Makes the data durable: to be called, and to have succeeded, before
    // publish(). Throws std::system_error: the disk is full, or failing.
    void flush();

    enum class Publication { published, result_path_taken };
    // Moves the flushed file to the result's path without ever replacing or
    // writing through what is there; durable once this returns. When the path was taken meanwhile,
    // whatever is there is kept and our file is removed. Throws std::system_error.
    Publication publish();

    // Removes the file now. Never throws.
    void discard() noexcept;

private:
    StagedResult(std::string output_path, std::string path, UniqueFd fd)
        : output_path_(std::move(output_path)), path_(std::move(path)), fd_(std::move(fd)) {}

    std::string output_path_;
    std::string path_;
    UniqueFd fd_;
};

// Removes the staged files of this result that no live run holds, e.g. those
// of a run that crashed. Never throws: what cannot be examined stays.
void remove_abandoned_staged_results(const std::string& output_path) noexcept;

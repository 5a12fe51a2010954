#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

// A file opened by FFmpeg's demuxer, closed when it goes. Its reads give up
// once the program that started the reader has gone, so that an orphaned
// reader never goes on reading a large file for nobody.
class OpenedFile {
public:
    // `error` gets FFmpeg's words when the file cannot be opened; the file
    // is then not open().
    OpenedFile(const std::string& path, std::string& error);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool open() const { return context_ != nullptr; }
    AVFormatContext* get() const { return context_; }

private:
    AVFormatContext* context_ = nullptr;
};

// `sign` is called every time FFmpeg waits for a file it reads, so often
// that the reader can say it is still at work however long one read takes.
void while_reading(void (*sign)());

// FFmpeg's words for an error code.
std::string error_text(int error);

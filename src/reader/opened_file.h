#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

    // What tells one packet from another, wherever a read begins.
    struct PacketMark {
        int stream = 0;
        std::int64_t position = 0;
        std::int64_t pts = 0;
        std::int64_t dts = 0;
        int size = 0;
        friend bool operator==(const PacketMark&, const PacketMark&) = default;
    };
    // The first packet of a read from the start with no stream discarded:
    // where a later read from the start must begin again.
    const std::optional<PacketMark>& first_packet() const { return first_packet_; }
    void note_first_packet(const AVPacket& packet);
    static PacketMark mark_of(const AVPacket& packet);

    // Every stream read again, as the demuxer left them on opening.
    void read_every_stream();

private:
    AVFormatContext* context_ = nullptr;
    std::optional<PacketMark> first_packet_;
    std::vector<AVDiscard> discards_;
};

// `sign` is called every time FFmpeg waits for a file it reads, so often
// that the reader can say it is still at work however long one read takes.
void while_reading(void (*sign)());

// FFmpeg's words for an error code.
std::string error_text(int error);

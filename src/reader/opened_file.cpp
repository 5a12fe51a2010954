#include "opened_file.h"

#include <unistd.h>

namespace {

pid_t program = ::getppid();
void (*at_work)() = nullptr;

// FFmpeg calls this whenever it waits for the file, also deep inside one
// long read (a demuxer scanning gigabytes of zeros for its next packet).
int program_gone(void* /*unused*/) {
    if (at_work != nullptr) {
        at_work();
    }
    return ::getppid() != program ? 1 : 0;
}

}  // namespace

void while_reading(void (*sign)()) {
    at_work = sign;
}

std::string error_text(int error) {
    char words[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, words, sizeof words);
    return words;
}

OpenedFile::OpenedFile(const std::string& path, std::string& error) {
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        error = error_text(AVERROR(ENOMEM));
        return;
    }
    context->interrupt_callback.callback = program_gone;
    // The file protocol named outright: a path is never taken for another
    // protocol ("concat:", "http:") that would read something else. On
    // failure FFmpeg frees the context and sets it to null.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, nullptr);
    if (opened < 0) {
        error = error_text(opened);
        return;
    }
    context_ = context;
    for (unsigned at = 0; at < context_->nb_streams; ++at) {
        discards_.push_back(context_->streams[at]->discard);
    }
}

OpenedFile::PacketMark OpenedFile::mark_of(const AVPacket& packet) {
    return {packet.stream_index, packet.pos, packet.pts, packet.dts, packet.size};
}

void OpenedFile::note_first_packet(const AVPacket& packet) {
    if (!first_packet_) {
        first_packet_ = mark_of(packet);
    }
}

void OpenedFile::read_every_stream() {
    for (unsigned at = 0; at < context_->nb_streams; ++at) {
        context_->streams[at]->discard = at < discards_.size() ? discards_[at] : AVDISCARD_DEFAULT;
    }
}

OpenedFile::~OpenedFile() {
    if (context_ != nullptr) {
        avformat_close_input(&context_);
    }
}

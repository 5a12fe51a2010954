#include "kept_source.h"

#include <cstdint>

namespace {

bool same_file(const struct stat& kept, const struct stat& now) {
    return kept.st_dev == now.st_dev && kept.st_ino == now.st_ino && kept.st_size == now.st_size &&
           kept.st_mtim.tv_sec == now.st_mtim.tv_sec && kept.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

// Every stream to its first packet, keyframe or not: a stream whose first
// packet is no keyframe (an MP4's fragmented text track flags none) would
// otherwise stay where the last read left it.
bool seek_to_start(AVFormatContext* context) {
    const std::int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    return avformat_seek_file(context, -1, INT64_MIN, start, start, AVSEEK_FLAG_ANY) >= 0;
}

// Back at the first packet that the file's first read gave. A demuxer may
// seek to somewhere else (Matroska to the film's first keyframe, dropping
// sound that starts before it); the packet read to check is read again by a
// second seek, which lands where the first did.
bool rewound(OpenedFile& file) {
    if (!file.first_packet()) {
        return false;
    }
    AVFormatContext* context = file.get();
    file.read_every_stream();
    if (!seek_to_start(context)) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) {
        return false;
    }
    const bool landed =
        av_read_frame(context, packet) >= 0 && OpenedFile::mark_of(*packet) == *file.first_packet();
    av_packet_free(&packet);
    return landed && seek_to_start(context);
}

}  // namespace

bool KeptSource::reusable_for(reader_protocol::Question question, const std::string& path) const {
    // What a source holds is read from a file that has read nothing yet: a
    // read through it changes what its header seems to say (Matroska's and
    // AVI's indexes grow with every packet read).
    if (file_ == nullptr || path != path_ || question == reader_protocol::Question::source_facts ||
        question == reader_protocol::Question::result_facts) {
        return false;
    }
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && same_file(identity_, now);
}

OpenedFile* KeptSource::open(reader_protocol::Question question, const std::string& path,
                             std::string& error) {
    if (reusable_for(question, path) && rewound(*file_)) {
        return file_.get();
    }
    close();
    struct stat identity {};
    if (::stat(path.c_str(), &identity) != 0) {
        // FFmpeg says why, in its own words.
        identity = {};
    }
    auto file = std::make_unique<OpenedFile>(path, error);
    if (!file->open()) {
        return nullptr;
    }
    file_ = std::move(file);
    path_ = path;
    identity_ = identity;
    return file_.get();
}

void KeptSource::close() {
    file_.reset();
    path_.clear();
}

#include "packet_survey.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// Enough of a text track for uchardet to tell its encoding with confidence,
// and little enough that its first cues come from the film's first minutes
// rather than a whole read: so many cues, or so many bytes outside ASCII.
constexpr int kSampleCues = 24;
constexpr int kSampleLetters = 512;

struct Track {
    std::int64_t packets = 0;
    bool wants_cues = false;
    int cues = 0;
    int letters = 0;
    std::vector<std::string> payloads;

    bool satisfied(bool whole) const {
        if (wants_cues) {
            return !whole && (cues >= kSampleCues || letters >= kSampleLetters);
        }
        return packets > 0;
    }
};

}  // namespace

reader_protocol::Survey survey_packets(OpenedFile& file, const reader_protocol::Request& request,
                                       const std::function<void()>& still_reading) {
    const bool whole = request.question == reader_protocol::Question::cues;
    AVFormatContext* context = file.get();
    std::map<int, Track> tracks;
    for (const int index : request.packets_of) {
        tracks[index];
    }
    for (const int index : request.cues_of) {
        tracks[index].wants_cues = true;
    }
    // Streams nobody asked about are skipped by the demuxer: an MP4's
    // samples of them are not even read from the disk.
    for (unsigned at = 0; at < context->nb_streams; ++at) {
        if (!tracks.contains(static_cast<int>(at))) {
            context->streams[at]->discard = AVDISCARD_ALL;
        }
    }
    const auto done = [&] {
        return std::all_of(tracks.begin(), tracks.end(),
                           [&](const auto& track) { return track.second.satisfied(whole); });
    };
    using Clock = std::chrono::steady_clock;
    auto last_sign = Clock::now();
    AVPacket* packet = av_packet_alloc();
    bool ended = packet == nullptr;
    while (!ended && !done()) {
        if (av_read_frame(context, packet) < 0) {
            ended = true;
            break;
        }
        if (const auto found = tracks.find(packet->stream_index); found != tracks.end()) {
            Track& track = found->second;
            ++track.packets;
            // MP4 fills the time between cues with empty ones.
            if (track.wants_cues && packet->size > 2) {
                ++track.cues;
                track.letters +=
                    static_cast<int>(std::count_if(packet->data, packet->data + packet->size,
                                                   [](unsigned char c) { return c >= 0x80; }));
            }
            if (track.wants_cues) {
                track.payloads.emplace_back(reinterpret_cast<const char*>(packet->data),
                                            static_cast<std::size_t>(packet->size));
            }
        }
        av_packet_unref(packet);
        if (Clock::now() - last_sign >= std::chrono::seconds(1)) {
            still_reading();
            last_sign = Clock::now();
        }
    }
    av_packet_free(&packet);

    reader_protocol::Survey survey;
    for (auto& [index, track] : tracks) {
        reader_protocol::SurveyedStream stream;
        stream.index = index;
        stream.packets = track.packets;
        if (track.wants_cues) {
            stream.cues = std::move(track.payloads);
            stream.read_to_end = ended;
        }
        survey.streams.push_back(std::move(stream));
    }
    return survey;
}

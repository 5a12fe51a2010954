#include "packet_survey.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "json_writer.h"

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

// ffprobe's dump of a packet's payload, which the program's parser reads: a
// line per 16 bytes, the offset, the bytes in hex in pairs, then as text.
std::string dump(const unsigned char* data, int size) {
    std::string out;
    char piece[16];
    for (int offset = 0; offset < size; offset += 16) {
        std::snprintf(piece, sizeof piece, "%08x: ", offset);
        out += piece;
        const int length = std::min(16, size - offset);
        int at = 0;
        for (; at < length; ++at) {
            std::snprintf(piece, sizeof piece, "%02x", data[offset + at]);
            out += piece;
            if ((at & 1) != 0) {
                out += ' ';
            }
        }
        out.append(static_cast<std::size_t>(41 - 2 * at - at / 2), ' ');
        for (at = 0; at < length; ++at) {
            const unsigned char c = data[offset + at];
            out += c - 32U < 95U ? static_cast<char>(c) : '.';
        }
        out += '\n';
    }
    return out;
}

bool parse_index(const std::string& argument, std::string_view prefix, std::vector<int>& into) {
    if (!argument.starts_with(prefix)) {
        return false;
    }
    try {
        into.push_back(std::stoi(argument.substr(prefix.size())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool parse_survey_request(const std::vector<std::string>& arguments, SurveyRequest& request) {
    return std::all_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return parse_index(argument, "packet:", request.packets) ||
               parse_index(argument, "cues:", request.cues);
    });
}

std::string survey_packets(OpenedFile& file, const SurveyRequest& request,
                           const std::function<void()>& still_reading) {
    AVFormatContext* context = file.get();
    std::map<int, Track> tracks;
    for (const int index : request.packets) {
        tracks[index];
    }
    for (const int index : request.cues) {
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
        return std::all_of(tracks.begin(), tracks.end(), [&](const auto& track) {
            return track.second.satisfied(request.whole);
        });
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
                track.payloads.push_back(dump(packet->data, packet->size));
            } else if (track.wants_cues) {
                track.payloads.push_back(dump(packet->data, packet->size));
            }
        }
        av_packet_unref(packet);
        if (Clock::now() - last_sign >= std::chrono::seconds(1)) {
            still_reading();
            last_sign = Clock::now();
        }
    }
    av_packet_free(&packet);

    JsonWriter json;
    json.begin_object();
    json.begin_array("streams");
    for (const auto& [index, track] : tracks) {
        json.begin_object();
        json.number("index", index);
        json.number("nb_read_packets", track.packets);
        if (track.wants_cues) {
            json.number("read_to_end", ended ? 1 : 0);
        }
        json.end_object();
    }
    json.end_array();
    json.begin_array("packets");
    for (const auto& [index, track] : tracks) {
        for (const std::string& payload : track.payloads) {
            json.begin_object();
            json.number("stream_index", index);
            json.text("data", payload);
            json.end_object();
        }
    }
    json.end_array();
    json.end_object();
    return json.json();
}

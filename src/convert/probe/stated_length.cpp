#include "convert/probe/stated_length.h"

#include <algorithm>
#include <optional>

namespace {

// AVI's header counts the frames the file was written with and survives a cut
// that takes the index with it, when ffprobe's duration becomes a guess from
// what is left. Elsewhere a count is the index's own, which the stream's
// duration already states; an MP4's counts samples that an edit list leaves
// out, so it would overstate.
bool header_counts_frames(const SourceProbe& probe) {
    return probe.format_name == "avi";
}

// MP4's sample table lists every frame with its start, and states the
// track's length as the sum of the frames' durations: a held last frame (a
// slideshow's, a screen recording's) adds seconds that no encoder keeps,
// since the result's last frame lasts one frame. The film's pictures then
// end one frame after the last one starts, which the table states as surely
// as it states its length, also for a file cut after it was written.
std::optional<double> last_frame_end(const ProbedStream& stream, const SourceProbe& probe,
                                     double start) {
    const bool every_frame_indexed = probe.format_name.starts_with("mov,") && stream.frames > 1 &&
                                     static_cast<double>(stream.index_entries) == stream.frames;
    if (!every_frame_indexed || !stream.last_index_time || *stream.last_index_time <= start) {
        return std::nullopt;
    }
    const double frame = (*stream.last_index_time - start) / (stream.frames - 1);
    return *stream.last_index_time + frame;
}

double stated_end(const ProbedStream& stream, const SourceProbe& probe) {
    const double start = stream.start_time.value_or(probe.start_time.value_or(0));
    double end = stream.duration > 0 ? start + stream.duration : 0;
    if (const std::optional<double> pictures_end = last_frame_end(stream, probe, start)) {
        end = std::min(end, *pictures_end);
    }
    // Written as the track's last timestamp; by muxers that write the
    // track's length instead, it understates, which only errs towards a pass.
    end = std::max(end, stream.duration_tag);
    if (header_counts_frames(probe) && stream.frames > 0 && stream.frame_rate > 0) {
        end = std::max(end, start + stream.frames / stream.frame_rate);
    }
    return end;
}

}  // namespace

StatedLength stated_length(const SourceProbe& probe, const std::vector<int>& converted) {
    StatedLength length;
    length.start = probe.start_time.value_or(0);
    // The video is what a person converts a film for; sound may be stated
    // wrongly (VBR MP3 in AVI), and a source's other tracks (a picture
    // subtitle, a second video) are not converted at all.
    if (probe.video) {
        length.end = stated_end(probe.streams[*probe.video], probe);
    } else {
        for (const ProbedStream& stream : probe.streams) {
            if (stream.type == "audio" &&
                (converted.empty() ||
                 std::find(converted.begin(), converted.end(), stream.index) != converted.end())) {
                length.end = std::max(length.end, stated_end(stream, probe));
            }
        }
    }
    // Matroska and MP4 state the container's duration from 0, so that a
    // file starting at 1.5 s ends at its duration; where ffprobe reckons it
    // from the start instead (MPEG-TS), its streams state their own ends.
    if (length.end == 0) {
        length.end = probe.duration;
    }
    return length;
}

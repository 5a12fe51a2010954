#include "convert/probe/stated_length.h"

#include <algorithm>

namespace {

// AVI's header counts the frames the file was written with and survives a cut
// that takes the index with it, when ffprobe's duration becomes a guess from
// what is left. Elsewhere a count is the index's own, which the stream's
// duration already states; an MP4's counts samples that an edit list leaves
// out, so it would overstate.
bool header_counts_frames(const SourceProbe& probe) {
    return probe.format_name == "avi";
}

double stated_end(const ProbedStream& stream, const SourceProbe& probe) {
    const double start = stream.start_time.value_or(probe.start_time.value_or(0));
    double end = stream.duration > 0 ? start + stream.duration : 0;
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

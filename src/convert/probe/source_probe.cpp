#include "convert/probe/source_probe.h"

#include "convert/probe/probe_json.h"
#include "convert/process/process_output.h"

namespace {

// The side data of the stream and of its first frame is where HDR metadata
// may be.
constexpr const char* entries =
    "stream=index,codec_type,codec_name,width,height,pix_fmt,field_order,"
    "color_range,color_space,color_transfer,color_primaries,channels,channel_layout:"
    "stream_disposition=attached_pic,default:stream_tags=language:stream_side_data_list:"
    "frame=stream_index,interlaced_frame,top_field_first:frame_side_data_list:"
    "format=duration,start_time,format_name:"
    // What each stream states of its start and length.
    "stream=start_time,duration,nb_frames,avg_frame_rate:stream_tags=DURATION,DURATION-eng:"
    // Tracks that are listed but hold nothing usable, and the programmes of
    // a recording, with their streams.
    "stream=codec_tag_string,sample_rate:"
    "program_tags=service_name:program_stream=index:"
    // Captions carried inside the pictures (EIA-608/CEA-708 in H.264 or
    // MPEG-2 user data), which ffmpeg finds while it reads the first frames.
    "stream=closed_captions:"
    // An encrypted (DRM) track's packets carry the keys' marks from the
    // container's own boxes (an MP4's senc and tenc).
    "packet=stream_index:packet_side_data_list";

}  // namespace

std::vector<std::string> probe_command(const std::string& input_path) {
    return {
        // clang-format off
        "ffprobe",
        // Its log shares the pipe with the JSON, so it must stay silent.
        "-v", "quiet",
        "-of", "json",
        // A packet or so is enough for the first frame's side data and flags.
        "-read_intervals", "%+#1",
        "-show_entries", entries,
        // After -i, a path that starts with "-" is still a path.
        "-i", input_path,
        // clang-format on
    };
}

std::optional<SourceProbe> probe_source(const std::string& input_path, RunningEncoders& encoders,
                                        std::chrono::milliseconds ceiling) {
    const HelperOutput output = process_output_within(probe_command(input_path), encoders, ceiling);
    switch (output.ending) {
        case HelperOutput::Ending::succeeded:
            return parse_source_probe(output.text);
        case HelperOutput::Ending::unanswered: {
            SourceProbe unanswered;
            unanswered.unanswered_after = std::chrono::duration<double>(ceiling).count();
            return unanswered;
        }
        case HelperOutput::Ending::failed:
            break;
    }
    return std::nullopt;
}

#include "convert/probe/source_probe.h"

#include "convert/probe/probe_json.h"
#include "convert/process/process_output.h"

namespace {

// The side data of the stream and of its first frame is where HDR metadata
// may be.
constexpr const char* entries =
    "stream=index,codec_type,codec_name,width,height,pix_fmt,field_order,"
    "color_range,color_space,color_transfer,color_primaries,channels,channel_layout:"
    "stream_disposition=attached_pic:stream_tags=language:stream_side_data_list:"
    "frame=stream_index,interlaced_frame,top_field_first:frame_side_data_list:"
    "stream=start_time,duration,nb_frames,avg_frame_rate:stream_tags=DURATION,DURATION-eng:"
    "format=start_time,format_name:"
    "format=duration";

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

std::optional<SourceProbe> probe_source(const std::string& input_path, RunningEncoders& encoders) {
    const std::optional<std::string> json = process_output(probe_command(input_path), encoders);
    if (!json) {
        return std::nullopt;
    }
    return parse_source_probe(*json);
}

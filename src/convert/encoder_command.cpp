/*
 * Builds one fixed ffmpeg command for a VP9 and Opus encode, in which the two paths are the only
 * parts that vary.
 */
#include "convert/encoder_command.h"

std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path) {
    // ffmpeg applies options to the next file named, so the encoding options must stay between the
    // input and the output path.
    return {
        // clang-format off
        "ffmpeg", "-y",
        "-i", input_path,
        "-c:v", "libvpx-vp9",
        "-crf", "15",
        "-b:v", "0",
        "-row-mt", "1",
        "-cpu-used", "2",
        "-threads", "8",
        "-slices", "8",
        "-tile-columns", "4",
        "-frame-parallel", "1",
        "-c:a", "libopus",
        "-b:a", "192k",
        "-vbr", "on",
        "-vf", "scale=iw:ih:flags=lanczos",
        "-progress", "-",
        "-color_primaries", "bt709",
        "-colorspace", "bt709",
        "-color_trc", "bt709",
        "-auto-alt-ref", "0",
        output_path,
        // clang-format on
    };
}

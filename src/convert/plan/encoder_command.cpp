#include "convert/plan/encoder_command.h"

std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path,
                                         const ColourChoice& colour) {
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
        "-vf", colour.filter,
        "-progress", "-",
        "-color_primaries", colour.primaries,
        "-colorspace", colour.matrix,
        "-color_trc", colour.transfer,
        "-auto-alt-ref", "0",
        // The staged file's name has no extension to tell ffmpeg the format.
        "-f", "webm",
        output_path,
        // clang-format on
    };
}

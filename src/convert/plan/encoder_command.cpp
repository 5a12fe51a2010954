#include "convert/plan/encoder_command.h"

std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path, const EncoderPlan& plan) {
    std::vector<std::string> command{"ffmpeg", "-y"};
    // A decoder option, so before the input; the stream specifier keeps it to
    // its own track, as each track may be in an encoding of its own.
    for (const auto& [stream, encoding] : plan.subtitle_encodings) {
        command.insert(command.end(), {"-sub_charenc:" + std::to_string(stream), encoding});
    }
    command.insert(command.end(), {"-i", input_path});
    const bool captions = plan.captions_stream && !plan.captions_path.empty();
    if (captions) {
        command.insert(command.end(), {"-f", "lavfi", "-i",
                                       "movie=" + plan.captions_path + ":si=" +
                                           std::to_string(*plan.captions_stream) + "[out0+subcc]"});
    }
    for (const std::string& map : plan.maps) {
        command.insert(command.end(), {"-map", map});
    }
    if (captions) {
        // The movie source's second output: the captions, as text.
        command.insert(command.end(), {"-map", "1:1"});
    }
    command.insert(command.end(), {
                                      // clang-format off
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
                                      // clang-format on
                                  });
    for (std::size_t track = 0; track < plan.audio_filters.size(); ++track) {
        if (!plan.audio_filters[track].empty()) {
            command.insert(command.end(),
                           {"-filter:a:" + std::to_string(track), plan.audio_filters[track]});
        }
    }
    if (plan.text_subtitles || captions) {
        command.insert(command.end(), {"-c:s", "webvtt"});
    }
    command.insert(command.end(), {"-vf", video_filter(plan)});
    if (!plan.pixel_format.empty()) {
        command.insert(command.end(), {"-pix_fmt", plan.pixel_format});
    }
    // The verdict reads ffmpeg's errors alone, each marked with its level: at
    // this level ffmpeg prints no name, title, comment or tag of a sound run.
    command.insert(command.end(),
                   {
                       // clang-format off
        "-progress", "-",
        "-loglevel", "level+error",
        "-color_primaries", plan.colour.primaries,
        "-colorspace", plan.colour.matrix,
        "-color_trc", plan.colour.transfer,
        "-auto-alt-ref", "0",
        // ffmpeg's own copy of the file's tags leaves out the date it was
        // shot, which photo and video libraries sort and group by.
        "-map_metadata", "0",
        // The staged file's name has no extension to tell ffmpeg the format.
        "-f", "webm",
        output_path,
                       // clang-format on
                   });
    return command;
}

std::vector<std::string> encoder_command(const std::string& input_path,
                                         const std::string& output_path,
                                         const ColourChoice& colour) {
    EncoderPlan plan;
    plan.colour = colour;
    return encoder_command(input_path, output_path, plan);
}

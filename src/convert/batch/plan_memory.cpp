#include "convert/batch/plan_memory.h"

#include <string>

#include "convert/batch/encoder_memory.h"

namespace {

// The costliest stage of the chain decides: tone-mapping holds float RGB
// frames, zscale 16-bit ones, bwdif a few frames of the source's own.
FilterPath path_of(const EncoderPlan& plan) {
    const std::string filter = video_filter(plan);
    if (filter.find("tonemap") != std::string::npos) {
        return FilterPath::hdr_tonemap;
    }
    if (filter.find("zscale") != std::string::npos) {
        return FilterPath::zscale;
    }
    return plan.deinterlace.empty() ? FilterPath::plain : FilterPath::deinterlace;
}

// ffmpeg's names carry the depth: "yuv422p10le", "p010le", "gbrp12le".
int bit_depth_of(const std::string& pixel_format) {
    for (const char* depth : {"16", "14", "12", "10", "9"}) {
        if (pixel_format.find(depth) != std::string::npos) {
            return std::stoi(depth);
        }
    }
    return 8;
}

}  // namespace

std::uint64_t plan_peak_memory(const std::optional<SourceProbe>& probe, const EncoderPlan& plan,
                               unsigned processors) {
    int width = 1920;
    int height = 1080;
    int bit_depth = 8;
    if (probe && probe->video && probe->video_fields.width > 0 && probe->video_fields.height > 0) {
        width = probe->video_fields.width;
        height = probe->video_fields.height;
        bit_depth = bit_depth_of(probe->video_fields.pixel_format);
    }
    return encoder_peak_memory(width, height, bit_depth, path_of(plan), processors);
}

#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "convert/plan/colour_choice.h"

// Tells the user, once per batch, that this ffmpeg's colour conversions are
// second best for want of zscale. One per batch, shared by its jobs.
class ColourFallbackNotice {
public:
    using Write = std::function<void(std::string_view line)>;

    // By default the line goes to standard error, apart from the jobs' lines.
    ColourFallbackNotice();
    explicit ColourFallbackNotice(Write write) : write_(std::move(write)) {}

    // Says it on the first choice made without zscale; never throws.
    void note(const ColourChoice& choice) noexcept;

    static constexpr std::string_view line =
        "ffmpeg has no zscale filter: SDR sources that are not BT.709 are converted by the "
        "colorspace filter instead, and HDR sources are not tone-mapped but keep their own "
        "colour tags\n";

private:
    Write write_;
    std::atomic<bool> said_{false};
};

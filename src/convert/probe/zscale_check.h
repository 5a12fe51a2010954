#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "convert/process/running_encoders.h"

// Whether the ffmpeg on PATH has the zscale filter (Homebrew's plain build may
// not). One per batch: ffmpeg is asked the first time a source needs to know,
// and never again for that batch once it has answered, however many jobs ask
// at once.
class ZscaleCheck {
public:
    // False too when ffmpeg cannot be asked; a job that needs ffmpeg then fails
    // on its own account. None when a stop refused or ended the question:
    // that says nothing of ffmpeg, and the next to ask asks again.
    std::optional<bool> available(RunningEncoders& encoders);

private:
    std::mutex mutex_;
    std::optional<bool> available_;
};

// Whether `ffmpeg -filters` output lists zscale.
bool filter_list_has_zscale(std::string_view filters);

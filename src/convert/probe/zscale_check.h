#pragma once

#include <mutex>
#include <string_view>

#include "convert/process/running_encoders.h"

// Whether the ffmpeg on PATH has the zscale filter (Homebrew's plain build may
// not). One per batch: ffmpeg is asked the first time a source needs to know,
// and never again for that batch, however many jobs ask at once.
class ZscaleCheck {
public:
    // False too when ffmpeg cannot be asked; a job that needs ffmpeg then fails
    // on its own account.
    bool available(RunningEncoders& encoders);

private:
    std::once_flag once_;
    bool available_ = false;
};

// Whether `ffmpeg -filters` output lists zscale.
bool filter_list_has_zscale(std::string_view filters);

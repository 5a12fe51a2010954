#pragma once

#include <cstdint>
#include <optional>

#include "convert/plan/encoder_plan.h"
#include "convert/probe/source_probe_result.h"

// The estimated peak memory of the encoder that runs `plan` on the probed
// source (see encoder_peak_memory). A source that could not be probed counts
// as 1080p 8-bit video on the plain path, the commonest kind.
std::uint64_t plan_peak_memory(const std::optional<SourceProbe>& probe, const EncoderPlan& plan,
                               unsigned processors);

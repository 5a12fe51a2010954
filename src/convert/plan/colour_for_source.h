#pragma once

#include <string>

#include "convert/plan/colour_choice.h"
#include "convert/probe/source_reader.h"
#include "convert/probe/zscale_check.h"
#include "convert/process/running_encoders.h"

// Probes the source and chooses its colour handling (see choose_colour). A
// source that cannot be probed, or has no video stream, keeps the default
// choice. `zscale` is consulted only for a source that needs a conversion.
ColourChoice colour_for_source(const std::string& input_path, SourceReader& reader,
                               ZscaleCheck& zscale, RunningEncoders& encoders);

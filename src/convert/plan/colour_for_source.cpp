/*
 * Runs the whole probe, survey and plan for the source, then keeps only the plan's colour part.
 */
#include "convert/plan/colour_for_source.h"

#include "convert/plan/plan_encoding.h"

ColourChoice colour_for_source(const std::string& input_path, SourceReader& reader,
                               ZscaleCheck& zscale, RunningEncoders& encoders) {
    return plan_for_source(input_path, reader, zscale, encoders).colour;
}

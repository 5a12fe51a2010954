#include "convert/plan/colour_for_source.h"

#include <optional>

#include "convert/plan/choose_colour.h"
#include "convert/probe/source_probe.h"

ColourChoice colour_for_source(const std::string& input_path, ZscaleCheck& zscale,
                               RunningEncoders& encoders) {
    const std::optional<ProbeFields> fields = probe_source(input_path, encoders);
    if (!fields) {
        return {};
    }
    ColourChoice choice = choose_colour(*fields, true);
    if (choice == ColourChoice{} || zscale.available(encoders)) {
        return choice;
    }
    return choose_colour(*fields, false);
}

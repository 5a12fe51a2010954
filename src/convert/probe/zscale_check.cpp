#include "convert/probe/zscale_check.h"

#include <optional>
#include <sstream>
#include <string>

#include "convert/process/process_output.h"

std::optional<bool> ZscaleCheck::available(RunningEncoders& encoders) {
    // Held while ffmpeg is asked, so that the jobs that need to know wait
    // for one answer rather than each asking.
    std::lock_guard lock(mutex_);
    if (!available_) {
        const std::optional<std::string> filters =
            process_output({"ffmpeg", "-hide_banner", "-filters"}, encoders);
        if (!filters && encoders.stopped()) {
            return std::nullopt;
        }
        available_ = filters && filter_list_has_zscale(*filters);
    }
    return available_;
}

bool filter_list_has_zscale(std::string_view filters) {
    // Lines read " .SC zscale            V->V       Apply resizing, ...":
    // the filter's name is the second word.
    std::istringstream lines{std::string(filters)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string flags;
        std::string name;
        if (words >> flags >> name && name == "zscale") {
            return true;
        }
    }
    return false;
}

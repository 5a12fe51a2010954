#include "convert/job/colour_fallback_notice.h"

#include <exception>

#include "convert/io/console.h"

ColourFallbackNotice::ColourFallbackNotice()
    : write_([](std::string_view text) { Console::standard_error().write_line(text); }) {}

void ColourFallbackNotice::note(const ColourChoice& choice) noexcept {
    if (!choice.without_zscale || said_.exchange(true)) {
        return;
    }
    try {
        write_(line);
    } catch (const std::exception&) {
        // A notice that cannot be written must not cost a conversion.
    }
}

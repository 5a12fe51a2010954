/*
 * Judges ffmpeg pixel formats by the prefix and trailing digits of their names alone. The choice
 * for VP9 settles alpha first, then lets 4:2:0 of up to 10 bits through, and sends the other
 * listed families to 4:2:0 at 8 or 10 bits. An empty answer means that no format is forced.
 */
#include "convert/plan/pixel_format.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace {

bool starts_with_any(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The bits per component: the number that ends a planar name ("yuv422p10le":
// 10), ffmpeg's few packed deep formats, 8 otherwise.
int bit_depth(std::string_view name) {
    // The byte order suffix would hide the digits, which are read from the end.
    if (name.ends_with("le") || name.ends_with("be")) {
        name.remove_suffix(2);
    }
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) {
        --digits;
    }
    const std::string_view number = name.substr(digits);
    // Tested before the planar rule below, which would read "p216" as 216 bits.
    if (starts_with_any(name, {"rgb48", "bgr48", "rgba64", "bgra64", "p016", "p216", "p416"})) {
        return 16;
    }
    if (starts_with_any(name, {"p010", "p210", "p410", "y210", "xv30", "x2rgb10", "x2bgr10"})) {
        return 10;
    }
    // Digits count as a depth here only after a 'p': "nv12" and "rgb24" end in other numbers and
    // give 8.
    if (number.empty() || digits == 0 || name[digits - 1] != 'p') {
        // "gray10", "ya16": the number follows the family name directly.
        if (!number.empty() && starts_with_any(name, {"gray", "ya"})) {
            return std::stoi(std::string(number));
        }
        return 8;
    }
    return std::stoi(std::string(number));
}

bool is_420(std::string_view name) {
    return starts_with_any(name,
                           {"yuv420p", "yuva420p", "yuvj420p", "nv12", "nv21", "p010", "p016"});
}

}  // namespace

bool has_alpha(std::string_view name) {
    return starts_with_any(name, {"yuva", "gbrap", "ya8", "ya16", "rgba", "bgra", "argb", "abgr"});
}

bool is_rgb(std::string_view name) {
    return starts_with_any(
        name, {"rgb", "bgr", "gbr", "argb", "abgr", "0rgb", "0bgr", "x2rgb", "x2bgr", "pal8"});
}

std::string vp9_pixel_format(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    // Comes before the 4:2:0 test, which "yuva420p" also passes and which would leave the alpha
    // format unnamed.
    if (has_alpha(name)) {
        return "yuva420p";
    }
    const int depth = bit_depth(name);
    // The prefixes match deeper formats too: "yuv420p12le" has depth 12, so it goes on and becomes
    // yuv420p10le.
    if (is_420(name) && depth <= 10) {
        return {};
    }
    const bool known = starts_with_any(
        name, {"yuv",     "gbr",  "gray", "rgb",  "bgr",    "0rgb", "rgb0", "0bgr",
               "bgr0",    "nv",   "p0",   "p2",   "p4",     "y210", "xv30", "x2rgb10",
               "x2bgr10", "uyvy", "yuyv", "yvyu", "uyyvyy", "pal8"});
    if (!known) {
        return {};
    }
    return depth > 8 ? "yuv420p10le" : "yuv420p";
}

#include "convert/text/readable_path.h"

#include <cstddef>
#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character that starts `text`, or 0 where
// none does (a stray continuation byte, an overlong form, a surrogate, a cut
// sequence), after the table of well-formed byte sequences in Unicode's
// chapter 3.
std::size_t character_length(std::string_view text, char32_t& code) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t at = 1; at < length; ++at) {
        const std::uint8_t next = byte(at);
        if (next < (at == 1 ? low : 0x80) || next > (at == 1 ? high : 0xBF)) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return length;
}

// C0 and C1 controls and DEL: a terminal may act on any of them.
bool is_control(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string readable_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string readable;
    readable.reserve(path.size());
    while (!path.empty()) {
        char32_t code = 0;
        std::size_t length = character_length(path, code);
        if (length > 0 && !is_control(code)) {
            readable.append(path.substr(0, length));
        } else {
            length = length > 0 ? length : 1;
            for (std::size_t at = 0; at < length; ++at) {
                const auto byte = static_cast<std::uint8_t>(path[at]);
                readable += "\\x";
                readable += kHex[byte >> 4];
                readable += kHex[byte & 0x0F];
            }
        }
        path.remove_prefix(length);
    }
    return readable;
}

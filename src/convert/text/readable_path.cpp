#include "convert/text/readable_path.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

namespace {

// The length of the printable UTF-8 character that starts `text`, or 0 where
// none does: a stray continuation byte, an overlong form, a surrogate, a cut
// sequence (Qt's validator judges those), or a control. The lead byte tells
// the length; C0 controls and DEL are single bytes, C1 controls C2 80 to C2 9F.
std::size_t printable_length(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return lead < 0x20 || lead == 0x7F ? 0 : 1;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length ||
        !QByteArrayView(text.data(), static_cast<qsizetype>(length)).isValidUtf8()) {
        return 0;
    }
    return lead == 0xC2 && byte(1) < 0xA0 ? 0 : length;
}

}  // namespace

std::string readable_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string readable;
    readable.reserve(path.size());
    while (!path.empty()) {
        std::size_t length = printable_length(path);
        if (length > 0) {
            readable.append(path.substr(0, length));
        } else {
            // A byte at a time: what follows a bad byte may still read.
            const auto byte = static_cast<std::uint8_t>(path.front());
            readable += "\\x";
            readable += kHex[byte >> 4];
            readable += kHex[byte & 0x0F];
            length = 1;
        }
        path.remove_prefix(length);
    }
    return readable;
}

/*
 * Appends JSON straight to one string in the order of the calls, with no tree in between. Values
 * and opening brackets go through key(), which writes the comma and the name, and strings through
 * quoted(), which escapes and repairs them. One first_ flag serves all nesting depths, and the
 * caller has to pair each begin with its end, as nothing here checks it.
 */
#include "json_writer.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts `text`, or 0 where it is not
// one (an overlong form, a surrogate, a cut sequence).
std::size_t utf8_sequence(std::string_view text) {
    // `text` must not be empty, as its first byte is read unchecked.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, which is why the overlong test below needs no
    // case for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07U;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xC0U) != 0x80U) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = code << 6U | (byte(at) & 0x3FU);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace

// An empty name writes the comma alone, as array elements and the outermost object need.
void JsonWriter::key(std::string_view name) {
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
    if (!name.empty()) {
        quoted(name);
        out_ += ':';
    }
}

void JsonWriter::quoted(std::string_view value) {
    out_ += '"';
    while (!value.empty()) {
        const auto c = static_cast<unsigned char>(value.front());
        const std::size_t length = utf8_sequence(value);
        if (length == 0) {
            out_ += "\xEF\xBF\xBD";
            // Only one byte is skipped, so that valid text right after a cut sequence survives: E2
            // 82 before a quote becomes two U+FFFD and an escaped quote.
            value.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out_ += escaped;
        } else {
            out_.append(value.substr(0, length));
        }
        value.remove_prefix(length);
    }
    out_ += '"';
}

void JsonWriter::begin_object(std::string_view name) {
    key(name);
    out_ += '{';
    first_ = true;
}

void JsonWriter::end_object() {
    out_ += '}';
    // The closed object is itself an entry of whatever surrounds it, so the next one there needs a
    // comma.
    first_ = false;
}

void JsonWriter::begin_array(std::string_view name) {
    key(name);
    out_ += '[';
    first_ = true;
}

void JsonWriter::end_array() {
    out_ += ']';
    first_ = false;
}

void JsonWriter::text(std::string_view name, std::string_view value) {
    key(name);
    quoted(value);
}

void JsonWriter::number(std::string_view name, std::int64_t value) {
    key(name);
    out_ += std::to_string(value);
}

void JsonWriter::seconds(std::string_view name, double value) {
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%f", value);
    text(name, formatted);
}

void JsonWriter::rational(std::string_view name, int numerator, int denominator) {
    text(name, std::to_string(numerator) + "/" + std::to_string(denominator));
}

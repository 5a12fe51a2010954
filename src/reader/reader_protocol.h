#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the program and its reader say to each other over a pair of pipes,
// one request and one answer at a time.
//
// A request is a 4-byte little-endian length and that many bytes: fields
// each ended by a NUL, the verb first and the path second, then the verb's
// arguments. A path may hold any byte but NUL, line breaks included.
//
// An answer is one or more frames: a kind byte, a 4-byte little-endian
// length, and that many bytes. Any number of `still_reading` frames (empty)
// come first while the reader makes headway through a long read, then one
// `answer` (JSON, shaped as ffprobe prints the same facts) or `unreadable`
// (FFmpeg could not open or read the file; the text is its error).
namespace reader_protocol {

// What a source holds: streams, programmes, stated lengths, the first
// frame's flags where the stream leaves them open.
inline constexpr std::string_view kProbe = "probe";
// Reads packets until every stream named "packet:N" has shown one and every
// text stream named "cues:N" has shown enough of its cues to tell their
// encoding, or the file ends. Answers the packets seen of each named stream
// and those cues.
inline constexpr std::string_view kSurvey = "survey";
// Every cue of the text streams named "cues:N": a whole read.
inline constexpr std::string_view kCues = "cues";
// A finished result: whether it reads as WebM, and its stated length.
inline constexpr std::string_view kLength = "length";

enum class Frame : char { still_reading = 'R', answer = 'A', unreadable = 'U' };

// Anything longer is no request or answer of ours: the other end is broken.
inline constexpr std::uint32_t kLongest = 256U * 1024U * 1024U;

inline std::string encode_length(std::size_t length) {
    std::string bytes(4, '\0');
    for (std::size_t at = 0; at < 4; ++at) {
        bytes[at] = static_cast<char>((length >> (8 * at)) & 0xFFU);
    }
    return bytes;
}

inline std::uint32_t decode_length(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8U |
           static_cast<std::uint32_t>(bytes[2]) << 16U |
           static_cast<std::uint32_t>(bytes[3]) << 24U;
}

}  // namespace reader_protocol

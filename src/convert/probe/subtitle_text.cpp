/*
 * Works out how a text subtitle track will fare in ffmpeg by trying its cues beforehand. Packets
 * first become cues, with mov_text's framing and empty packets removed, and each cue is then
 * tested either as UTF-8 or by a trial iconv conversion. One entry point also guesses the
 * encoding, from all cues joined together; the other takes the encoding it is handed. Nothing is
 * kept between calls, and a failure to detect or open an encoding falls back to the plain UTF-8
 * count.
 */
#include "convert/probe/subtitle_text.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace {

// Codecs whose decoders take the packet as the cue's text (ffmpeg's
// text-based subtitle decoders, but for eia_608, whose packets are caption
// bytes).
constexpr std::array text_packets{
    std::string_view{"subrip"},   std::string_view{"srt"},        std::string_view{"ass"},
    std::string_view{"ssa"},      std::string_view{"mov_text"},   std::string_view{"webvtt"},
    std::string_view{"text"},     std::string_view{"microdvd"},   std::string_view{"subviewer"},
    std::string_view{"realtext"}, std::string_view{"subviewer1"}, std::string_view{"sami"},
    std::string_view{"stl"},      std::string_view{"pjs"},        std::string_view{"jacosub"},
    std::string_view{"mpl2"},     std::string_view{"vplayer"},
};

struct Superset {
    std::string_view name;
    std::string_view superset;
};

// The WHATWG Encoding Standard's reading of these labels, which is also what
// the programs that wrote such subtitle files (Windows' code pages) meant.
constexpr std::array supersets{
    Superset{"ISO-8859-1", "WINDOWS-1252"},
    Superset{"ISO-8859-9", "WINDOWS-1254"},
    Superset{"GB2312", "GB18030"},
    Superset{"GBK", "GB18030"},
    Superset{"EUC-CN", "GB18030"},
    Superset{"BIG5", "CP950"},
    Superset{"SHIFT_JIS", "CP932"},
    Superset{"EUC-KR", "CP949"},
    Superset{"UHC", "CP949"},
};

bool valid_utf8(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
}

// As ffmpeg converts a cue: the whole packet in one call, every byte used.
bool converts(iconv_t converter, const std::string& cue) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // The call above returns the converter to its initial shift state, so that a cue refused
    // halfway cannot spoil the next one tried with the same converter.
    std::string input = cue;
    // Ample room, so that a full buffer is not mistaken for text that iconv refuses: a cue of 10
    // bytes gets 56.
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    const auto failed = static_cast<std::size_t>(-1);
    // The second call, without input, writes out whatever a stateful encoding still holds back. An
    // incomplete character at the end of the cue makes the first call fail, so it counts as
    // refused.
    return ::iconv(converter, &in, &in_left, &out, &out_left) != failed &&
           ::iconv(converter, nullptr, nullptr, &out, &out_left) != failed && in_left == 0;
}

}  // namespace

bool subtitle_packets_are_text(std::string_view codec) {
    return std::find(text_packets.begin(), text_packets.end(), codec) != text_packets.end();
}

std::string detect_encoding(std::string_view text) {
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    // Data goes in with one call; only uchardet_data_end() below settles the guess, so the name
    // must not be asked for earlier.
    if (!detector || uchardet_handle_data(detector.get(), text.data(), text.size()) != 0) {
        return {};
    }
    uchardet_data_end(detector.get());
    // An empty name, uchardet's way of saying it recognised nothing, matches no entry below and is
    // returned as it is.
    std::string name = uchardet_get_charset(detector.get());
    // The comparisons below are exact and in capitals, so the name is brought to capitals first.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "ASCII" || name == "UTF-8") {
        return {};
    }
    const auto* superset = std::find_if(supersets.begin(), supersets.end(),
                                        [&](const Superset& entry) { return entry.name == name; });
    return superset == supersets.end() ? name : std::string(superset->superset);
}

namespace {

// Empty cues are left out, so the result may be shorter than `packets` and its positions do not
// match theirs.
std::vector<std::string> cues_of(const std::vector<std::string>& packets, bool mov_text) {
    std::vector<std::string> cues;
    for (const std::string& packet : packets) {
        std::string cue = packet;
        if (mov_text) {
            // A big-endian length, then the text, then any style boxes.
            const std::size_t length =
                packet.size() < 2
                    ? 0
                    : static_cast<std::size_t>(static_cast<unsigned char>(packet[0])) << 8 |
                          static_cast<unsigned char>(packet[1]);
            // Bytes 00 05 give length 5, so "Hello" is kept and the style boxes after it are
            // dropped. The start is capped at the packet's size because substr throws beyond it; a
            // length larger than what is left just takes the rest.
            cue = packet.substr(std::min<std::size_t>(2, packet.size()), length);
        }
        // MP4 fills the gaps between cues with empty ones.
        if (!cue.empty()) {
            cues.push_back(std::move(cue));
        }
    }
    return cues;
}

// Counts the cues that iconv refuses, or gives -1 when iconv does not know the encoding at all,
// which callers must tell apart from 0, where every cue converts.
int unconverted(const std::vector<std::string>& cues, const std::string& encoding) {
    const iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        return -1;
    }
    const auto count = std::count_if(cues.begin(), cues.end(), [&](const std::string& cue) {
        return !converts(converter, cue);
    });
    ::iconv_close(converter);
    return static_cast<int>(count);
}

int not_utf8(const std::vector<std::string>& cues) {
    return static_cast<int>(std::count_if(cues.begin(), cues.end(),
                                          [](const std::string& cue) { return !valid_utf8(cue); }));
}

}  // namespace

SubtitleText count_unreadable_cues(const std::vector<std::string>& packets, bool mov_text,
                                   const std::string& encoding) {
    const std::vector<std::string> cues = cues_of(packets, mov_text);
    SubtitleText result;
    result.cues = static_cast<int>(cues.size());
    result.encoding = encoding;
    // -1 stands for "no conversion takes place": no encoding was given, mov_text is never
    // converted, or iconv cannot open the encoding. The count is then of cues that are not UTF-8,
    // though `encoding` is still returned as given.
    const int lost = encoding.empty() || mov_text ? -1 : unconverted(cues, encoding);
    result.unreadable = lost >= 0 ? lost : not_utf8(cues);
    return result;
}

// Starts from the count for unconverted text and replaces it only once an encoding has been found
// that iconv can open. Each earlier return therefore leaves `encoding` empty and `unreadable`
// matching it.
SubtitleText read_subtitle_text(const std::vector<std::string>& packets, bool mov_text) {
    const std::vector<std::string> cues = cues_of(packets, mov_text);
    SubtitleText result;
    result.cues = static_cast<int>(cues.size());
    const int invalid = not_utf8(cues);
    result.unreadable = invalid;
    if (invalid == 0 || mov_text) {
        return result;
    }
    std::string all;
    // A single cue is often too short to recognise an encoding by, so the detector gets them all,
    // kept apart by line breaks.
    for (const std::string& cue : cues) {
        all += cue;
        all += '\n';
    }
    const std::string encoding = detect_encoding(all);
    if (encoding.empty()) {
        return result;
    }
    const int lost = unconverted(cues, encoding);
    if (lost < 0) {
        return result;
    }
    // The new count covers every cue, also those that were valid UTF-8, since ffmpeg converts them
    // all once told an encoding. With 5 cues, 3 of them not UTF-8, and all 5 converting,
    // `unreadable` goes from 3 to 0.
    result.encoding = encoding;
    result.unreadable = lost;
    return result;
}

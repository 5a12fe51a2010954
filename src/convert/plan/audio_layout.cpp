#include "convert/plan/audio_layout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

struct Move {
    std::string_view from;
    std::string_view to;
};

// ffmpeg's own layouts that libopus refuses. The LFE has a place only in 5.1
// and up, and a layout with more channels than its target keeps them mixed in
// (swresample maps side to back and back centre to the back pair), none
// dropped.
constexpr std::array moves{
    Move{"2.1", "5.1"},
    Move{"3.0(back)", "quad"},
    Move{"4.0", "5.0"},
    Move{"quad(side)", "quad"},
    Move{"3.1", "5.1"},
    Move{"5.0(side)", "5.0"},
    Move{"4.1", "5.1"},
    Move{"5.1(side)", "5.1"},
    Move{"6.0", "6.1"},
    Move{"6.0(front)", "5.1"},
    Move{"hexagonal", "6.1"},
    Move{"6.1(back)", "6.1"},
    Move{"6.1(front)", "6.1"},
    Move{"7.0", "7.1"},
    Move{"7.0(front)", "7.1"},
    Move{"7.1(wide)", "7.1"},
    Move{"7.1(wide-side)", "7.1"},
    Move{"7.1(top)", "7.1"},
    Move{"octagonal", "7.1"},
};

constexpr std::array opus_layouts{std::string_view{"mono"}, std::string_view{"stereo"},
                                  std::string_view{"3.0"},  std::string_view{"quad"},
                                  std::string_view{"5.0"},  std::string_view{"5.1"},
                                  std::string_view{"6.1"},  std::string_view{"7.1"}};

// What ffmpeg assumes for a track whose layout has no name, by channel count.
constexpr std::array unnamed{std::string_view{"mono"}, std::string_view{"stereo"},
                             std::string_view{"2.1"},  std::string_view{"4.0"},
                             std::string_view{"5.0"},  std::string_view{"5.1"},
                             std::string_view{"6.1"},  std::string_view{"7.1"}};

}  // namespace

std::string opus_layout(std::string_view layout, int channels) {
    if (channels > 8) {
        return "7.1";
    }
    if (std::find(opus_layouts.begin(), opus_layouts.end(), layout) != opus_layouts.end()) {
        return {};
    }
    const auto* move = std::find_if(moves.begin(), moves.end(),
                                    [&](const Move& entry) { return entry.from == layout; });
    if (move != moves.end()) {
        return std::string(move->to);
    }
    // An unnamed or unknown layout, as ffmpeg will read it: mono and stereo
    // pass as they are.
    if (channels <= 2) {
        return {};
    }
    const std::string_view assumed = unnamed[static_cast<std::size_t>(channels - 1)];
    const std::string moved = opus_layout(assumed, channels);
    return moved.empty() ? std::string(assumed) : moved;
}

namespace {

// ffmpeg's names of the channels on the left and on the right of a listener.
constexpr std::array left_names{
    std::string_view{"FL"},  std::string_view{"BL"},  std::string_view{"SL"},
    std::string_view{"FLC"}, std::string_view{"TFL"}, std::string_view{"TBL"},
    std::string_view{"DL"},  std::string_view{"WL"},  std::string_view{"SDL"},
    std::string_view{"TSL"}, std::string_view{"BFL"}};
constexpr std::array right_names{
    std::string_view{"FR"},  std::string_view{"BR"},  std::string_view{"SR"},
    std::string_view{"FRC"}, std::string_view{"TFR"}, std::string_view{"TBR"},
    std::string_view{"DR"},  std::string_view{"WR"},  std::string_view{"SDR"},
    std::string_view{"TSR"}, std::string_view{"BFR"}};

template <std::size_t N>
std::optional<std::size_t> index_of(const std::vector<std::string_view>& channels,
                                    const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (std::find(names.begin(), names.end(), channels[i]) != names.end()) {
            return i;
        }
    }
    return std::nullopt;
}

// The channels of a layout as ffmpeg describes one that has no name
// ("2 channels (FR+FL)"), in the track's order; empty where it names none.
std::vector<std::string_view> channel_names(std::string_view layout) {
    if (layout == "downmix") {
        return {"DL", "DR"};
    }
    const std::size_t open = layout.find('(');
    if (open == std::string_view::npos || !layout.ends_with(')')) {
        return {};
    }
    std::string_view list = layout.substr(open + 1, layout.size() - open - 2);
    std::vector<std::string_view> names;
    while (!list.empty()) {
        const std::size_t plus = list.find('+');
        names.push_back(list.substr(0, plus));
        list = plus == std::string_view::npos ? std::string_view{} : list.substr(plus + 1);
    }
    return names;
}

// channelmap copies channels by index under a new layout. swresample, which
// aformat and pan use, refuses most one-sided or reordered pairs as input.
std::string relabelled(std::size_t first, std::size_t second, std::string_view layout) {
    return "channelmap=map=" + std::to_string(first) + "|" + std::to_string(second) +
           ":channel_layout=" + std::string(layout);
}

}  // namespace

std::string opus_audio_filter(std::string_view layout, int channels) {
    if (channels > 2) {
        const std::string moved = opus_layout(layout, channels);
        return moved.empty() ? std::string{} : "aformat=channel_layouts=" + moved;
    }
    // An unnamed layout is read by ffmpeg as mono or stereo.
    if (layout.empty() || layout == "mono" || layout == "stereo") {
        return {};
    }
    if (channels == 1) {
        return "channelmap=map=0:channel_layout=mono";
    }
    const std::vector<std::string_view> names = channel_names(layout);
    if (names.size() == 2) {
        const std::optional<std::size_t> left = index_of(names, left_names);
        const std::optional<std::size_t> right = index_of(names, right_names);
        if (left && right) {
            return relabelled(*left, *right, "stereo");
        }
        const std::array lfe{std::string_view{"LFE"}, std::string_view{"LFE2"}};
        if (const std::optional<std::size_t> at = index_of(names, lfe)) {
            return relabelled(1 - *at, *at, "FC+LFE") + ",aformat=channel_layouts=5.1";
        }
    }
    // Any other pair is kept as it comes, first channel on the left.
    return relabelled(0, 1, "stereo");
}

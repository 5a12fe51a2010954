#include "convert/plan/audio_layout.h"

#include <algorithm>
#include <array>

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
    Move{"downmix", "stereo"},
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

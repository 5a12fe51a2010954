#include "convert/plan/choose_colour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

// ffprobe's name, zscale's name, the colorspace filter's name ("" where it has
// none), and for a matrix the primaries of its family.
struct Name {
    std::string_view probe;
    std::string_view zscale;
    std::string_view colorspace;
    std::string_view primaries = {};
};

constexpr std::array matrices{
    Name{"bt709", "709", "bt709", "bt709"},
    Name{"smpte170m", "170m", "smpte170m", "smpte170m"},
    Name{"bt470bg", "470bg", "bt470bg", "bt470bg"},
    Name{"bt2020nc", "2020_ncl", "bt2020nc", "bt2020"},
    Name{"bt2020c", "2020_cl", "", "bt2020"},
    Name{"fcc", "fcc", "fcc", "bt470m"},
    Name{"ycgco", "ycgco", "ycgco", "bt709"},
    Name{"gbr", "gbr", "", "bt709"},
};

constexpr std::array primaries{
    Name{"bt709", "bt709", "bt709"},
    Name{"bt470m", "bt470m", "bt470m"},
    Name{"bt470bg", "bt470bg", "bt470bg"},
    Name{"smpte170m", "smpte170m", "smpte170m"},
    Name{"smpte240m", "smpte240m", "smpte240m"},
    Name{"film", "film", "film"},
    Name{"bt2020", "bt2020", "bt2020"},
    Name{"smpte428", "smpte428", "smpte428"},
    Name{"smpte431", "smpte431", "smpte431"},
    Name{"smpte432", "smpte432", "smpte432"},
    Name{"jedec-p22", "jedec-p22", "jedec-p22"},
    Name{"ebu3213", "ebu3213", "ebu3213"},
};

// Files tagged gamma 2.2 or 2.8 (bt470m, bt470bg) carry the ordinary camera
// curve in practice, so they are read as BT.709's; zscale has no SMPTE 240M
// curve, and BT.709's is within a rounding of it.
constexpr std::array transfers{
    Name{"bt709", "bt709", "bt709"},
    Name{"smpte170m", "smpte170m", "smpte170m"},
    Name{"bt470m", "bt709", "bt709"},
    Name{"bt470bg", "bt709", "bt709"},
    Name{"smpte240m", "bt709", "smpte240m"},
    Name{"bt2020-10", "bt2020-10", "bt2020-10"},
    Name{"bt2020-12", "bt2020-12", "bt2020-12"},
    Name{"linear", "linear", "linear"},
    Name{"iec61966-2-1", "iec61966-2-1", "iec61966-2-1"},
    Name{"iec61966-2-4", "iec61966-2-4", "iec61966-2-4"},
    Name{"smpte2084", "smpte2084", ""},
    Name{"arib-std-b67", "arib-std-b67", ""},
};

template <std::size_t N>
const Name* find(const std::array<Name, N>& table, std::string_view probe_name) {
    const auto* found = std::find_if(table.begin(), table.end(),
                                     [&](const Name& name) { return name.probe == probe_name; });
    return found == table.end() ? nullptr : found;
}

bool missing(std::string_view field) {
    return field.empty() || field == "unknown" || field == "unspecified" || field == "reserved";
}

// SDR white, in cd/m²: linear 1.0 in the chain, the point tone-mapping keeps.
constexpr double sdr_white = 203;
// The usual mastering peak, assumed when the source does not say.
constexpr double default_peak = 1000;

std::string peak_text(double nits) {
    // Below SDR white there is nothing to compress.
    const double peak = std::max(1.0, nits / sdr_white);
    std::array<char, 32> text{};
    // to_chars ignores the locale, which Qt sets from the environment.
    const auto end = std::to_chars(text.begin(), text.end(), peak, std::chars_format::fixed, 3).ptr;
    return std::string(text.begin(), end);
}

// The tags looked up in the tables; complete_tags() made sure they are there.
struct Filled {
    const Name* matrix;
    const Name* primaries;
    const Name* transfer;
    bool full_range;
};

Filled look_up(const CompleteTags& tags) {
    return {find(matrices, tags.matrix), find(primaries, tags.primaries),
            find(transfers, tags.transfer), tags.full_range};
}

std::string_view matrix_for_height(int height) {
    if (height == 576) {
        return "bt470bg";
    }
    return height < 720 ? "smpte170m" : "bt709";
}

std::string zscale_input(const Filled& in) {
    return "zscale=f=lanczos:min=" + std::string(in.matrix->zscale) +
           ":pin=" + std::string(in.primaries->zscale) +
           ":tin=" + std::string(in.transfer->zscale) +
           ":rin=" + (in.full_range ? "full" : "limited");
}

std::string tone_mapping_filter(const Filled& in, double peak_luminance) {
    // HLG's system gamma is left out (agamma=0 keeps zscale's exact curve) so
    // that SDR white lands on 203 cd/m² as it does for PQ.
    const bool hlg = in.transfer->probe == "arib-std-b67";
    return zscale_input(in) + ":npl=203" + (hlg ? ":agamma=0" : "") +
           ":t=linear:p=709,format=gbrpf32le,"
           "tonemap=mobius:param=0.8:desat=0:peak=" +
           peak_text(peak_luminance) +
           ",zscale=f=lanczos:min=gbr:pin=709:tin=linear:rin=full:m=709:p=709:t=709:r=limited,"
           "format=yuv420p";
}

std::string colorspace_filter(const Filled& in) {
    return "scale=iw:ih:flags=lanczos,colorspace=all=bt709:range=tv:format=yuv420p:ispace=" +
           std::string(in.matrix->colorspace) +
           ":iprimaries=" + std::string(in.primaries->colorspace) +
           ":itrc=" + std::string(in.transfer->colorspace) +
           ":irange=" + (in.full_range ? "pc" : "tv");
}

}  // namespace

std::optional<CompleteTags> complete_tags(const ProbeFields& source) {
    const std::string_view matrix_name =
        missing(source.matrix) ? matrix_for_height(source.height) : source.matrix;
    const Name* matrix = find(matrices, matrix_name);
    if (matrix == nullptr) {
        return std::nullopt;
    }
    const Name* primary =
        find(primaries, missing(source.primaries) ? matrix->primaries : source.primaries);
    const Name* transfer = find(transfers, missing(source.transfer) ? "bt709" : source.transfer);
    if (primary == nullptr || transfer == nullptr) {
        return std::nullopt;
    }
    CompleteTags tags;
    tags.matrix = matrix->probe;
    tags.primaries = primary->probe;
    tags.transfer = transfer->probe;
    tags.full_range = source.range == "pc";
    tags.peak_luminance = source.max_content_light > 0         ? source.max_content_light
                          : source.mastering_max_luminance > 0 ? source.mastering_max_luminance
                                                               : default_peak;
    return tags;
}

ColourChoice colour_filter_chain(const CompleteTags& tags, const ChainLimits& limits) {
    const Filled in = look_up(tags);
    const bool hdr = in.transfer->colorspace.empty();

    if (!hdr) {
        // The BT.709 curve under any of its names.
        const bool bt709_curve = in.transfer->zscale == "bt709" ||
                                 in.transfer->zscale == "smpte170m" ||
                                 in.transfer->zscale.starts_with("bt2020-");
        if (in.matrix->probe == "bt709" && in.primaries->probe == "bt709" && bt709_curve) {
            return {};
        }
        if (limits.zscale_available) {
            return {zscale_input(in) + ":m=709:p=709:t=709:r=limited,format=yuv420p"};
        }
        ColourChoice fallback;
        fallback.without_zscale = true;
        if (!in.matrix->colorspace.empty()) {
            fallback.filter = colorspace_filter(in);
        }
        return fallback;
    }

    if (limits.zscale_available) {
        return {tone_mapping_filter(in, tags.peak_luminance)};
    }
    // Nothing here can tone-map: at least a player that can show HDR is told
    // what the pixels are.
    ColourChoice labelled;
    labelled.primaries = in.primaries->probe;
    labelled.matrix = in.matrix->probe;
    labelled.transfer = in.transfer->probe;
    labelled.without_zscale = true;
    return labelled;
}

ColourChoice choose_colour(const ProbeFields& source, bool zscale_available) {
    const std::optional<CompleteTags> tags = complete_tags(source);
    if (!tags) {
        return {};
    }
    ChainLimits limits;
    limits.zscale_available = zscale_available;
    limits.width = source.width;
    limits.height = source.height;
    limits.pixel_format = source.pixel_format;
    return colour_filter_chain(*tags, limits);
}

#include "convert/plan/choose_colour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "convert/plan/pixel_format.h"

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
    // This ffmpeg's zscale spells the SMPTE 240M matrix with an extra 0.
    Name{"smpte240m", "smpte2400m", "smpte240m", "smpte240m"},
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

// HDR and BT.2020 video is encoded with BT.2020's non-constant-luminance
// matrix; otherwise HD by its size (a scope film at 720p is 1280x536), SD by
// its line count.
std::string_view matrix_for_untagged(const ProbeFields& source) {
    if (source.primaries == "bt2020" || source.transfer == "smpte2084" ||
        source.transfer == "arib-std-b67") {
        return "bt2020nc";
    }
    if (source.width >= 1280 || source.height > 576) {
        return "bt709";
    }
    return source.height == 576 ? "bt470bg" : "smpte170m";
}

// zimg and the colorspace filter refuse a 4:2:0 picture of odd width or
// height; swscale does not. Such a picture is converted in 4:4:4 and only the
// final scale makes the 4:2:0, so that its size is kept.
struct Shape {
    bool odd = false;
    bool alpha = false;
    bool rgb = false;
    int width = 0;
    int height = 0;
};

Shape shape_of(const ChainLimits& limits) {
    return {limits.width % 2 != 0 || limits.height % 2 != 0, has_alpha(limits.pixel_format),
            is_rgb(limits.pixel_format), limits.width, limits.height};
}

std::string_view full_chroma(const Shape& shape) {
    return shape.alpha ? "yuva444p16le" : "yuv444p16le";
}

std::string_view range_name(const Filled& in) {
    return in.full_range ? "full" : "limited";
}

// The source in planar RGB, which any size fits and which swscale reads by
// its values alone: paletted formats would otherwise reach swscale's
// BT.601-only palette path.
std::string_view planar_rgb(const Shape& shape) {
    return shape.alpha ? "gbrap16le" : "gbrp16le";
}

// What comes before the first zscale. An odd RGB picture is made planar; an
// odd YUV or grey one is made 4:4:4 in its own range, so that the one range
// conversion is zscale's (swscale would otherwise squeeze full range into
// limited before zscale does it again).
std::string zscale_lead(const Filled& in, const Shape& shape) {
    if (!shape.odd) {
        return {};
    }
    if (shape.rgb) {
        return "format=" + std::string(planar_rgb(shape)) + ",";
    }
    return "scale=iw:ih:flags=lanczos:in_range=" + std::string(range_name(in)) +
           ":out_range=" + std::string(range_name(in)) +
           ",format=" + std::string(full_chroma(shape)) + ",";
}

// What follows the last zscale: the result's 4:2:0, with alpha where the
// source has it.
std::string zscale_tail(const Shape& shape) {
    std::string result = shape.alpha ? "format=yuva420p" : "format=yuv420p";
    if (!shape.odd) {
        return result;
    }
    return "format=" + std::string(full_chroma(shape)) + ",scale=iw:ih:flags=lanczos," + result;
}

// zscale keeps zimg's approximate transfer curves here. zimg picks them by
// processor (tables on SSE2 and AVX2, polynomials with AVX-512), so a colour
// beyond BT.709's gamut may come out a level apart on two machines; the exact
// curves would make every machine agree, at about 70 ms more CPU a 1080p
// frame (five times the filter's own), for a difference no eye sees.
std::string zscale_input(const Filled& in) {
    return "zscale=f=lanczos:min=" + std::string(in.matrix->zscale) +
           ":pin=" + std::string(in.primaries->zscale) +
           ":tin=" + std::string(in.transfer->zscale) + ":rin=" + std::string(range_name(in));
}

std::string tone_mapping_filter(const Filled& in, double peak_luminance, const Shape& shape) {
    // HLG's system gamma is left out (agamma=0 keeps zscale's exact curve) so
    // that SDR white lands on 203 cd/m² as it does for PQ.
    const bool hlg = in.transfer->probe == "arib-std-b67";
    return zscale_lead(in, shape) + zscale_input(in) + ":npl=203" + (hlg ? ":agamma=0" : "") +
           ":t=linear:p=709,format=" + (shape.alpha ? "gbrapf32le" : "gbrpf32le") +
           ",tonemap=mobius:param=0.8:desat=0:peak=" + peak_text(peak_luminance) +
           ",zscale=f=lanczos:min=gbr:pin=709:tin=linear:rin=full:m=709:p=709:t=709:r=limited," +
           zscale_tail(shape);
}

// The colorspace filter takes YUV only, has no alpha, and refuses odd sizes
// even in 4:4:4: an odd picture gets one pixel of padding, cut off again after
// the filter. `lead` is the scale that feeds it, which must not change the
// range the filter is told.
std::string colorspace_filter(const Filled& in, const Shape& shape, const std::string& lead) {
    const std::string input = ":ispace=" + std::string(in.matrix->colorspace) +
                              ":iprimaries=" + std::string(in.primaries->colorspace) +
                              ":itrc=" + std::string(in.transfer->colorspace) +
                              ":irange=" + (in.full_range ? "pc" : "tv");
    if (!shape.odd) {
        return lead + ",colorspace=all=bt709:range=tv:format=yuv420p" + input;
    }
    const std::string width = std::to_string(shape.width);
    const std::string height = std::to_string(shape.height);
    return lead + ",format=yuv444p,pad=" + std::to_string((shape.width + 1) / 2 * 2) + ":" +
           std::to_string((shape.height + 1) / 2 * 2) +
           ",colorspace=all=bt709:range=tv:format=yuv444p" + input + ",crop=" + width + ":" +
           height + ":0:0,scale=iw:ih:flags=lanczos,format=yuv420p";
}

// Without zscale. YUV and grey go through the colorspace filter, fed in their
// own range. RGB is made BT.709 YUV by swscale, whose matrix is exact; only
// other primaries or another curve then need the colorspace filter, and
// lose the alpha it cannot carry.
ColourChoice colorspace_fallback(const Filled& in, const Shape& shape, bool bt709_curve) {
    ColourChoice fallback;
    if (!shape.rgb) {
        fallback.without_zscale = true;
        if (!in.matrix->colorspace.empty()) {
            fallback.filter = colorspace_filter(
                in, shape,
                "scale=iw:ih:flags=lanczos:in_range=" + std::string(range_name(in)) +
                    ":out_range=" + std::string(range_name(in)));
        }
        return fallback;
    }
    const std::string to_bt709 = "format=" + std::string(planar_rgb(shape)) +
                                 ",scale=iw:ih:flags=lanczos:out_color_matrix=bt709:"
                                 "out_range=limited";
    if (in.primaries->probe == "bt709" && bt709_curve) {
        fallback.filter = to_bt709 + (shape.alpha ? ",format=yuva420p" : ",format=yuv420p");
        return fallback;
    }
    fallback.without_zscale = true;
    Filled yuv = in;
    yuv.matrix = &matrices.front();
    yuv.full_range = false;
    fallback.filter = colorspace_filter(yuv, shape, to_bt709);
    return fallback;
}

}  // namespace

std::optional<CompleteTags> complete_tags(const ProbeFields& source) {
    // RGB material (screen recordings, PNG and QuickTime Animation exports) is
    // sRGB, BT.709's primaries, at any size; its values are full range by
    // definition.
    const bool rgb = is_rgb(source.pixel_format);
    const std::string_view matrix_name = rgb                      ? "gbr"
                                         : missing(source.matrix) ? matrix_for_untagged(source)
                                                                  : source.matrix;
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
    tags.full_range = rgb || source.range == "pc";
    tags.peak_luminance = source.max_content_light > 0         ? source.max_content_light
                          : source.mastering_max_luminance > 0 ? source.mastering_max_luminance
                                                               : default_peak;
    return tags;
}

ColourChoice colour_filter_chain(const CompleteTags& tags, const ChainLimits& limits) {
    const Filled in = look_up(tags);
    const Shape shape = shape_of(limits);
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
            return {zscale_lead(in, shape) + zscale_input(in) + ":m=709:p=709:t=709:r=limited," +
                    zscale_tail(shape)};
        }
        return colorspace_fallback(in, shape, bt709_curve);
    }

    if (limits.zscale_available) {
        return {tone_mapping_filter(in, tags.peak_luminance, shape)};
    }
    // Nothing here can tone-map: at least a player that can show HDR is told
    // what the pixels are.
    ColourChoice labelled;
    labelled.primaries = in.primaries->probe;
    labelled.matrix = in.matrix->probe;
    labelled.transfer = in.transfer->probe;
    labelled.without_zscale = true;
    if (shape.rgb) {
        // RGB has no matrix to label: it is made YUV by BT.2020's, the one
        // HDR is defined with, at 10 bits.
        labelled.matrix = "bt2020nc";
        labelled.filter = "format=" + std::string(planar_rgb(shape)) +
                          ",scale=iw:ih:flags=lanczos:out_color_matrix=bt2020:out_range=limited," +
                          (shape.alpha ? "format=yuva420p" : "format=yuv420p10le");
    }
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

// Which filter and tags each kind of source gets, from ffprobe's fields alone.
#include "convert/plan/choose_colour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a source from ffprobe's words for its tags, with width, pixel format and light levels
// left at ProbeFields' defaults. Matrix, primaries and transfer are all plain strings, so a
// swapped pair still compiles: keep this order. An empty string, "unknown" or "unspecified" stands
// for a missing tag. The range defaults to "tv", so a case about a wholly untagged source must
// pass "" itself.
ProbeFields fields(std::string matrix, std::string primaries, std::string transfer, int height,
                   std::string range = "tv") {
    ProbeFields source;
    source.matrix = std::move(matrix);
    source.primaries = std::move(primaries);
    source.transfer = std::move(transfer);
    source.range = std::move(range);
    source.height = height;
    return source;
}

// Takes the source by value and returns the changed copy, so it can wrap a call to fields() inside
// a table. It serves the cases where width decides between SD and HD: at height 536, 1280 wide
// counts as HD and 1279 as SD.
ProbeFields wide(ProbeFields source, int width) {
    source.width = width;
    return source;
}

// Sets the width along with the format because the expected filter depends on both: the format
// tells RGB from YUV, and an odd width or height brings a longer chain. With fields() giving
// height 481, a width of 640 makes an odd-sized source.
ProbeFields in_format(ProbeFields source, std::string pixel_format, int width) {
    source.pixel_format = std::move(pixel_format);
    source.width = width;
    return source;
}

// Both levels are in cd/m², and 0 means the source does not state that one. MaxCLL wins when
// present: 1500 with 4000 gives a peak from 1500, while 0 with 4000 gives one from 4000.
ProbeFields with_light(ProbeFields source, double max_content_light, double mastering_max) {
    source.max_content_light = max_content_light;
    source.mastering_max_luminance = mastering_max;
    return source;
}

// The argument describes the input side (min, pin, tin, rin) and has no colon at its end, since
// callers append their own output fields or further filters directly after it.
std::string zscale_in(const std::string& fields) {
    return "zscale=f=lanczos:" + fields;
}

// Expected chain for an SDR source of even size without alpha: one zscale does matrix, primaries,
// curve and range together. Sources with odd sizes or alpha end in another pixel format, so their
// cases spell out the tail themselves.
std::string to_bt709(const std::string& fields) {
    return zscale_in(fields) + ":m=709:p=709:t=709:r=limited,format=yuv420p";
}

// Expected chain for HDR. The first zscale goes to linear light in BT.709 primaries, as float
// planar RGB, because tonemap works on linear values; the second applies BT.709's curve, matrix
// and limited range. The peak is text, since filters are compared character by character: "4.926"
// must keep its three decimals.
std::string tone_mapped(const std::string& fields, const std::string& peak) {
    // The second zscale is told its input in full (gbr, 709, linear, full range), so it does not
    // depend on the tags that frames carry out of tonemap.
    return zscale_in(fields) +
           ":t=linear:p=709,format=gbrpf32le,tonemap=mobius:param=0.8:desat=0:peak=" + peak +
           ",zscale=f=lanczos:min=gbr:pin=709:tin=linear:rin=full:m=709:p=709:t=709:r=limited,"
           "format=yuv420p";
}

// For cases where only the filter differs from the default choice: the tags and without_zscale
// stay as ColourChoice sets them.
ColourChoice filtered(const std::string& filter) {
    ColourChoice choice;
    choice.filter = filter;
    return choice;
}

// For cases where the lack of zscale changes the outcome. The order here is primaries, matrix,
// transfer, unlike fields(), which takes the matrix first: a PQ source is fields("bt2020nc",
// "bt2020", ...) but its result is labelled("bt2020", "bt2020nc", ...).
ColourChoice labelled(const std::string& primaries, const std::string& matrix,
                      const std::string& transfer, const std::string& filter) {
    ColourChoice choice;
    choice.filter = filter;
    choice.primaries = primaries;
    choice.matrix = matrix;
    choice.transfer = transfer;
    // Not every case run without zscale expects this flag: BT.709 input needs no conversion and
    // sRGB goes exactly through swscale, so those use {} or filtered() instead.
    choice.without_zscale = true;
    return choice;
}

// One row of the table: zscale says whether that filter is to be had, and an expected value of {}
// means the default ColourChoice, untouched.
struct Case {
    const char* name;
    ProbeFields source;
    bool zscale;
    ColourChoice expected;
};

TEST(ChooseColour, PicksTheFilterAndTagsForEachKindOfSource) {
    // With npl=203, linear 1.0 stands for 203 cd/m², so the tone mapper's peak is the source's
    // peak divided by 203: 1000 gives 4.926, 1500 gives 7.389 and 4000 gives 19.704. A peak of 100
    // would give 0.493 and is raised to 1.000.
    const std::string pq = "min=2020_ncl:pin=bt2020:tin=smpte2084:rin=limited:npl=203";
    // Taken from a default ColourChoice, not copied out, so the fallback cases follow the default
    // filter if it changes.
    const std::string today = ColourChoice{}.filter;
    // RGB input is described as full range with a gbr matrix even where its tags say otherwise:
    // the argb case is tagged bt709 and "tv" and still expects this.
    const std::string rgb = "min=gbr:pin=bt709:tin=bt709:rin=full";
    // For an odd width or height. The colours are converted with chroma at full resolution, in 16
    // bits, and only the last scale, which keeps the size, halves the chroma for yuv420p.
    const std::string odd_tail =
        ":m=709:p=709:t=709:r=limited,format=yuv444p16le,scale=iw:ih:flags=lanczos,format=yuv420p";
    // RGB made BT.709 YUV by swscale alone. It changes matrix and range but not primaries, so RGB
    // in Display P3 primaries expects a colorspace step as well.
    const std::string swscale_rgb =
        "format=gbrp16le,scale=iw:ih:flags=lanczos:out_color_matrix=bt709:out_range=limited,"
        "format=yuv420p";
    // Untagged sources are split by height here: 480 reads as BT.601 525, 576 as 625, and 577 as
    // HD. A matrix or transfer that neither filter knows expects the default choice, even under a
    // PQ curve. For colorspace, the odd 640x481 YUV source is padded to 640x482 and cropped back
    // afterwards.
    const std::vector<Case> cases = {
        {"BT.709", fields("bt709", "bt709", "bt709", 1080), true, {}},
        {"BT.709 at SD height", fields("bt709", "bt709", "bt709", 480), true, {}},
        {"BT.709, full range: the result carries the range",
         fields("bt709", "bt709", "bt709", 1080, "pc"),
         true,
         {}},
        {"BT.709 with the BT.601 name of its curve",
         fields("bt709", "bt709", "smpte170m", 1080),
         true,
         {}},
        {"untagged 1080", fields("", "", "", 1080, ""), true, {}},
        {"untagged 720", fields("unknown", "unknown", "unknown", 720, "unknown"), true, {}},
        {"only the matrix, BT.709 at SD height", fields("bt709", "", "unspecified", 480), true, {}},
        {"untagged 480", fields("", "", "", 480, ""), true,
         filtered(to_bt709("min=170m:pin=smpte170m:tin=bt709:rin=limited"))},
        {"untagged 576", fields("", "", "", 576, ""), true,
         filtered(to_bt709("min=470bg:pin=bt470bg:tin=bt709:rin=limited"))},
        {"untagged 577: HD", fields("", "", "", 577, ""), true, {}},
        {"BT.601 525", fields("smpte170m", "smpte170m", "smpte170m", 480), true,
         filtered(to_bt709("min=170m:pin=smpte170m:tin=smpte170m:rin=limited"))},
        {"BT.601 625, gamma 2.8 read as BT.709's curve",
         fields("bt470bg", "bt470bg", "bt470bg", 576), true,
         filtered(to_bt709("min=470bg:pin=bt470bg:tin=bt709:rin=limited"))},
        {"gamma 2.2 read as BT.709's curve", fields("smpte170m", "smpte170m", "bt470m", 480), true,
         filtered(to_bt709("min=170m:pin=smpte170m:tin=bt709:rin=limited"))},
        {"only the matrix, BT.601 625 at HD height", fields("bt470bg", "", "", 1080, ""), true,
         filtered(to_bt709("min=470bg:pin=bt470bg:tin=bt709:rin=limited"))},
        {"BT.709 matrix, BT.2020 primaries", fields("bt709", "bt2020", "bt709", 1080), true,
         filtered(to_bt709("min=709:pin=bt2020:tin=bt709:rin=limited"))},
        {"full range BT.601", fields("smpte170m", "smpte170m", "smpte170m", 480, "pc"), true,
         filtered(to_bt709("min=170m:pin=smpte170m:tin=smpte170m:rin=full"))},
        {"BT.2020 SDR", fields("bt2020nc", "bt2020", "bt2020-10", 2160), true,
         filtered(to_bt709("min=2020_ncl:pin=bt2020:tin=bt2020-10:rin=limited"))},
        {"PQ without light levels: 1000 cd/m²", fields("bt2020nc", "bt2020", "smpte2084", 2160),
         true, filtered(tone_mapped(pq, "4.926"))},
        {"PQ: MaxCLL first",
         with_light(fields("bt2020nc", "bt2020", "smpte2084", 2160), 1500, 4000), true,
         filtered(tone_mapped(pq, "7.389"))},
        {"PQ: else the mastering peak",
         with_light(fields("bt2020nc", "bt2020", "smpte2084", 2160), 0, 4000), true,
         filtered(tone_mapped(pq, "19.704"))},
        {"PQ mastered below SDR white",
         with_light(fields("bt2020nc", "bt2020", "smpte2084", 2160), 100, 0), true,
         filtered(tone_mapped(pq, "1.000"))},
        {"HLG, untagged matrix and primaries: BT.2020", fields("", "", "arib-std-b67", 1080), true,
         filtered(tone_mapped(
             "min=2020_ncl:pin=bt2020:tin=arib-std-b67:rin=limited:npl=203:agamma=0", "4.926"))},
        {"PQ, untagged matrix", fields("", "bt2020", "smpte2084", 2160), true,
         filtered(tone_mapped(pq, "4.926"))},
        {"BT.2020 primaries, untagged matrix", fields("", "bt2020", "bt709", 1080), true,
         filtered(to_bt709("min=2020_ncl:pin=bt2020:tin=bt709:rin=limited"))},
        {"SMPTE 240M, as this zscale spells it",
         fields("smpte240m", "smpte240m", "smpte240m", 1080), true,
         filtered(to_bt709("min=smpte2400m:pin=smpte240m:tin=bt709:rin=limited"))},
        {"no zscale: SMPTE 240M by colorspace", fields("smpte240m", "smpte240m", "smpte240m", 1080),
         false,
         labelled("bt709", "bt709", "bt709",
                  "scale=iw:ih:flags=lanczos:in_range=limited:out_range=limited,"
                  "colorspace=all=bt709:range=tv:format=yuv420p:ispace=smpte240m:iprimaries="
                  "smpte240m:itrc=smpte240m:irange=tv")},
        {"a matrix neither filter knows", fields("ictcp", "bt2020", "smpte2084", 2160), true, {}},
        {"a transfer neither filter knows",
         fields("smpte170m", "smpte170m", "smpte428", 480),
         true,
         {}},
        {"no zscale: BT.709 needs none", fields("bt709", "bt709", "bt709", 1080), false, {}},
        {"no zscale: BT.601 by colorspace", fields("", "", "", 576, "pc"), false,
         labelled("bt709", "bt709", "bt709",
                  "scale=iw:ih:flags=lanczos:in_range=full:out_range=full,"
                  "colorspace=all=bt709:range=tv:format=yuv420p:ispace=bt470bg:iprimaries=bt470bg:"
                  "itrc=bt709:irange=pc")},
        {"no zscale, nor a colorspace matrix", fields("bt2020c", "bt2020", "bt2020-10", 2160),
         false, labelled("bt709", "bt709", "bt709", today)},
        {"no zscale: PQ keeps its own tags", fields("bt2020nc", "bt2020", "smpte2084", 2160), false,
         labelled("bt2020", "bt2020nc", "smpte2084", today)},
        {"no zscale: HLG, tags filled", fields("", "", "arib-std-b67", 1080), false,
         labelled("bt2020", "bt2020nc", "arib-std-b67", today)},
        {"RGB at SD size: sRGB, so BT.709 primaries",
         in_format(fields("", "", "", 480, "pc"), "rgb24", 640), true, filtered(to_bt709(rgb))},
        {"RGB at HD size: BT.709's matrix by zscale",
         in_format(fields("", "", "", 720, "pc"), "bgr0", 1280), true, filtered(to_bt709(rgb))},
        {"paletted HD", in_format(fields("", "", "", 720, "pc"), "pal8", 1280), true,
         filtered(to_bt709(rgb))},
        {"RGB with alpha under BT.709 tags: RGB has no matrix",
         in_format(fields("bt709", "bt709", "bt709", 1080), "argb", 1920), true,
         filtered(zscale_in(rgb) + ":m=709:p=709:t=709:r=limited,format=yuva420p")},
        {"RGB tagged Display P3", in_format(fields("", "smpte432", "", 1080, "pc"), "rgb24", 1920),
         true, filtered(to_bt709("min=gbr:pin=smpte432:tin=bt709:rin=full"))},
        {"odd RGB: made planar RGB, not YUV",
         in_format(fields("", "", "", 481, "pc"), "rgb24", 640), true,
         filtered("format=gbrp16le," + zscale_in(rgb) + odd_tail)},
        {"odd full range: 4:4:4 in its own range",
         in_format(fields("bt470bg", "", "", 481, "pc"), "yuvj422p", 640), true,
         filtered("scale=iw:ih:flags=lanczos:in_range=full:out_range=full,format=yuv444p16le," +
                  zscale_in("min=470bg:pin=bt470bg:tin=bt709:rin=full") + odd_tail)},
        {"odd limited range", in_format(fields("", "", "", 479, ""), "yuv420p", 853), true,
         filtered(
             "scale=iw:ih:flags=lanczos:in_range=limited:out_range=limited,format=yuv444p16le," +
             zscale_in("min=170m:pin=smpte170m:tin=bt709:rin=limited") + odd_tail)},
        {"no zscale: sRGB by swscale's BT.709 matrix, which is exact",
         in_format(fields("", "", "", 720, "pc"), "rgb24", 1280), false, filtered(swscale_rgb)},
        {"no zscale: odd RGB keeps its alpha",
         in_format(fields("", "", "", 481, "pc"), "rgba", 641), false,
         filtered("format=gbrap16le,scale=iw:ih:flags=lanczos:out_color_matrix=bt709:"
                  "out_range=limited,format=yuva420p")},
        {"no zscale: RGB in other primaries, then colorspace",
         in_format(fields("", "smpte432", "", 1080, "pc"), "rgb24", 1920), false,
         labelled("bt709", "bt709", "bt709",
                  "format=gbrp16le,scale=iw:ih:flags=lanczos:out_color_matrix=bt709:"
                  "out_range=limited,colorspace=all=bt709:range=tv:format=yuv420p:ispace=bt709:"
                  "iprimaries=smpte432:itrc=bt709:irange=tv")},
        {"no zscale: odd full range reaches colorspace in its own range",
         in_format(fields("bt470bg", "", "", 481, "pc"), "yuvj422p", 640), false,
         labelled("bt709", "bt709", "bt709",
                  "scale=iw:ih:flags=lanczos:in_range=full:out_range=full,format=yuv444p,"
                  "pad=640:482,colorspace=all=bt709:range=tv:format=yuv444p:ispace=bt470bg:"
                  "iprimaries=bt470bg:itrc=bt709:irange=pc,crop=640:481:0:0,"
                  "scale=iw:ih:flags=lanczos,format=yuv420p")},
        {"no zscale: RGB PQ made BT.2020 YUV and labelled so",
         in_format(fields("", "bt2020", "smpte2084", 2160, "pc"), "gbrp12le", 3840), false,
         labelled("bt2020", "bt2020nc", "smpte2084",
                  "format=gbrp16le,scale=iw:ih:flags=lanczos:out_color_matrix=bt2020:"
                  "out_range=limited,format=yuv420p10le")},
    };
    // The checks are EXPECT, not ASSERT, so one wrong row does not hide the others; each failure
    // carries the row's name.
    for (const Case& c : cases) {
        const ColourChoice chosen = choose_colour(c.source, c.zscale);
        EXPECT_EQ(chosen.filter, c.expected.filter) << c.name;
        // The three tags are joined in one string, so a mismatch prints all of them together and a
        // swapped pair is plain to see.
        EXPECT_EQ(chosen.primaries + " " + chosen.matrix + " " + chosen.transfer,
                  c.expected.primaries + " " + c.expected.matrix + " " + c.expected.transfer)
            << c.name;
        // Checked apart from the filter because the filter alone cannot show it: PQ without zscale
        // expects the default filter, yet with its own tags and this flag set.
        EXPECT_EQ(chosen.without_zscale, c.expected.without_zscale) << c.name;
    }
}

// The first step alone: what each missing tag becomes, and which sources it
// gives up on.
TEST(ChooseColour, CompletesMissingTagsBeforeAnyFilterIsChosen) {
    // The expected tags are one string, so that a row reads as a sentence and a failure shows
    // every completed value at once.
    struct TagCase {
        const char* name;
        ProbeFields source;
        const char* expected;  // "matrix primaries transfer range peak", or "" for none
    };
    // Width and height both count: 1280x536 is HD by its width, while 1279x536 is SD and, not
    // being 576 high, gets the 525-line tags. A PQ curve supplies BT.2020's matrix, and a lone
    // matrix supplies its primaries. RGB formats become gbr and full range whatever the tags say,
    // and a missing light level becomes 1000.
    const std::vector<TagCase> cases = {
        {"untagged SD", fields("", "", "", 480, ""), "smpte170m smpte170m bt709 tv 1000"},
        {"untagged PAL", fields("unknown", "", "", 576, "unknown"),
         "bt470bg bt470bg bt709 tv 1000"},
        {"untagged HD", fields("", "", "", 720, ""), "bt709 bt709 bt709 tv 1000"},
        {"untagged scope film at 720p: HD by its width", wide(fields("", "", "", 536, ""), 1280),
         "bt709 bt709 bt709 tv 1000"},
        {"untagged 1279 wide: SD", wide(fields("", "", "", 536, ""), 1279),
         "smpte170m smpte170m bt709 tv 1000"},
        {"PQ without a matrix: BT.2020's", fields("", "bt2020", "smpte2084", 2160, ""),
         "bt2020nc bt2020 smpte2084 tv 1000"},
        {"primaries from the matrix", fields("bt2020nc", "", "smpte2084", 2160, "pc"),
         "bt2020nc bt2020 smpte2084 pc 1000"},
        {"MaxCLL first", with_light(fields("bt2020nc", "bt2020", "smpte2084", 2160), 600, 4000),
         "bt2020nc bt2020 smpte2084 tv 600"},
        {"RGB, untagged SD: sRGB", in_format(fields("", "", "", 480, ""), "rgb24", 640),
         "gbr bt709 bt709 pc 1000"},
        {"RGB under a YUV matrix's tag", in_format(fields("smpte170m", "", "", 480), "bgr0", 640),
         "gbr bt709 bt709 pc 1000"},
        {"an unknown matrix", fields("ictcp", "bt2020", "smpte2084", 2160), ""},
        {"an unknown transfer", fields("bt709", "bt709", "smpte428", 1080), ""},
    };
    for (const TagCase& c : cases) {
        // An empty optional means the source was given up on, as for the ictcp matrix or the
        // smpte428 transfer.
        const std::optional<CompleteTags> tags = complete_tags(c.source);
        // Stays empty when there are no tags, which is what the rows expecting "" compare with.
        std::string got;
        if (tags) {
            // The order must match the one given beside TagCase's expected field. The peak is cut
            // to a whole number, so this table cannot tell 600 from 600.5.
            got = tags->matrix + " " + tags->primaries + " " + tags->transfer + " " +
                  (tags->full_range ? "pc" : "tv") + " " +
                  std::to_string(static_cast<int>(tags->peak_luminance));
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace

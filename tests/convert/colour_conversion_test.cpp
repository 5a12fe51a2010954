// Real conversions, by the job, of sources in every common colour encoding,
// made at test time from one true picture: each result, decoded by its own
// tags, must show that picture about as well as a BT.709 source's result does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_output.h"
#include "convert/batch/conversion_batch.h"
#include "convert/job/colour_fallback_notice.h"
#include "convert/job/transcode_job.h"
#include "convert/plan/colour_for_source.h"
#include "convert/plan/encoder_command.h"
#include "convert/process/process_output.h"

namespace {

const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -v error -y";

// One source, derived from the true picture (RGB with BT.709 primaries and
// curve) by zscale, then tagged by setparams as ffprobe will report it. zscale
// evaluates the curves exactly here: its approximate ones depend on the
// processor, and so would every source and figure below.
struct Row {
    const char* name;
    const char* encoding;  // zscale's output fields, then the pixel format
    const char* tags;      // setparams
    bool hdr;
};

constexpr const char* untagged =
    "range=unknown:color_primaries=unknown:color_trc=unknown:colorspace=unknown";

const std::vector<Row> rows = {
    {"BT.709", "m=709:p=709:t=709:r=limited,format=yuv420p",
     "range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709", false},
    // The height alone makes an untagged source HD.
    {"untagged 1280x720", "w=1280:h=720:f=lanczos:m=709:p=709:t=709:r=limited,format=yuv420p",
     untagged, false},
    {"untagged SD", "m=170m:p=170m:t=709:r=limited,format=yuv420p", untagged, false},
    {"BT.601 525", "m=170m:p=170m:t=601:r=limited,format=yuv420p",
     "range=tv:color_primaries=smpte170m:color_trc=smpte170m:colorspace=smpte170m", false},
    // Tagged gamma 2.8, as such files are, over the ordinary camera curve.
    {"BT.601 625", "m=470bg:p=bt470bg:t=601:r=limited,format=yuv420p",
     "range=tv:color_primaries=bt470bg:color_trc=bt470bg:colorspace=bt470bg", false},
    {"BT.2020 SDR 10-bit", "m=2020_ncl:p=2020:t=2020_10:r=limited,format=yuv420p10le",
     "range=tv:color_primaries=bt2020:color_trc=bt2020-10:colorspace=bt2020nc", false},
    {"PQ", "npl=203:m=2020_ncl:p=2020:t=smpte2084:r=limited,format=yuv420p10le",
     "range=tv:color_primaries=bt2020:color_trc=smpte2084:colorspace=bt2020nc", true},
    {"HLG", "npl=203:m=2020_ncl:p=2020:t=arib-std-b67:r=limited,format=yuv420p10le",
     "range=tv:color_primaries=bt2020:color_trc=arib-std-b67:colorspace=bt2020nc", true},
    // zscale would refuse this partly tagged input as it stands.
    {"only the matrix tagged", "m=470bg:p=bt470bg:t=709:r=limited,format=yuv420p",
     "range=unknown:color_primaries=unknown:color_trc=unknown:colorspace=bt470bg", false},
    {"full range BT.601", "m=170m:p=170m:t=601:r=full,format=yuv420p",
     "range=pc:color_primaries=smpte170m:color_trc=smpte170m:colorspace=smpte170m", false},
};

// Sources made from flat bars, black | white | red FD0000 | green 00FF00, in
// RGB, whose results are read back in pixel values: full range must keep its
// levels and RGB its colours at any size, where PSNR would let a few
// levels' shift pass.
struct PixelRow {
    const char* name;
    int width;
    int height;
    const char* filters;  // after the RGB bars; "" for none
    const char* codec;    // the source's encoder and its options
    const char* extension;
    // Red and green are checked for RGB sources. A full-range YUV source is
    // checked for its levels alone: MJPEG's BT.601 matrix brings the PAL
    // primaries with it, whose green lies a little outside BT.709's.
    bool colours;
    const char* stream;  // the result's "profile,pix_fmt[,alpha]"
};

const std::vector<PixelRow> pixel_rows = {
    {"full-range MJPEG 640x481", 640, 481, "format=yuvj422p", "-c:v mjpeg", "avi", false,
     "Profile 0,yuv420p"},
    {"full-range MJPEG 640x480", 640, 480, "format=yuvj422p", "-c:v mjpeg", "avi", false,
     "Profile 0,yuv420p"},
    {"PNG in MOV 640x481", 640, 481, "", "-c:v png", "mov", true, "Profile 0,yuv420p"},
    {"PNG in MOV 640x480", 640, 480, "", "-c:v png", "mov", true, "Profile 0,yuv420p"},
    {"FFV1 gray10 641x481", 641, 481, "format=gray10le", "-c:v ffv1", "mkv", false,
     "Profile 0,yuv420p"},
    {"SD RGB, QuickTime Animation: red", 320, 240, "", "-c:v qtrle", "mov", true,
     "Profile 0,yuv420p"},
    {"HD RGB, Ut Video: green", 1280, 720, "format=gbrp", "-c:v utvideo", "avi", true,
     "Profile 0,yuv420p"},
    {"HD pal8", 1280, 720, "split[p][q];[p]palettegen=max_colors=16[pal];[q][pal]paletteuse",
     "-c:v png", "mov", true, "Profile 0,yuv420p"},
    {"HD RGB with alpha", 1280, 720, "format=argb", "-c:v qtrle", "mov", true,
     "Profile 0,yuv420p,1"},
};

using Yuv = std::array<int, 3>;

// The bars in BT.709, limited range.
constexpr std::array<Yuv, 4> bars_in_bt709{Yuv{16, 128, 128}, Yuv{235, 128, 128}, Yuv{62, 103, 239},
                                           Yuv{173, 42, 26}};

std::string bars_text(const std::vector<Yuv>& bars) {
    std::string text;
    for (const Yuv& bar : bars) {
        text += (text.empty() ? "" : " ") + std::to_string(bar[0]) + "/" + std::to_string(bar[1]) +
                "/" + std::to_string(bar[2]);
    }
    return text;
}

class ColourConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vc-colour-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        // Five frames of test card and colour chart, soft enough that 4:2:0
        // keeps it well, and desaturated so that every gamut below holds it
        // without clipping (SMPTE C's, the smallest, needs this much). Stored
        // lossless, as RGB.
        ASSERT_EQ(std::system((ffmpeg +
                               " -f lavfi -i testsrc2=size=80x90:rate=10:duration=0.5"
                               " -f lavfi -i colorchart=patch_size=13x22:rate=10:duration=0.5"
                               " -filter_complex '[1]pad=80:90[c];[0][c]hstack,format=gbrp,"
                               "scale=320:180:flags=bicubic,"
                               "colorchannelmixer=.65:.175:.175:0:.175:.65:.175:0:.175:.175:.65'"
                               " -c:v ffv1 " +
                               truth())
                                  .c_str()),
                  0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(std::system((ffmpeg + " -i " + truth() +
                                   " -vf 'zscale=agamma=0:min=gbr:pin=709:tin=709:rin=full:" +
                                   rows[i].encoding + ",setparams=" + rows[i].tags +
                                   "' -c:v ffv1 " + source(i))
                                      .c_str()),
                      0)
                << rows[i].name;
        }
    }

    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static std::string truth() { return scratch_ + "/truth.mkv"; }
    static std::string source(std::size_t row) {
        return scratch_ + "/source-" + std::to_string(row) + ".mkv";
    }
    static const std::string& scratch() { return scratch_; }

    // Encodes with the full vector as a job builds it for this colour choice,
    // run to its end: what the source would get with another choice.
    static bool encode(const std::string& input, const std::string& output,
                       const ColourChoice& colour, RunningEncoders& encoders) {
        return process_output(encoder_command(input, output, colour), encoders).has_value();
    }

    // RGB PSNR against the true picture, the result decoded by its own tags as
    // a player would.
    static double psnr(const std::string& result) {
        const std::string log = command_output(
            "ffmpeg -nostdin -hide_banner -i " + result + " -i " + truth() +
            " -lavfi '[0]zscale=w=320:h=180:f=lanczos:agamma=0:p=709:t=709:r=full,format=gbrp[a];"
            "[1]format=gbrp[b];[a][b]psnr' -f null - 2>&1");
        const std::size_t at = log.rfind("average:");
        if (at == std::string::npos) {
            ADD_FAILURE() << "no PSNR for " << result << ":\n" << log;
            return 0;
        }
        const std::string value = log.substr(at + 8, log.find(' ', at) - at - 8);
        return value == "inf" ? 100 : std::stod(value);
    }

    // "pix_fmt,matrix,transfer,primaries" of a result's video stream.
    static std::string format_and_tags(const std::string& result) {
        std::string text = command_output(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "stream=pix_fmt,color_space,color_transfer,color_primaries -of csv=p=0 " +
            result);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    // The bars' source for a pixel row, made on first use: two frames.
    static std::string bars_source(std::size_t row) {
        const PixelRow& r = pixel_rows[row];
        const std::string path =
            scratch_ + "/bars-" + std::to_string(row) + "." + std::string(r.extension);
        if (std::filesystem::exists(path)) {
            return path;
        }
        const int bar = r.width / 4;
        std::string graph;
        const char* colours[] = {"black", "white", "0xFD0000", "0x00FF00"};
        for (int k = 0; k < 4; ++k) {
            const int width = k < 3 ? bar : r.width - 3 * bar;
            graph += "color=c=" + std::string(colours[k]) + ":s=" + std::to_string(width) + "x" +
                     std::to_string(r.height) + ":r=10:d=0.2[b" + std::to_string(k) + "];";
        }
        graph += "[b0][b1][b2][b3]hstack=4,format=rgb24";
        if (*r.filters != '\0') {
            graph += "," + std::string(r.filters);
        }
        EXPECT_EQ(
            std::system(
                (ffmpeg + " -filter_complex '" + graph + "' " + r.codec + " " + path).c_str()),
            0)
            << r.name;
        return path;
    }

    // Y/U/V at the middle of each bar of a result's first frame, each the mean
    // of 8x8 pixels.
    static std::vector<Yuv> bars_of(const std::string& result, const PixelRow& row) {
        const int bar = row.width / 4;
        const int y = (row.height / 2 - 4) / 2 * 2;
        std::string graph = "[0]split=4[s0][s1][s2][s3];";
        for (int k = 0; k < 4; ++k) {
            const int x = (k * bar + bar / 2 - 4) / 2 * 2;
            graph += "[s" + std::to_string(k) + "]crop=8:8:" + std::to_string(x) + ":" +
                     std::to_string(y) + "[c" + std::to_string(k) + "];";
        }
        graph += "[c0][c1][c2][c3]hstack=4,format=yuv420p";
        // 32x8 luma, then 16x4 of each chroma plane.
        const std::string raw =
            command_output(ffmpeg + " -i " + result + " -frames:v 1 -filter_complex '" + graph +
                           "' -f rawvideo -");
        if (raw.size() != 32 * 8 + 2 * 16 * 4) {
            ADD_FAILURE() << "no pixels read from " << result;
            return {};
        }
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(raw[i]); };
        std::vector<Yuv> bars(4, Yuv{});
        for (std::size_t k = 0; k < 4; ++k) {
            int sums[3] = {0, 0, 0};
            for (std::size_t row_in = 0; row_in < 8; ++row_in) {
                for (std::size_t col = 0; col < 8; ++col) {
                    sums[0] += at(row_in * 32 + k * 8 + col);
                }
            }
            for (std::size_t row_in = 0; row_in < 4; ++row_in) {
                for (std::size_t col = 0; col < 4; ++col) {
                    sums[1] += at(256 + row_in * 16 + k * 4 + col);
                    sums[2] += at(256 + 64 + row_in * 16 + k * 4 + col);
                }
            }
            bars[k] = {(sums[0] + 32) / 64, (sums[1] + 8) / 16, (sums[2] + 8) / 16};
        }
        return bars;
    }

    // "profile,pix_fmt", then ",1" where the result keeps an alpha plane.
    static std::string profile_and_alpha(const std::string& result) {
        std::string text = command_output(
            "ffprobe -v error -select_streams v:0 -show_entries "
            "stream=pix_fmt,profile:stream_tags=alpha_mode -of csv=p=0 " +
            result);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    // Each row's result against the bars in BT.709, within 2 levels: black
    // and white always, red and green where the row says so.
    static void expect_bars(const std::string& result, const PixelRow& row,
                            const std::string& route) {
        const std::vector<Yuv> measured = bars_of(result, row);
        std::printf("  %-36s %-10s %s  %s\n", row.name, route.c_str(), bars_text(measured).c_str(),
                    profile_and_alpha(result).c_str());
        EXPECT_EQ(profile_and_alpha(result), row.stream) << row.name << " " << route;
        if (measured.size() != 4) {
            return;
        }
        const std::size_t checked = row.colours ? 4 : 2;
        bool close = true;
        for (std::size_t k = 0; k < checked; ++k) {
            for (std::size_t c = 0; c < 3; ++c) {
                close = close && std::abs(measured[k][c] - bars_in_bt709[k][c]) <= 2;
            }
        }
        EXPECT_TRUE(close) << row.name << " " << route << ": " << bars_text(measured)
                           << ", expected "
                           << bars_text({bars_in_bt709.begin(), bars_in_bt709.begin() + checked})
                           << " (within 2)";
    }

    // Puts an ffmpeg that lists no zscale filter first on PATH, for its
    // lifetime.
    class WithoutZscale {
    public:
        WithoutZscale() {
            const std::string real_ffmpeg = command_output("command -v ffmpeg");
            EXPECT_FALSE(real_ffmpeg.empty());
            const std::string bin = scratch() + "/bin";
            std::filesystem::create_directory(bin);
            {
                std::ofstream script(bin + "/ffmpeg");
                script << "#!/bin/sh\n"
                          "real='"
                       << real_ffmpeg.substr(0, real_ffmpeg.size() - 1)
                       << "'\n"
                          "if [ \"$1 $2\" = '-hide_banner -filters' ]; then\n"
                          "    \"$real\" -hide_banner -filters | grep -v ' zscale '\n"
                          "    exit 0\n"
                          "fi\n"
                          "exec \"$real\" \"$@\"\n";
            }
            std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
            ::setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
        }
        ~WithoutZscale() { ::setenv("PATH", saved_path_.c_str(), 1); }
        WithoutZscale(const WithoutZscale&) = delete;
        WithoutZscale& operator=(const WithoutZscale&) = delete;

    private:
        std::string saved_path_ = std::getenv("PATH");
    };

private:
    static inline std::string scratch_;
};

TEST_F(ColourConversion, EveryEncodingComesOutAsBt709CloseToTheTruePicture) {
    RunningEncoders encoders;
    ZscaleCheck zscale;
    ASSERT_EQ(zscale.available(encoders), true) << "these tests need an ffmpeg with zscale";
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    SourceReader reader(READER_PATH);
    std::vector<double> before(rows.size());
    std::vector<double> after(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string today = scratch() + "/today-" + std::to_string(i) + ".webm";
        // What the job chooses, probing the source itself.
        const ColourChoice colour = colour_for_source(source(i), reader, zscale, encoders);
        EXPECT_FALSE(colour.without_zscale) << rows[i].name;
        // BT.709 and untagged HD, the first two rows, keep today's vector.
        EXPECT_EQ(colour == ColourChoice{}, i < 2) << rows[i].name;
        const JobOutcome outcome = batch.convert(source(i));
        ASSERT_EQ(outcome.result, JobResult::converted)
            << rows[i].name << ": " << outcome.reason.english;
        const std::string& result = outcome.output_path;
        EXPECT_EQ(format_and_tags(result), "yuv420p,bt709,bt709,bt709") << rows[i].name;
        after[i] = psnr(result);
        // The same vector would give the same result.
        if (colour == ColourChoice{}) {
            before[i] = after[i];
            continue;
        }
        ASSERT_TRUE(encode(source(i), today, ColourChoice{}, encoders)) << rows[i].name;
        before[i] = psnr(today);
    }
    std::cout << "RGB PSNR against the true picture (dB): today's vector -> chosen\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::printf("  %-24s %6.2f -> %6.2f\n", rows[i].name, before[i], after[i]);
        if (rows[i].hdr) {
            EXPECT_GE(after[i], before[i] + 12) << rows[i].name;
        } else {
            EXPECT_GE(after[i], after[0] - 3) << rows[i].name;
        }
    }
}

// An ffmpeg without zscale: SDR goes through the colorspace filter, HDR keeps
// its own tags, and the user is told once.
TEST_F(ColourConversion, WithoutZscaleFallsBackAndSaysSoOnce) {
    std::optional<WithoutZscale> without_zscale(std::in_place);
    RunningEncoders encoders;
    ZscaleCheck zscale;
    std::vector<std::string> said;
    ColourFallbackNotice notice([&](std::string_view line) { said.emplace_back(line); });
    SourceReader reader(READER_PATH);
    const BatchShared shared{encoders, reader, zscale, notice};
    const std::size_t bt601 = 3;
    const std::size_t pq = 6;
    // Under names of their own, so that their results are new.
    const std::string folder = scratch() + "/fallback";
    std::filesystem::create_directory(folder);
    const std::string sdr_source = folder + "/sdr.mkv";
    const std::string hdr_source = folder + "/hdr.mkv";
    std::filesystem::create_symlink(source(bt601), sdr_source);
    std::filesystem::create_symlink(source(pq), hdr_source);
    const auto convert = [&](const std::string& input) {
        const JobOutcome outcome = run_transcode_job(
            input, [](std::string_view) {}, shared);
        EXPECT_EQ(outcome.result, JobResult::converted) << input << ": " << outcome.reason.english;
        return outcome.output_path;
    };
    const std::string sdr_result = convert(sdr_source);
    const std::string hdr_result = convert(hdr_source);
    const std::string today = folder + "/today.webm";
    EXPECT_TRUE(encode(sdr_source, today, ColourChoice{}, encoders));
    without_zscale.reset();

    EXPECT_EQ(zscale.available(encoders), false);
    EXPECT_EQ(said, std::vector<std::string>{std::string(ColourFallbackNotice::line)});
    EXPECT_EQ(format_and_tags(sdr_result), "yuv420p,bt709,bt709,bt709");
    const double sdr_before = psnr(today);
    const double sdr_after = psnr(sdr_result);
    std::printf("  %-24s %6.2f -> %6.2f (colorspace filter)\n", rows[bt601].name, sdr_before,
                sdr_after);
    EXPECT_GE(sdr_after, sdr_before + 2);
    // Labelled for what it is; the pixels, 10-bit, are the source's.
    EXPECT_EQ(format_and_tags(hdr_result), "yuv420p10le,bt2020nc,smpte2084,bt2020");
}

// Full-range and RGB sources at odd and even sizes, by the job: black at 16,
// white at 235, and RGB's colours by BT.709's primaries and matrix.
TEST_F(ColourConversion, FullRangeAndRgbKeepTheirLevelsAndColoursInPixelValues) {
    ProgressQueue progress;
    ConversionBatch batch({}, 1, progress, run_batch, batch_memory_budget(), READER_PATH);
    std::printf("Y/U/V of black, white, red, green; then profile, format, alpha\n");
    for (std::size_t i = 0; i < pixel_rows.size(); ++i) {
        const JobOutcome outcome = batch.convert(bars_source(i));
        EXPECT_EQ(outcome.result, JobResult::converted)
            << pixel_rows[i].name << ": " << outcome.reason.english;
        if (outcome.result == JobResult::converted) {
            expect_bars(outcome.output_path, pixel_rows[i], "zscale");
        }
    }
}

// The same sources by an ffmpeg without zscale: as right as swscale and the
// colorspace filter can make them, which for these is within the same 2
// levels.
TEST_F(ColourConversion, FullRangeAndRgbKeepTheirLevelsAndColoursWithoutZscale) {
    const WithoutZscale without_zscale;
    RunningEncoders encoders;
    ZscaleCheck zscale;
    ColourFallbackNotice notice([](std::string_view) {});
    SourceReader reader(READER_PATH);
    const BatchShared shared{encoders, reader, zscale, notice};
    const std::string folder = scratch() + "/pixels-without-zscale";
    std::filesystem::create_directory(folder);
    for (std::size_t i = 0; i < pixel_rows.size(); ++i) {
        // Under a name of its own, so that its result is new.
        const std::string source = bars_source(i);
        const std::string input = folder + "/" + std::filesystem::path(source).filename().string();
        std::filesystem::create_symlink(source, input);
        const JobOutcome outcome = run_transcode_job(
            input, [](std::string_view) {}, shared);
        EXPECT_EQ(outcome.result, JobResult::converted)
            << pixel_rows[i].name << ": " << outcome.reason.english;
        if (outcome.result == JobResult::converted) {
            expect_bars(outcome.output_path, pixel_rows[i], "colorspace");
        }
    }
    EXPECT_EQ(zscale.available(encoders), false);
}

}  // namespace

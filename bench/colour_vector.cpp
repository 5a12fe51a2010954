// Builds one source's encoder vector as a job does (probe, plan, encoder
// command) and times the probe.
//
//   colour_vector [--without-zscale] SOURCE OUTPUT VECTOR
//
// Writes the vector, program name first, NUL-separated to VECTOR, and prints
// probe_ms= (ffprobe's run, start to exit) and filter= lines. With
// --without-zscale the choice is the one made for an ffmpeg that lacks zscale.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "convert/plan/encoder_command.h"
#include "convert/plan/plan_encoding.h"
#include "convert/probe/source_probe.h"

int main(int argc, char** argv) {
    const bool without_zscale = argc == 5 && std::strcmp(argv[1], "--without-zscale") == 0;
    if (argc != 4 && !without_zscale) {
        std::fprintf(stderr, "usage: %s [--without-zscale] SOURCE OUTPUT VECTOR\n", argv[0]);
        return 2;
    }
    const int first = without_zscale ? 2 : 1;
    RunningEncoders encoders;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<SourceProbe> probe = probe_source(argv[first], encoders);
    const std::chrono::duration<double, std::milli> probe_time =
        std::chrono::steady_clock::now() - start;
    if (!probe || !probe->video) {
        std::fprintf(stderr, "%s: ffprobe found no video stream\n", argv[first]);
        return 1;
    }
    const EncoderPlan plan = plan_encoding(probe, !without_zscale);
    std::ofstream vector(argv[first + 2], std::ios::binary);
    for (const std::string& argument : encoder_command(argv[first], argv[first + 1], plan)) {
        vector << argument << '\0';
    }
    std::printf("probe_ms=%.1f\nfilter=%s\n", probe_time.count(), video_filter(plan).c_str());
    return vector ? 0 : 1;
}

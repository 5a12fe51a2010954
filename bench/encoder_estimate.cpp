// Prints the engine's estimate of one encoder's peak memory, in KiB.
//
//   encoder_estimate PATH WIDTH HEIGHT DEPTH PROCESSORS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/batch/encoder_memory.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PATH WIDTH HEIGHT DEPTH PROCESSORS\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    // Preset so that "plain" needs no branch of its own; the last test only has to turn away
    // unknown names.
    FilterPath path = FilterPath::plain;
    if (name == "zscale") {
        path = FilterPath::zscale;
    } else if (name == "hdr_tonemap") {
        path = FilterPath::hdr_tonemap;
    } else if (name == "deinterlace") {
        path = FilterPath::deinterlace;
    } else if (name != "plain") {
        std::fprintf(stderr, "%s: unknown path %s\n", argv[0], argv[1]);
        return 2;
    }
    // The numbers go in as parsed: text that starts with no number counts as 0.
    const std::uint64_t bytes =
        encoder_peak_memory(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), path,
                            static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
    // Division rounds down, so 2047 bytes print as 1. The cast matches %llu, as uint64_t may be a
    // different type from unsigned long long.
    std::printf("%llu\n", static_cast<unsigned long long>(bytes / 1024));
    return 0;
}

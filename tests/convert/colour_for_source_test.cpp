// When the probe cannot tell anything, a source keeps today's vector and the
// job goes on: no reader, a failing or babbling one, a stop.
#include "convert/plan/colour_for_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ColourForSource : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vc-probe-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        // Only the stand-ins written below can be found.
        ::setenv("PATH", scratch_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(scratch_);
    }

    // A reader that answers its first question with a frame of `kind` and
    // `json`, after touching `touched` if given.
    std::string stand_in(char kind, const std::string& json, const std::string& touched = "") {
        const std::string path = scratch_ + "/reader";
        std::ofstream(path) << "#!/usr/bin/python3\n"
                               "import struct, sys\n"
                               "size = struct.unpack('<I', sys.stdin.buffer.read(4))[0]\n"
                               "sys.stdin.buffer.read(size)\n"
                            << (touched.empty() ? "" : "open('" + touched + "', 'w')\n")
                            << "body = b'" << json << "'\n"
                            << "sys.stdout.buffer.write(b'" << kind
                            << "' + struct.pack('<I', len(body)) + body)\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    std::string scratch_;
    std::string saved_path_;
};

TEST_F(ColourForSource, KeepsTodaysVectorWhenTheProbeTellsNothing) {
    // A BT.601 source, as a working reader would describe it.
    const std::string bt601 =
        R"({"streams": [{"index": 0, "type": "video", "height": 480, "matrix": "smpte170m"}]})";
    const struct {
        const char* name;
        char kind;  // 0: no reader there
        const char* answer;
    } cases[] = {
        {"no reader", 0, ""},
        {"the reader cannot read it", 'U', "Invalid data found when processing input"},
        {"the reader babbles", 'A', "Segmentation fault"},
        {"no video stream", 'A', R"({"streams": []})"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(scratch_ + "/reader");
        const std::string program = c.kind == 0 ? scratch_ + "/reader" : stand_in(c.kind, c.answer);
        SourceReader reader(program);
        RunningEncoders encoders;
        ZscaleCheck zscale;
        EXPECT_EQ(colour_for_source("/v/clip.mp4", reader, zscale, encoders), ColourChoice{})
            << c.name;
    }

    // The same source converts once the reader answers, and with no ffmpeg to
    // ask about zscale it is said to lack it.
    SourceReader answering(stand_in('A', bt601));
    RunningEncoders encoders;
    ZscaleCheck zscale;
    EXPECT_TRUE(colour_for_source("/v/clip.mp4", answering, zscale, encoders).without_zscale);

    // After a stop nothing is asked, the probe included.
    SourceReader untouched(stand_in('A', bt601, scratch_ + "/probed"));
    RunningEncoders stopped;
    stopped.stop_all();
    EXPECT_EQ(colour_for_source("/v/clip.mp4", untouched, zscale, stopped), ColourChoice{});
    EXPECT_FALSE(std::filesystem::exists(scratch_ + "/probed"));
}

}  // namespace

// When the probe cannot tell anything, a source keeps today's vector and the
// job goes on: no ffprobe, a failing or babbling one, a stop.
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

    void stand_in(const std::string& name, const std::string& body) {
        const std::string path = scratch_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    std::string scratch_;
    std::string saved_path_;
};

TEST_F(ColourForSource, KeepsTodaysVectorWhenTheProbeTellsNothing) {
    // A BT.601 source, as a working ffprobe would describe it.
    const std::string bt601 =
        R"(echo '{"streams": [{"height": 480, "color_space": "smpte170m"}]}')";
    const struct {
        const char* name;
        const char* ffprobe;  // nullptr: none on PATH
    } cases[] = {
        {"no ffprobe", nullptr},
        {"ffprobe fails", "echo '{\"streams\": [{\"height\": 480}]}'; exit 1"},
        {"ffprobe prints garbage", "echo 'Segmentation fault'"},
        {"no video stream", "echo '{\"streams\": []}'"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(scratch_ + "/ffprobe");
        if (c.ffprobe != nullptr) {
            stand_in("ffprobe", c.ffprobe);
        }
        RunningEncoders encoders;
        ZscaleCheck zscale;
        EXPECT_EQ(colour_for_source("/v/clip.mp4", zscale, encoders), ColourChoice{}) << c.name;
    }

    // The same source converts once ffprobe answers, and with no ffmpeg to ask
    // about zscale it is said to lack it.
    stand_in("ffprobe", bt601);
    RunningEncoders encoders;
    ZscaleCheck zscale;
    EXPECT_TRUE(colour_for_source("/v/clip.mp4", zscale, encoders).without_zscale);

    // After a stop nothing is started, the probe included.
    stand_in("ffprobe", ": >'" + scratch_ + "/probed'; " + bt601);
    RunningEncoders stopped;
    stopped.stop_all();
    EXPECT_EQ(colour_for_source("/v/clip.mp4", zscale, stopped), ColourChoice{});
    EXPECT_FALSE(std::filesystem::exists(scratch_ + "/probed"));
}

}  // namespace

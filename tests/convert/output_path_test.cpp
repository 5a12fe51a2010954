#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "convert/publish/result_names.h"

namespace {

TEST(OutputPath, ReplacesTheLastComponentsExtensionOrAppendsOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/v/clip.mp4", "/v/clip.webm"},
        {"/v/clip.MOV", "/v/clip.webm"},
        {"/v/a.b.mkv", "/v/a.b.webm"},
        {"/v/take.2/clip", "/v/take.2/clip.webm"},
        {"/v/.mp4", "/v/.mp4.webm"},
        {"/v/..mp4", "/v/..mp4.webm"},
        {"/v/.hidden.mp4", "/v/.hidden.webm"},
        {"/v/clip.", "/v/clip.webm"},
        {"/v/a..mp4", "/v/a..webm"},
        {"/v/clip.webm", "/v/clip.webm"},
        {"clip.mp4", "clip.webm"},
        {"/v/\xff\xfe.mp4", "/v/\xff\xfe.webm"},
        {std::string("/v/nul\0.mp4", 11), std::string("/v/nul\0.webm", 12)},
        {"/v/\u89c6\u9891.m4v", "/v/\u89c6\u9891.webm"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(output_path_for(input), output) << input;
    }
}

TEST(OutputPath, SourcesWithOneResultShareACollisionKey) {
    EXPECT_EQ(output_collision_key(output_path_for("/v/a.mp4")),
              output_collision_key(output_path_for("/v/a.mov")));
    EXPECT_NE(output_collision_key(output_path_for("/v/a.mp4")),
              output_collision_key(output_path_for("/w/a.mp4")));
#ifdef __APPLE__
    EXPECT_EQ(output_collision_key("/v/Clip.webm"), output_collision_key("/v/clip.webm"));
#else
    EXPECT_NE(output_collision_key("/v/Clip.webm"), output_collision_key("/v/clip.webm"));
#endif
}

}  // namespace

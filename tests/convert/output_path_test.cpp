#include <gtest/gtest.h>

#include <QString>
#include <cerrno>
#include <filesystem>
#include <string>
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

// Cleanup removes staged names, so no result may ever have one: not for
// hidden names, names that end in the staged suffix already, or long names
// whose staged names are cut to fit.
TEST(OutputPath, NoResultPathIsEverAStagedName) {
    const std::string long_name(251, 'a');
    std::string long_utf8;
    while (long_utf8.size() < 250) {
        long_utf8 += "\u89c6";
    }
    const std::vector<std::string> sources = {
        "/v/clip.mp4",
        "/v/.clip.webm.partial-0.mkv",
        "/v/.clip.webm.partial-0",
        "/v/.clip.webm.partial-0.webm",
        "/v/clip.webm.partial-7",
        "/v/.partial-1",
        "/v/..partial-2.mp4",
        "/v/.mp4",
        "/v/" + long_name + ".mp4",
        "/v/" + long_name,
        "/v/" + long_utf8 + ".mov",
        "/v/" + std::string(133, 'b') + ".mkv",
        "clip.partial-3",
    };
    for (const std::string& source : sources) {
        const std::string result = output_path_for(source);
        EXPECT_FALSE(is_staged_name(result)) << result;
        // 143: eCryptfs, where a result name that fits may leave no room
        // for the staged name's dot and suffix.
        for (const std::size_t name_max : {std::size_t{255}, std::size_t{143}}) {
            for (int slot = 0; slot < kStagedSlots; ++slot) {
                const std::string staged = staged_result_path(result, slot, name_max);
                EXPECT_TRUE(is_staged_name(staged)) << staged;
                EXPECT_NE(staged, result);
                EXPECT_LE(staged.size() - staged.rfind('/') - 1, name_max) << staged;
            }
        }
    }
}

// A staged name cut to fit is cut between characters, whichever byte of a
// character the limit falls on, and keeps the result's name distinct by a
// hash; a file system that states a limit too short for that gets names of
// 64 bytes, which every one that can hold a video takes.
TEST(OutputPath, AStagedNameCutToFitStaysValidUtf8AndDistinct) {
    const auto valid_utf8 = [](const std::string& text) {
        return QString::fromUtf8(text).toUtf8().toStdString() == text;
    };
    for (const std::string prefix : {"", "a", "ab"}) {
        std::string name = prefix;
        while (name.size() < 300) {
            name += "\u89c6";
        }
        const std::string result = "/v/" + name + ".webm";
        for (const std::size_t name_max : {std::size_t{255}, std::size_t{143}, std::size_t{100}}) {
            const std::string staged = staged_result_path(result, 0, name_max);
            const std::string staged_name = staged.substr(3);
            EXPECT_TRUE(valid_utf8(staged_name)) << prefix.size() << " " << name_max;
            EXPECT_LE(staged_name.size(), name_max);
            EXPECT_NE(staged, staged_result_path("/v/" + name + "x.webm", 0, name_max));
        }
    }
    for (const std::size_t tiny : {std::size_t{14}, std::size_t{30}}) {
        const std::string staged =
            staged_result_path("/v/" + std::string(200, 'c') + ".webm", 0, tiny);
        EXPECT_EQ(staged.size() - 3, 64U) << tiny;
        EXPECT_TRUE(is_staged_name(staged)) << staged;
        EXPECT_TRUE(staged.starts_with("/v/.ccc")) << staged;
    }
}

// A result name exactly as long as the folder's file system allows is one it
// takes; a byte more is one it refuses, before any work.
TEST(OutputPath, ANameAtTheLimitIsTakenAndOneByteMoreIsNot) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::size_t limit = longest_name_in_folder_of(folder + "/x");
    const std::string at_limit = folder + "/" + std::string(limit - 5, 'n') + ".webm";
    EXPECT_EQ(result_name_error(at_limit), 0);
    EXPECT_EQ(result_name_error(folder + "/n" + at_limit.substr(folder.size() + 1)), ENAMETOOLONG);
}

}  // namespace

// The fallbacks behind the exclusive rename, run through stand-ins for the
// calls the test's own file system always offers: each must move the file to
// its new name and leave nothing under the old one, and none may replace what
// stands at the new name.
#include "convert/publish/durable_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

int refused(const char*, const char*) {
    return EINVAL;
}
int no_links(const char*, const char*) {
    return EPERM;
}
int broken_disk(int) {
    return EIO;
}

// Gives each test its own folder, named after the process and the test, so that parallel runs do
// not touch each other's files.
class DurableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vc-durable-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a run that never reached TearDown
        // is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces any earlier content. The temporary stream closes at the end of its statement, so
    // the text is in the file before the path is returned.
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << text;
        return path;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path dir_;
};

TEST_F(DurableFiles, EveryFallbackMovesTheFileWithoutReplacingAnything) {
    DurableCalls link_only = platform_durable_calls();
    link_only.exclusive_rename = refused;
    // Copied after the rename was refused, so this table lacks both the exclusive rename and the
    // link.
    DurableCalls checked_rename_only = link_only;
    checked_rename_only.link = no_links;

    for (const DurableCalls* calls : std::initializer_list<const DurableCalls*>{
             &platform_durable_calls(), &link_only, &checked_rename_only}) {
        const ScopedDurableCalls scoped(*calls);
        const std::string from = file("staged", "whole");
        const std::string to = path("result.webm");
        fs::remove(to);

        ASSERT_EQ(rename_without_replacing(from, to), 0);
        EXPECT_EQ(read(to), "whole");
        // symlink_status does not follow links, so even a dangling link left under the old name
        // would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(from)));

        // Anything at the new name stays, a dangling link too.
        for (const bool dangling : {false, true}) {
            fs::remove(to);
            if (dangling) {
                fs::create_symlink(path("nowhere"), to);
            } else {
                file("result.webm", "theirs");
            }
            const std::string again = file("staged", "ours");
            EXPECT_EQ(rename_without_replacing(again, to), EEXIST);
            // A refused move must leave the source whole under its old name.
            EXPECT_EQ(read(again), "ours");
            if (dangling) {
                EXPECT_TRUE(fs::is_symlink(to));
                // Writing through the link would have created its target.
                EXPECT_FALSE(fs::exists(path("nowhere")));
            } else {
                EXPECT_EQ(read(to), "theirs");
            }
        }
        fs::remove(to);
    }
}

TEST_F(DurableFiles, AFailedFlushIsAnError) {
    // Both flushes report EIO: the file's must surface with that number, the folder's as any
    // std::system_error.
    const DurableCalls failing{refused, no_links, broken_disk, broken_disk};
    const ScopedDurableCalls scoped(failing);
    const std::string name = file("staged", "data");
    std::FILE* opened = std::fopen(name.c_str(), "r");
    ASSERT_NE(opened, nullptr);
    try {
        flush_to_storage(::fileno(opened));
        ADD_FAILURE() << "a file that could not be flushed counted as durable";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EIO);
    }
    std::fclose(opened);
    EXPECT_THROW(flush_folder_of(name), std::system_error);
}

}  // namespace

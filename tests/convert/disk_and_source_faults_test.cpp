// Faults that the real ffmpeg reports with exit status 0: a disk that fills up
// (a real tmpfs, too small for the result) and a source that ends early while
// ffmpeg reads it (sources cut before the run are rows of
// source_lengths_test's table). Each must end as a failure that says why,
// with no result and no staged file left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "convert/job/transcode_job.h"
#include "fake_ffmpeg_fixture.h"

namespace {

namespace fs = std::filesystem;

class DiskAndSourceFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vc-faults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
    }
    void TearDown() override {
        if (!mounted_.empty()) {
            ::umount2(mounted_.c_str(), MNT_DETACH);
        }
        if (passthrough_ != nullptr) {
            ::pclose(passthrough_);
        }
        fs::remove_all(scratch_);
    }

    std::string path(const std::string& name) const { return scratch_ + "/" + name; }

    // A clip of 25 frames a second; `options` go before the output.
    static void make_clip(const std::string& output, const std::string& size, int seconds,
                          const std::string& options = "") {
        const std::string duration = std::to_string(seconds);
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size +
                               ":rate=25:duration=" + duration + " -f lavfi -i sine=duration=" +
                               duration + " -c:v mpeg4 -c:a aac " + options + " '" + output + "'")
                                  .c_str()),
                  0);
    }

    // A tmpfs of `bytes` at `folder`; mounting needs root (CI runs as root).
    void mount_small_disk(const std::string& folder, std::uintmax_t bytes,
                          const std::string& more = "") {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes) + more;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            FAIL() << "this test mounts a small tmpfs to fill it up, which needs root or "
                      "CAP_SYS_ADMIN: mount: "
                   << std::strerror(errno);
        }
        mounted_ = folder;
    }

    // Fills the file system of `folder` to its last byte, or to its last
    // inode, with files of its own.
    static void fill_up(const std::string& folder) {
        const std::string filler = folder + "/filler";
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
        }
        std::fclose(file);
        // The last bytes of a block that no longer fits whole.
        file = std::fopen(filler.c_str(), "ab");
        while (file != nullptr && std::fputc('x', file) != EOF && std::fflush(file) == 0) {
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    static void use_every_inode(const std::string& folder) {
        for (int n = 0;; ++n) {
            const std::string name = folder + "/inode-" + std::to_string(n);
            std::FILE* file = std::fopen(name.c_str(), "wb");
            if (file == nullptr) {
                ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
                return;
            }
            std::fclose(file);
        }
    }

    // `root` served at `folder` by a FUSE passthrough whose statfs reports
    // not a block free, as some FUSE and network file systems always do.
    void mount_zero_free_passthrough(const std::string& root, const std::string& folder) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            GTEST_SKIP() << "this test mounts a FUSE file system, and this machine has no "
                            "/dev/fuse (a container without the device, say)";
        }
        if (::geteuid() != 0) {
            GTEST_SKIP() << "this test mounts a FUSE file system without fusermount, which "
                            "needs root";
        }
        fs::create_directory(folder);
        const std::string command =
            "/usr/bin/python3 '" ZERO_FREE_DISK "' '" + root + "' '" + folder + "'";
        passthrough_ = ::popen(command.c_str(), "r");
        ASSERT_NE(passthrough_, nullptr);
        std::array<char, 64> line{};
        ASSERT_NE(std::fgets(line.data(), line.size(), passthrough_), nullptr)
            << "the passthrough did not start (python3-fusepy is in TEST_PACKAGES)";
        ASSERT_EQ(std::string(line.data()), "mounted\n");
        mounted_ = folder;
    }

    static std::set<std::string> names_in(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static JobOutcome convert(const std::string& input, const PrintLine& print) {
        TestBatch batch;
        return run_transcode_job(input, print, batch.shared());
    }
    static JobOutcome convert(const std::string& input) {
        Recorder recorder;
        return convert(input, recorder.printer());
    }

private:
    std::string scratch_;
    std::string mounted_;
    std::FILE* passthrough_ = nullptr;
};

TEST_F(DiskAndSourceFaults, ADiskThatFillsUpFailsTheFile) {
    const std::string made = path("clip.mp4");
    make_clip(made, "320x240", 3);
    ASSERT_FALSE(HasFatalFailure());
    const std::string disk = path("disk");
    // Room for the source and a little more, not for its VP9 result (about
    // twice the source's size).
    mount_small_disk(disk, fs::file_size(made) + 96 * 1024);
    ASSERT_FALSE(HasFatalFailure());
    fs::copy_file(made, disk + "/clip.mp4");

    Recorder recorder;
    const JobOutcome outcome = convert(disk + "/clip.mp4", recorder.printer());
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english.rfind("the disk is full (", 0), 0U) << outcome.reason.english;
    // The hidden file is a name the person never saw.
    EXPECT_EQ(outcome.reason.english.find(".partial"), std::string::npos) << outcome.reason.english;
    ASSERT_FALSE(recorder.lines().empty());
    EXPECT_EQ(recorder.lines().back(),
              "\n\u274C Failed: " + disk + "/clip.mp4\n    " + outcome.reason.english + "\n");
    EXPECT_EQ(names_in(disk), std::set<std::string>{"clip.mp4"});
}

// A disk that was full before the run: the result cannot be written at all.
TEST_F(DiskAndSourceFaults, ADiskFullToItsLastByteFailsTheFile) {
    const std::string made = path("clip.mp4");
    make_clip(made, "160x120", 1);
    ASSERT_FALSE(HasFatalFailure());
    const std::string disk = path("disk");
    mount_small_disk(disk, 4 * 1024 * 1024);
    ASSERT_FALSE(HasFatalFailure());
    fs::copy_file(made, disk + "/clip.mp4");
    fill_up(disk);

    const JobOutcome outcome = convert(disk + "/clip.mp4");
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english.rfind("the disk is full (", 0), 0U) << outcome.reason.english;
    EXPECT_EQ(outcome.reason.chinese.rfind("磁盘已满（", 0), 0U) << outcome.reason.chinese;
    EXPECT_EQ(names_in(disk), (std::set<std::string>{"clip.mp4", "filler"}));
}

// Not even the staged file can be created: no inode is left. The person is
// told the disk is full, and the file counts as failed, not as one that
// could not be handled.
TEST_F(DiskAndSourceFaults, ADiskWithNoInodeLeftFailsTheFileAsFull) {
    const std::string made = path("clip.mp4");
    make_clip(made, "160x120", 1);
    ASSERT_FALSE(HasFatalFailure());
    const std::string disk = path("disk");
    mount_small_disk(disk, 4 * 1024 * 1024, ",nr_inodes=16");
    ASSERT_FALSE(HasFatalFailure());
    fs::copy_file(made, disk + "/clip.mp4");
    use_every_inode(disk);
    ASSERT_FALSE(HasFatalFailure());

    const JobOutcome outcome = convert(disk + "/clip.mp4");
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english, "the disk is full (No space left on device)");
    EXPECT_EQ(outcome.reason.chinese, "磁盘已满（No space left on device）");
}

// A file system that always reports no free block: the result reached the
// disk whole, ffmpeg succeeded and the result reads back as long as its
// source, so it is kept.
TEST_F(DiskAndSourceFaults, AFileSystemThatReportsNoFreeBlockKeepsAWholeResult) {
    const std::string backing = path("backing");
    fs::create_directory(backing);
    make_clip(backing + "/clip.mp4", "160x120", 2);
    ASSERT_FALSE(HasFatalFailure());
    const std::string disk = path("disk");
    mount_zero_free_passthrough(backing, disk);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }

    const JobOutcome outcome = convert(disk + "/clip.mp4");
    EXPECT_EQ(outcome.result, JobResult::converted) << outcome.reason.english;
    EXPECT_EQ(names_in(backing), (std::set<std::string>{"clip.mp4", "clip.webm"}));
}

// The source is cut while ffmpeg reads it, as when a USB stick is pulled or a
// download it was reading is truncated: ffmpeg reaches an early end of input.
TEST_F(DiskAndSourceFaults, ASourceCutDuringTheRunFailsTheFile) {
    const std::string input = path("long.mp4");
    make_clip(input, "160x120", 20, "-movflags +faststart");
    ASSERT_FALSE(HasFatalFailure());
    const std::uintmax_t cut_to = fs::file_size(input) / 4;

    std::once_flag cut;
    Recorder recorder;
    const PrintLine record = recorder.printer();
    const JobOutcome outcome = convert(input, [&](std::string_view line) {
        if (line.starts_with("Processing ")) {
            std::call_once(cut, [&] { fs::resize_file(input, cut_to); });
        }
        record(line);
    });
    EXPECT_EQ(outcome.result, JobResult::failed);
    EXPECT_EQ(outcome.reason.english.rfind("the source ends early: ", 0), 0U)
        << outcome.reason.english;
    EXPECT_TRUE(outcome.reason.english.ends_with(" s of 20.00 s converted"))
        << outcome.reason.english;
    EXPECT_EQ(names_in(path("")), std::set<std::string>{"long.mp4"});
}

}  // namespace

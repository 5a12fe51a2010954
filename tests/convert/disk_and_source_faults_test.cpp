// Faults that the real ffmpeg reports with exit status 0: a disk that fills up
// (a real tmpfs, too small for the result) and a source that ends early while
// ffmpeg reads it (sources cut before the run are rows of
// source_lengths_test's table). Each must end as a failure that says why,
// with no result and no staged file left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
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
    void mount_small_disk(const std::string& folder, std::uintmax_t bytes) {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            FAIL() << "this test mounts a small tmpfs to fill it up, which needs root or "
                      "CAP_SYS_ADMIN: mount: "
                   << std::strerror(errno);
        }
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

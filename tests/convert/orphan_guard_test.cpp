// A program killed outright (SIGKILL) leaves no encoder or reader running,
// and the link folders a dead program left are removed by the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/job/captions_link.h"
#include "convert/process/encoder_process.h"
#include "convert/process/helper_process.h"

namespace {

// Whether a process is gone. The test is the subreaper of the driver's
// orphans, so a dead one is reaped here rather than left a zombie that still
// answers kill(pid, 0).
bool gone(pid_t pid) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    return reaped == pid || (::kill(pid, 0) != 0 && errno == ESRCH);
}

// Polls until every process is gone; false if one is still there after a
// ceiling far beyond the few seconds it takes, which only ends a hang.
bool all_end(const std::vector<pid_t>& pids) {
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        bool any = false;
        for (pid_t pid : pids) {
            any = any || !gone(pid);
        }
        if (!any) {
            return true;
        }
        if (std::chrono::steady_clock::now() > ceiling) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The driver: starts a real encoder mid-encode and the real reader, from a
// worker thread that then ends as a batch's workers do, sends their pids
// and waits to be killed.
[[noreturn]] void drive(int report) {
    std::optional<EncoderProcess> encoder;
    std::optional<HelperProcess> reader;
    std::thread worker([&] {
        encoder.emplace(
            EncoderProcess::start({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc=size=64x64:rate=5", "-f", "null", "-"}));
        reader.emplace(HelperProcess::start(READER_PATH));
    });
    worker.join();
    const std::array<pid_t, 2> pids{encoder->pid(), reader->pid()};
    if (::write(report, pids.data(), sizeof pids) != static_cast<ssize_t>(sizeof pids)) {
        ::_exit(1);
    }
    for (;;) {
        ::pause();
    }
}

TEST(OrphanGuard, AKilledProgramLeavesNoEncoderOrReaderRunning) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t driver = ::fork();
    ASSERT_GE(driver, 0);
    if (driver == 0) {
        ::close(ends[0]);
        drive(ends[1]);
    }
    ::close(ends[1]);
    std::array<pid_t, 2> pids{};
    const ssize_t got = ::read(ends[0], pids.data(), sizeof pids);
    ::close(ends[0]);
    if (got != static_cast<ssize_t>(sizeof pids)) {
        ::kill(driver, SIGKILL);
        ::waitpid(driver, nullptr, 0);
        FAIL() << "the driver started no encoder and reader";
    }
    // Both outlived the thread that started them.
    EXPECT_EQ(::kill(pids[0], 0), 0) << "encoder";
    EXPECT_EQ(::kill(pids[1], 0), 0) << "reader";

    ASSERT_EQ(::kill(driver, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(driver, &status, 0), driver);
    EXPECT_TRUE(all_end({pids[0], pids[1]}));
    for (pid_t pid : pids) {
        if (!gone(pid)) {
            ::kill(pid, SIGKILL);
        }
    }
    // The driver's guard, ours too now, went with its group.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// A folder for a captions link as a program with this pid makes it.
std::string link_folder(pid_t pid, const std::string& suffix) {
    const std::string folder = "/tmp/vc-captions-" + std::to_string(pid) + "-" + suffix;
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory_symlink("/nonexistent", folder + "/source");
    return folder;
}

TEST(OrphanGuard, TheNextProgramRemovesOnlyTheLinkFoldersOfProgramsThatAreGone) {
    // A pid that was in use and is no more.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // Another program, still running.
    const pid_t alive = ::fork();
    ASSERT_GE(alive, 0);
    if (alive == 0) {
        for (;;) {
            ::pause();
        }
    }
    const std::string stale = link_folder(dead, "Ab3dE9");
    const std::string in_use = link_folder(alive, "Zz9yY8");
    // A dead program's folder that holds more than its link is not ours to
    // empty.
    const std::string crowded = link_folder(dead, "Qq1wW2");
    std::filesystem::create_directory(crowded + "/other");
    // A name of another form.
    const std::string other = "/tmp/vc-captions-" + std::to_string(dead) + "x";
    std::filesystem::create_directory(other);

    const std::optional<CaptionsLink> link = CaptionsLink::make("/dev/null");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->path().starts_with("/tmp/vc-captions-" + std::to_string(::getpid()) + "-"))
        << link->path();
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::is_symlink(in_use + "/source"));
    EXPECT_TRUE(std::filesystem::is_directory(crowded));
    EXPECT_TRUE(std::filesystem::is_directory(other));

    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    for (const std::string& folder : {in_use, crowded, other}) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

}  // namespace

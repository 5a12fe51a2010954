// Pausing a batch's encoders: each one stopped where it is and let go on, no
// new one started meanwhile, the group's guard left running, and a stop while
// paused ending them as it does running ones.
#include "convert/process/running_encoders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <future>
#include <optional>

#include "convert/process/orphan_guard.h"
#include "process_state.h"

namespace {

bool stopped(pid_t pid) {
    return process_state(pid) == 'T';
}

}  // namespace

TEST(RunningEncoders, PausesAndResumesEveryEncoderButNotTheGroupsGuard) {
    RunningEncoders encoders;
    std::optional<EncoderProcess> first = encoders.start({"sleep", "600"});
    std::optional<EncoderProcess> second = encoders.start({"sleep", "600"});
    ASSERT_TRUE(first && second);

    encoders.pause_all();
    EXPECT_TRUE(encoders.paused());
    EXPECT_TRUE(wait_until([&] { return stopped(first->pid()) && stopped(second->pid()); }));
    // The guard must stay free to kill the group should this process die,
    // and the readers in the group to answer.
    EXPECT_NE(process_state(guarded_process_group()), 'T');

    encoders.resume_all();
    EXPECT_FALSE(encoders.paused());
    EXPECT_TRUE(wait_until([&] { return !stopped(first->pid()) && !stopped(second->pid()); }));
}

// A job that comes to start its encoder while paused waits, and starts it on
// resuming: no file starts while the batch is paused.
TEST(RunningEncoders, HoldsAStartUntilResumed) {
    RunningEncoders encoders;
    encoders.pause_all();
    std::future<std::optional<EncoderProcess>> started = std::async(std::launch::async, [&] {
        return encoders.start({"sleep", "600"});
    });
    ASSERT_TRUE(wait_until([&] { return encoders.held() == 1; }));
    encoders.resume_all();
    std::optional<EncoderProcess> encoder = started.get();
    ASSERT_TRUE(encoder);
    EXPECT_NE(process_state(encoder->pid()), 'T');
    EXPECT_EQ(encoders.held(), 0U);
}

// SIGTERM waits in a stopped process until it runs again: the stop lets it
// run, so it ends on the request as a running one does; a held start starts
// nothing.
TEST(RunningEncoders, AStopWhilePausedEndsTheEncodersAndStartsNoMore) {
    RunningEncoders encoders;
    std::optional<EncoderProcess> encoder = encoders.start({"sleep", "600"});
    ASSERT_TRUE(encoder);
    encoders.pause_all();
    ASSERT_TRUE(wait_until([&] { return stopped(encoder->pid()); }));
    std::future<std::optional<EncoderProcess>> held = std::async(std::launch::async, [&] {
        return encoders.start({"sleep", "600"});
    });
    ASSERT_TRUE(wait_until([&] { return encoders.held() == 1; }));

    encoders.stop_all();
    EXPECT_FALSE(held.get().has_value());
    const int status = encoder->wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

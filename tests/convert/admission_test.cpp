/*
 * Checks how many encoders may run side by side under a memory budget and a pool size, first as
 * plain arithmetic and then between real threads. The table tests pass running and waiting
 * estimates to `admissible`, taking them from literals or from `encoder_peak_memory`, and check
 * that `plan_peak_memory` arrives at the same estimates from a probed source. The gate tests block
 * threads in `acquire` and let them through with `release`, which is given the estimate that was
 * acquired. They wait on `gate.waiting()` instead of sleeping, so each check runs in a known
 * state.
 */
#include "convert/batch/admission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/batch/encoder_memory.h"
#include "convert/batch/memory_budget.h"
#include "convert/batch/plan_memory.h"
#include "convert/plan/plan_encoding.h"
#include "convert/probe/probe_json.h"

namespace {

struct PolicyCase {
    const char* name;
    // nullopt means no memory limit at all, which differs from 0: a zero budget admits one job at
    // a time.
    std::optional<std::uint64_t> budget;
    // Estimates of the jobs already admitted; their number counts against `max_running` and their
    // sum against `budget`.
    std::vector<std::uint64_t> running;
    std::vector<std::uint64_t> waiting;
    std::size_t max_running;
    // How many jobs from the front of `waiting` may start now, not how many of them would fit in
    // some other order.
    std::size_t admitted;
};

TEST(Admission, StartsJobsInOrderWhileTheyFitTheBudgetAndThePool) {
    // Two of these add up to 2^64, which wraps to 0 in 64 bits; a plain sum would then seem to fit
    // any budget.
    constexpr std::uint64_t huge = std::uint64_t{1} << 63;
    // With budget 10, 6 running and {5, 1} waiting, 6 + 5 = 11 is too much, so the count stops at
    // 0 although 6 + 1 = 7 would fit. With nothing running, {15, 1} gives 1: the oversized job
    // starts, and nothing may join it.
    const PolicyCase cases[] = {
        {"no budget: the pool alone limits", std::nullopt, {}, {9, 9, 9, 9, 9, 9, 9, 9}, 6, 6},
        {"no budget, some running", std::nullopt, {9, 9}, {9, 9, 9, 9, 9, 9}, 6, 4},
        {"room for everything: the pool still limits", 1000, {}, {1, 1, 1, 1, 1, 1, 1, 1}, 6, 6},
        {"budget for two of three", 10, {}, {4, 4, 4}, 6, 2},
        {"budget for one more beside a running one", 10, {4}, {4, 4}, 6, 1},
        {"exactly the budget fits", 10, {5}, {5}, 6, 1},
        {"one over the budget does not", 10, {5}, {6}, 6, 0},
        {"a job over the whole budget runs alone", 10, {}, {15, 1}, 6, 1},
        {"nothing joins an oversized running job", 10, {15}, {1}, 6, 0},
        {"a small job does not pass a large first one", 10, {6}, {5, 1}, 6, 0},
        {"the pool bounds even what fits", 10, {1}, {1}, 1, 0},
        {"a full pool admits nothing", std::nullopt, {1, 1, 1, 1}, {1}, 4, 0},
        {"nothing waiting", 10, {}, {}, 6, 0},
        {"a zero budget still runs one at a time", 0, {}, {1, 1}, 6, 1},
        {"sums past 64 bits do not wrap", huge, {huge}, {huge}, 6, 0},
        {"running already over the budget", 10, {8, 8}, {1}, 6, 0},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admissible(c.budget, c.running, c.waiting, c.max_running), c.admitted);
    }
}

// Phone footage, mostly 4K and often HDR, on machines of each size: how many of
// six encoders start at once.
TEST(Admission, HowMany4kEncodersStartOnMachinesOfEachSize) {
    constexpr std::uint64_t gb = 1'000'000'000;
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    // The last argument is the number of logical processors, fixed at 8 so that the expected
    // counts do not depend on the machine running the test.
    const std::uint64_t hdr_4k = encoder_peak_memory(3840, 2160, 10, FilterPath::hdr_tonemap, 8);
    const std::uint64_t sdr_4k = encoder_peak_memory(3840, 2160, 8, FilterPath::plain, 8);
    const std::uint64_t sdr_4k_10_bits = encoder_peak_memory(3840, 2160, 10, FilterPath::plain, 8);
    const std::uint64_t sdr_1080 = encoder_peak_memory(1920, 1080, 8, FilterPath::plain, 8);
    struct MachineCase {
        const char* name;
        std::uint64_t memory;
        std::uint64_t estimate;
        std::size_t at_once;
    };
    const MachineCase cases[] = {
        {"8 GB, 4K HDR", 8 * gib, hdr_4k, 2},
        {"8 GB, 4K SDR", 8 * gib, sdr_4k, 2},
        {"8 GB, 4K 10-bit SDR: deeper samples, one", 8 * gib, sdr_4k_10_bits, 1},
        {"8 GB, 1080p: as before", 8 * gib, sdr_1080, 6},
        {"16 GB, 4K HDR", 16 * gib, hdr_4k, 4},
        {"32 GB, 4K HDR: as before", 32 * gib, hdr_4k, 6},
        {"a 1 GB container, 4K HDR: still one", 1 * gb, hdr_4k, 1},
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Six equal estimates against a pool of six: an answer of 6 means memory was not the
        // limit, a lower one that it was.
        const std::vector<std::uint64_t> six(6, c.estimate);
        EXPECT_EQ(admissible(memory_budget(c.memory), {}, six, 6), c.at_once);
    }
}

// The estimate of a source's encoder follows its plan: the costliest stage of
// the chain the planner gives it, the source's size and its depth.
TEST(Admission, EstimatesEachPlanByItsCostliestStageSizeAndDepth) {
    struct PlanCase {
        const char* name;
        // Only the members of the JSON object, without braces: the loop below puts them after
        // `index` and `type` and closes the object.
        const char* video;  // the probe's video stream, as the reader answers
        int width;
        int height;
        int bit_depth;
        FilterPath path;
    };
    const PlanCase cases[] = {
        {"4K BT.709 phone clip", R"("width": 3840, "height": 2160, "pixel_format": "yuv420p",
            "matrix": "bt709", "transfer": "bt709", "primaries": "bt709")",
         3840, 2160, 8, FilterPath::plain},
        {"10-bit BT.709", R"("width": 3840, "height": 2160, "pixel_format": "yuv420p10le",
            "matrix": "bt709", "transfer": "bt709", "primaries": "bt709")",
         3840, 2160, 10, FilterPath::plain},
        {"12-bit 4:2:2", R"("width": 1920, "height": 1080, "pixel_format": "yuv422p12le",
            "matrix": "bt709", "transfer": "bt709", "primaries": "bt709")",
         1920, 1080, 12, FilterPath::plain},
        {"HDR10, tone-mapped", R"("width": 3840, "height": 2160, "pixel_format": "yuv420p10le",
            "matrix": "bt2020nc", "transfer": "smpte2084",
            "primaries": "bt2020")",
         3840, 2160, 10, FilterPath::hdr_tonemap},
        {"HLG, tone-mapped", R"("width": 1920, "height": 1080, "pixel_format": "yuv420p10le",
            "matrix": "bt2020nc", "transfer": "arib-std-b67",
            "primaries": "bt2020")",
         1920, 1080, 10, FilterPath::hdr_tonemap},
        {"BT.601 DVD, converted by zscale",
         R"("width": 720, "height": 480, "pixel_format": "yuv420p",
            "matrix": "smpte170m", "transfer": "smpte170m",
            "primaries": "smpte170m")",
         720, 480, 8, FilterPath::zscale},
        {"interlaced BT.709", R"("width": 1920, "height": 1080, "pixel_format": "yuv420p",
            "field_order": "tt", "matrix": "bt709", "transfer": "bt709",
            "primaries": "bt709")",
         1920, 1080, 8, FilterPath::deinterlace},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SourceProbe> probe = parse_source_probe(
            std::string(R"({"streams": [{"index": 0, "type": "video", )") + c.video + "}]}");
        ASSERT_TRUE(probe);
        // Expected values come from the estimator, not from byte counts, so this checks which
        // size, depth and path the plan leads to and survives a retuning of the memory model.
        EXPECT_EQ(plan_peak_memory(probe, plan_encoding(probe, true), 8),
                  encoder_peak_memory(c.width, c.height, c.bit_depth, c.path, 8));
    }
    // Unprobed: the commonest kind, 1080p 8-bit on the plain path.
    EXPECT_EQ(plan_peak_memory(std::nullopt, EncoderPlan{}, 8),
              encoder_peak_memory(1920, 1080, 8, FilterPath::plain, 8));
}

// Waits, without a time limit of its own, until `done` holds.
template <typename Condition>
void until(Condition done) {
    // The condition must be made true by another thread; if that never happens, the test hangs
    // here instead of failing.
    while (!done()) {
        std::this_thread::yield();
    }
}

TEST(AdmissionGate, AJobThatDoesNotFitWaitsForARelease) {
    AdmissionGate gate(10, 6);
    gate.acquire(6);
    std::atomic<bool> admitted{false};
    std::thread second([&] {
        gate.acquire(6);
        admitted = true;
        gate.release(6);
    });
    // Without this wait the next check could pass merely because the thread had not yet reached
    // the gate. Once it is counted as waiting, 6 + 6 = 12 over a budget of 10 is what holds it
    // back.
    until([&] { return gate.waiting() == 1; });
    EXPECT_FALSE(admitted);
    gate.release(6);
    second.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(gate.waiting(), 0u);
}

// All on one thread: a gate that refused an oversized job would block here for good. The second
// round shows that the release left the gate idle again.
TEST(AdmissionGate, AJobLargerThanTheBudgetRunsWhenNothingElseDoes) {
    AdmissionGate gate(10, 6);
    gate.acquire(100);
    gate.release(100);
    gate.acquire(100);
    gate.release(100);
}

TEST(AdmissionGate, ALaterSmallJobDoesNotPassAWaitingLargeOne) {
    AdmissionGate gate(10, 6);
    gate.acquire(6);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> small_admitted{false};
    std::thread large([&] {
        gate.acquire(5);
        const std::lock_guard lock(mutex);
        order.push_back(5);
    });
    // The large job has to be queued before the small thread exists, or the small one could
    // rightly be admitted first.
    until([&] { return gate.waiting() == 1; });
    std::thread small([&] {
        gate.acquire(1);
        small_admitted = true;
        const std::lock_guard lock(mutex);
        order.push_back(1);
    });
    // The small job fits beside the running one; it must queue all the same.
    until([&] { return gate.waiting() == 2 || small_admitted; });
    // The wait above also ends on a wrong admission, so that a gate letting the small job pass
    // fails here instead of hanging.
    EXPECT_FALSE(small_admitted);
    // Once the running one ends, both fit: the order in which the two threads
    // then record themselves is the scheduler's, not the gate's.
    gate.release(6);
    large.join();
    small.join();
    EXPECT_EQ(order.size(), 2u);
    // The two threads end without releasing, so their shares are given back here; a release need
    // not come from the thread that acquired.
    gate.release(5);
    gate.release(1);
}

// Jobs reach the gate as their probes end; their encoders start as the
// sources were chosen, and a source that never asks (skipped) holds no one up.
TEST(AdmissionGate, StartsEncodersInSelectionOrderWhateverOrderTheyAsk) {
    // Four places, 0 to 3. Each job asks for 6 of 10, so no two can run together and the order of
    // admission shows in `order`.
    AdmissionGate gate(10, 6, 4);
    std::mutex mutex;
    std::vector<std::size_t> order;
    const auto ask = [&](std::size_t place) {
        // `place` is captured by value because the parameter is gone once `ask` returns, while the
        // thread still runs.
        return std::thread([&, place] {
            gate.acquire(6, place);
            {
                const std::lock_guard lock(mutex);
                order.push_back(place);
            }
            // Released only after the place is recorded; the other way round, the next job could
            // write its place first.
            gate.release(6);
        });
    };
    std::thread last = ask(3);
    until([&] { return gate.waiting() == 1; });
    std::thread third = ask(2);
    until([&] { return gate.waiting() == 2; });
    // Place 0 gets in at once although places 3 and 2 asked earlier, since they must wait for
    // their turn.
    gate.acquire(6, 0);
    // Place 1 never asks; until it is passed, places 2 and 3 stay held behind it even with the
    // budget free.
    gate.pass(1);
    gate.release(6);
    last.join();
    third.join();
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 3}));
}

TEST(AdmissionGate, ManyThreadsNeverExceedTheBudgetOrThePoolAndAllFinish) {
    constexpr std::uint64_t budget = 10;
    constexpr std::size_t pool = 3;
    AdmissionGate gate(budget, pool);
    std::mutex mutex;
    std::uint64_t used = 0;
    std::size_t running = 0;
    std::size_t most_running = 0;
    bool overran = false;
    // The 12 exceeds the whole budget, so the run also covers jobs that must be alone.
    const std::vector<std::uint64_t> estimates{1, 4, 7, 12, 3, 5, 2, 9};
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < estimates.size(); ++w) {
        workers.emplace_back([&, w] {
            for (std::size_t round = 0; round < 200; ++round) {
                // Shifts by one each round, so every worker goes through all eight estimates, 25
                // times each in 200 rounds.
                const std::uint64_t estimate = estimates[(w + round) % estimates.size()];
                gate.acquire(estimate);
                {
                    // The test's own tally goes up after `acquire` and down before `release`, so
                    // it never counts a job the gate does not hold, and an overrun seen here is a
                    // real one.
                    const std::lock_guard lock(mutex);
                    used += estimate;
                    ++running;
                    most_running = std::max(most_running, running);
                    // A single job may exceed the budget, hence the sum is checked only when two
                    // or more run.
                    overran = overran || running > pool || (running > 1 && used > budget);
                }
                // Yields while holding its share, giving other threads a chance to overlap with
                // it.
                std::this_thread::yield();
                {
                    const std::lock_guard lock(mutex);
                    used -= estimate;
                    --running;
                }
                gate.release(estimate);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Read without the mutex, which is sound only because all workers have been joined.
    EXPECT_FALSE(overran);
    EXPECT_LE(most_running, pool);
    EXPECT_EQ(gate.waiting(), 0u);
}

}  // namespace

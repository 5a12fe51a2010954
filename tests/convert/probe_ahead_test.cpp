// The look-ahead and the jobs share the probes: each source is probed exactly
// once, by whichever gets there first, and every job gets its own source's.
#include "convert/batch/probe_ahead.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A probe of source "0" that holds until the test lets it end, so that the
// test knows where the look-ahead is; the others end at once. Counts every
// probe, and which sources have been reported.
class HeldProbes {
public:
    explicit HeldProbes(std::size_t count) : probes_(count) {}

    ProbeAhead::Probe probe() {
        return [this](const std::string& source) {
            std::unique_lock lock(mutex_);
            ++probes_[std::stoul(source)];
            if (source == "0") {
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            return std::optional<SourceProbe>(SourceProbe{});
        };
    }
    ProbeAhead::Probed probed() {
        return [this](std::size_t source, const std::optional<SourceProbe>&) {
            const std::lock_guard lock(mutex_);
            reported_.insert(source);
            changed_.notify_all();
        };
    }
    void wait_until_holding() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return holding_; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void wait_until_reported(std::size_t source) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reported_.count(source) == 1; });
    }
    std::vector<int> counts() {
        const std::lock_guard lock(mutex_);
        return probes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> probes_;
    std::set<std::size_t> reported_;
    bool holding_ = false;
    bool released_ = false;
};

// Whether the thread is asleep in the kernel (a futex, a join), by its state.
bool sleeping(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'S';
}

std::vector<std::string> sources(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(std::to_string(i));
    }
    return names;
}

// A probe whose duration names the source it was made for.
SourceProbe probe_of(const std::string& source) {
    SourceProbe probe;
    probe.duration = std::stod(source);
    return probe;
}

TEST(ProbeAhead, ProbesEachWantedSourceOnceAndHandsItToItsJob) {
    std::vector<std::atomic<int>> probes(6);
    std::mutex mutex;
    std::vector<std::size_t> reported;
    ProbeAhead ahead(
        sources(6),
        [&](const std::string& source) {
            ++probes[std::stoul(source)];
            return std::optional<SourceProbe>(probe_of(source));
        },
        [](std::size_t source) { return source != 3; },
        [&](std::size_t source, const std::optional<SourceProbe>&) {
            std::lock_guard lock(mutex);
            reported.push_back(source);
        });
    ahead.start();
    // Taken in selection order, as the pool starts them: each one either
    // waits for the look-ahead or probes for itself.
    for (std::size_t source = 0; source < 6; ++source) {
        const std::optional<SourceProbe> probe = ahead.take(source);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->duration, static_cast<double>(source));
    }
    ahead.finish();
    for (std::size_t source = 0; source < 6; ++source) {
        EXPECT_EQ(probes[source].load(), 1) << source;
    }
    EXPECT_EQ(std::set<std::size_t>(reported.begin(), reported.end()).size(), 6U);
    EXPECT_EQ(reported.size(), 6U);
}

TEST(ProbeAhead, JobsOnSeveralThreadsRaceTheLookAheadWithoutAProbeTwice) {
    constexpr std::size_t kSources = 200;
    std::vector<std::atomic<int>> probes(kSources);
    ProbeAhead ahead(
        sources(kSources),
        [&](const std::string& source) {
            ++probes[std::stoul(source)];
            return std::optional<SourceProbe>(probe_of(source));
        },
        [](std::size_t) { return true; }, [](std::size_t, const std::optional<SourceProbe>&) {});
    ahead.start();
    std::atomic<std::size_t> next{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (std::size_t source = next++; source < kSources; source = next++) {
                const std::optional<SourceProbe> probe = ahead.take(source);
                if (!probe || probe->duration != static_cast<double>(source)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    ahead.finish();
    EXPECT_EQ(wrong.load(), 0);
    for (std::size_t source = 0; source < kSources; ++source) {
        EXPECT_EQ(probes[source].load(), 1) << source;
    }
}

TEST(ProbeAhead, FinishingBeforeTheEndStartsNoFurtherProbe) {
    std::atomic<int> probes{0};
    ProbeAhead ahead(
        sources(3),
        [&](const std::string&) {
            ++probes;
            return std::optional<SourceProbe>();
        },
        [](std::size_t) { return true; }, [](std::size_t, const std::optional<SourceProbe>&) {});
    ahead.finish();
    ahead.start();
    EXPECT_FALSE(ahead.take(0));
    EXPECT_EQ(probes.load(), 1);
}

// A job that probes its own source while the look-ahead is busy elsewhere
// marks it taken: the look-ahead, arriving there later, passes it by.
TEST(ProbeAhead, ASourceAJobProbedItselfIsNotProbedAgain) {
    HeldProbes probes(3);
    ProbeAhead ahead(
        sources(3), probes.probe(), [](std::size_t) { return true; }, probes.probed());
    ahead.start();
    probes.wait_until_holding();
    ASSERT_TRUE(ahead.take(1));
    probes.release();
    // Reported by the look-ahead, which has then been past source 1.
    probes.wait_until_reported(2);
    ahead.finish();
    EXPECT_EQ(probes.counts(), (std::vector<int>{1, 1, 1}));
}

// finish() while a look-ahead probe runs: that probe ends, and no other starts.
TEST(ProbeAhead, FinishingDuringAProbeStartsNoFurtherOne) {
    HeldProbes probes(3);
    ProbeAhead ahead(
        sources(3), probes.probe(), [](std::size_t) { return true; }, probes.probed());
    ahead.start();
    probes.wait_until_holding();
    std::atomic<pid_t> finisher{0};
    std::thread finishing([&] {
        finisher = static_cast<pid_t>(::syscall(SYS_gettid));
        ahead.finish();
    });
    // finish() has said so before it sleeps, waiting for the look-ahead to end.
    while (finisher == 0 || !sleeping(finisher)) {
        std::this_thread::yield();
    }
    probes.release();
    finishing.join();
    EXPECT_EQ(probes.counts(), (std::vector<int>{1, 0, 0}));
}

// Every source is probed first, so that the batch's length is known early, and
// only then surveyed, in order and once each; the jobs then take their
// probes surveyed.
TEST(ProbeAhead, ProbesEverySourceBeforeSurveyingAnyAndSurveysEachOnce) {
    constexpr std::size_t kSources = 20;
    std::mutex mutex;
    std::condition_variable surveyed_all;
    std::vector<std::string> steps;
    ProbeAhead ahead(
        sources(kSources),
        [&](const std::string& source) {
            std::lock_guard lock(mutex);
            steps.push_back("probe " + source);
            return std::optional<SourceProbe>(probe_of(source));
        },
        [](std::size_t) { return true; }, [](std::size_t, const std::optional<SourceProbe>&) {},
        [&](const std::string& source, SourceProbe& probe) {
            std::lock_guard lock(mutex);
            steps.push_back("survey " + source);
            probe.surveyed = true;
            surveyed_all.notify_all();
        });
    ahead.start();
    {
        std::unique_lock lock(mutex);
        surveyed_all.wait(lock, [&] { return steps.size() == 2 * kSources; });
    }
    for (std::size_t source = 0; source < kSources; ++source) {
        const std::optional<SourceProbe> probe = ahead.take(source);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->duration, static_cast<double>(source));
        EXPECT_TRUE(probe->surveyed) << source;
    }
    ahead.finish();
    std::vector<std::string> expected;
    for (const char* step : {"probe ", "survey "}) {
        for (std::size_t source = 0; source < kSources; ++source) {
            expected.push_back(step + std::to_string(source));
        }
    }
    EXPECT_EQ(steps, expected);
}

}  // namespace

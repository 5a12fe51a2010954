// The look-ahead and the jobs share the probes: each source is probed exactly
// once, by whichever gets there first, and every job gets its own source's.
#include "convert/batch/probe_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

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

}  // namespace

#include "convert/batch/batch_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "convert/batch/pool_size.h"

namespace {

using namespace std::chrono_literals;

// Long enough never to fire on a slow sanitizer build; it only turns a hang
// caused by a fault into a failure.
constexpr auto kPatience = 120s;

struct OnExit {
    std::function<void()> action;
    ~OnExit() { action(); }
};

std::optional<ProgressEvent> next_event(ProgressQueue& queue) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto event = queue.take()) {
            return event;
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

std::vector<std::string> file_names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back("/v/clip" + std::to_string(i) + ".mp4");
    }
    return names;
}

void expect_counts_then_marker(ProgressQueue& queue, std::size_t count) {
    for (std::size_t i = 1; i <= count; ++i) {
        auto event = next_event(queue);
        ASSERT_TRUE(event.has_value());
        ASSERT_FALSE(event->is_end_of_batch());
        EXPECT_EQ(event->count(), i);
    }
    auto marker = next_event(queue);
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->is_end_of_batch());
    EXPECT_FALSE(queue.take().has_value());
}

TEST(PoolSize, FollowsTheProcessorTable) {
    const std::map<std::optional<unsigned>, std::size_t> table = {
        {2, 4}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 6}, {16, 6}, {1, 1}, {std::nullopt, 1},
    };
    for (const auto& [processors, expected] : table) {
        EXPECT_EQ(pool_size(processors), expected) << "processors " << processors.value_or(0);
    }
}

TEST(BatchRunner, EmptySelectionPostsOnlyTheMarker) {
    ProgressQueue queue;
    BatchOutcomes outcomes{JobOutcome{}};
    BatchSources sources;
    run_batch(
        sources, 4,
        [](const std::string&) {
            ADD_FAILURE() << "no job expected";
            return JobOutcome{};
        },
        queue, outcomes);
    expect_counts_then_marker(queue, 0);
    EXPECT_TRUE(outcomes.empty());
}

// The first `expected` jobs hold until that many have run at once, so a pool
// that is too small times out; any job beyond the limit that starts meanwhile
// shows in the peak. Having been reached is what they wait for, not the count
// at the moment each wakes: by then a job of the wave may have ended.
TEST(BatchRunner, RunsAsManyJobsAtOnceAsThePoolSizeAllowsInSelectionOrder) {
    for (std::optional<unsigned> processors :
         {std::optional<unsigned>(3), std::optional(2u), std::optional(16u), std::optional(1u),
          std::optional<unsigned>()}) {
        const std::size_t expected = pool_size(processors);
        const auto files = file_names(2 * expected + 1);
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t live = 0;
        std::size_t peak = 0;
        bool wave_reached = false;
        std::vector<std::string> start_order;
        bool first_wave_met = true;

        ProgressQueue queue;
        BatchOutcomes outcomes;
        BatchSources sources(files);
        run_batch(
            sources, expected,
            [&](const std::string& file) {
                std::unique_lock lock(mutex);
                const bool first_wave = start_order.size() < expected;
                start_order.push_back(file);
                peak = std::max(peak, ++live);
                wave_reached = wave_reached || live >= expected;
                changed.notify_all();
                if (first_wave) {
                    first_wave_met &=
                        changed.wait_for(lock, kPatience, [&] { return wave_reached; });
                    lock.unlock();
                    std::this_thread::sleep_for(20ms);
                    lock.lock();
                }
                --live;
                return JobOutcome{};
            },
            queue, outcomes);

        EXPECT_TRUE(first_wave_met) << "processors " << processors.value_or(0);
        EXPECT_EQ(peak, expected) << "processors " << processors.value_or(0);
        if (expected == 1) {
            EXPECT_EQ(start_order, files);
        }
        expect_counts_then_marker(queue, files.size());
    }
}

// The second of three files ends first: it is counted only once the first has
// ended, and then at once.
TEST(BatchRunner, PostsCountsInSelectionOrderWhenJobsEndOutOfOrder) {
    const auto files = file_names(3);
    std::map<std::string, std::promise<void>> release;
    std::map<std::string, std::shared_future<void>> released;
    for (const auto& file : files) {
        released[file] = release[file].get_future().share();
    }
    std::promise<void> second_ended;

    ProgressQueue queue;
    BatchOutcomes outcomes;
    std::thread batch([&] {
        BatchSources sources(files);
        run_batch(
            sources, 4,
            [&](const std::string& file) {
                released.at(file).wait();
                if (file == files[1]) {
                    second_ended.set_value();
                }
                return JobOutcome{};
            },
            queue, outcomes);
    });
    std::set<std::string> unreleased(files.begin(), files.end());
    auto let_end = [&](const std::string& file) {
        release[file].set_value();
        unreleased.erase(file);
    };
    // However the test leaves, no job is left waiting and the batch is joined.
    const OnExit release_all_and_join([&] {
        for (const auto& file : std::set(unreleased)) {
            let_end(file);
        }
        batch.join();
    });

    let_end(files[1]);
    second_ended.get_future().wait();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(queue.take().has_value());

    let_end(files[0]);
    for (std::size_t count : {1, 2}) {
        auto event = next_event(queue);
        ASSERT_TRUE(event && !event->is_end_of_batch());
        EXPECT_EQ(event->count(), count);
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(queue.take().has_value());

    let_end(files[2]);
    auto third = next_event(queue);
    ASSERT_TRUE(third && !third->is_end_of_batch());
    EXPECT_EQ(third->count(), 3u);
    auto marker = next_event(queue);
    ASSERT_TRUE(marker && marker->is_end_of_batch());
}

// Standard error goes to a temporary file for as long as this lives.
class CapturedStandardError {
public:
    CapturedStandardError() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~CapturedStandardError() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text += static_cast<char>(c);
        }
        return text;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_;
    int saved_;
};

// An error escaping a job is told on standard error, and the batch goes on as
// if that file had finished: every count and the marker still come, and each
// file's outcome, the escaped errors included, is there in selection order.
TEST(BatchRunner, ReportsAnEscapingErrorAndCarriesOn) {
    const auto files = file_names(4);
    std::vector<std::string> ran;
    std::mutex mutex;
    ProgressQueue queue;
    BatchOutcomes outcomes;
    CapturedStandardError standard_error;
    BatchSources sources(files);
    run_batch(
        sources, 1,
        [&](const std::string& file) {
            {
                std::lock_guard lock(mutex);
                ran.push_back(file);
            }
            if (file == files[1]) {
                throw std::runtime_error("console gone");
            }
            if (file == files[2]) {
                throw 42;
            }
            return JobOutcome{JobResult::converted, file, "out-" + file, {}, {}};
        },
        queue, outcomes);
    EXPECT_EQ(standard_error.text(), "Unexpected error while converting " + files[1] +
                                         ": console gone\n"
                                         "Unexpected error while converting " +
                                         files[2] + "\n");
    EXPECT_EQ(ran, files);
    expect_counts_then_marker(queue, files.size());

    ASSERT_EQ(outcomes.size(), files.size());
    const JobResult results[] = {JobResult::converted, JobResult::error, JobResult::error,
                                 JobResult::converted};
    const char* reasons[] = {"", "Unexpected error: console gone", "Unexpected error", ""};
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(outcomes[i].input_path, files[i]);
        EXPECT_EQ(outcomes[i].result, results[i]) << i;
        EXPECT_EQ(outcomes[i].reason.english, reasons[i]) << i;
    }
}

}  // namespace

#include "convert/batch/progress_queue.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ProgressQueue, TakeOnEmptyQueueReturnsAtOnce) {
    ProgressQueue queue;
    EXPECT_FALSE(queue.take().has_value());
}

TEST(ProgressQueue, EndOfBatchIsDistinctFromEveryCount) {
    EXPECT_TRUE(ProgressEvent::end_of_batch().is_end_of_batch());
    EXPECT_FALSE(ProgressEvent::finished_count(1).is_end_of_batch());
    EXPECT_NE(ProgressEvent::end_of_batch(), ProgressEvent::finished_count(1));
}

// One producer thread, one consumer thread: every event arrives once, in order.
TEST(ProgressQueue, KeepsOrderAcrossThreads) {
    constexpr std::size_t kCount = 20000;
    ProgressQueue queue;
    std::thread producer([&] {
        for (std::size_t i = 1; i <= kCount; ++i) {
            queue.put(ProgressEvent::finished_count(i));
        }
        queue.put(ProgressEvent::end_of_batch());
    });
    std::size_t expected = 1;
    for (;;) {
        auto event = queue.take();
        if (!event) {
            std::this_thread::yield();
            continue;
        }
        if (event->is_end_of_batch()) {
            break;
        }
        ASSERT_EQ(event->count(), expected);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kCount + 1);
}

TEST(ProgressQueue, SumsMediaTimeOverTheSourcesWhoseDurationIsKnown) {
    ProgressQueue queue;
    queue.start_media(3);
    EXPECT_EQ(queue.media_progress().timed_sources, 0U);
    queue.set_duration(0, 10);
    queue.set_duration(2, 30);
    queue.set_encoded(0, 4);
    queue.set_encoded(2, 45);  // past the stated duration
    queue.set_encoded(1, 5);   // no duration known: not counted
    MediaProgress progress = queue.media_progress();
    EXPECT_EQ(progress.sources, 3U);
    EXPECT_EQ(progress.timed_sources, 2U);
    // A source known to have no duration counts as timed, and adds nothing.
    queue.set_duration(1, 0);
    progress = queue.media_progress();
    EXPECT_EQ(progress.timed_sources, 3U);
    EXPECT_DOUBLE_EQ(progress.total_seconds, 40);
    EXPECT_DOUBLE_EQ(progress.encoded_seconds, 34);
    // A finished source counts whole, however far its encoder got.
    queue.finish_media(0);
    EXPECT_DOUBLE_EQ(queue.media_progress().encoded_seconds, 40);
    queue.start_media(1);
    EXPECT_DOUBLE_EQ(queue.media_progress().total_seconds, 0);
}

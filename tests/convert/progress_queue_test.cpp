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

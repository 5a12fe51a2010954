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

// What is still to do: each running encoder with its source's place, duration
// and last report (0 until it has reported), and the durations of the sources
// not started, in selection order; a finished source is in neither.
TEST(ProgressQueue, TellsWhatIsStillToDo) {
    ProgressQueue queue;
    queue.start_media(4);
    queue.set_duration(0, 10);
    queue.set_duration(1, 20);
    queue.set_duration(3, 40);
    queue.start_encoding(1);
    queue.start_encoding(3);
    queue.set_encoded(3, 4);
    MediaProgress progress = queue.media_progress();
    ASSERT_EQ(progress.encoding.size(), 2U);
    EXPECT_EQ(progress.encoding[0].source, 1U);
    EXPECT_DOUBLE_EQ(progress.encoding[0].duration, 20);
    EXPECT_DOUBLE_EQ(progress.encoding[0].encoded, 0);
    EXPECT_EQ(progress.encoding[1].source, 3U);
    EXPECT_DOUBLE_EQ(progress.encoding[1].encoded, 4);
    // Source 2's duration is not known yet.
    EXPECT_EQ(progress.waiting, (std::vector<double>{10, 0}));

    queue.finish_media(1);
    queue.finish_media(0);
    progress = queue.media_progress();
    ASSERT_EQ(progress.encoding.size(), 1U);
    EXPECT_EQ(progress.encoding[0].source, 3U);
    EXPECT_EQ(progress.waiting, (std::vector<double>{0}));
    // A source that ends without its encoder ever starting (skipped, say).
    queue.finish_media(2);
    EXPECT_TRUE(queue.media_progress().waiting.empty());
    queue.start_media(2);
    progress = queue.media_progress();
    EXPECT_TRUE(progress.encoding.empty());
    EXPECT_EQ(progress.waiting.size(), 2U);
}

// The window's list keeps its own copy of each source's state from the
// changes alone: each changed source once, in the order it first changed,
// with its state as it is now; a stopped source is not counted as done.
TEST(ProgressQueue, TellsEachSourcesChangesOnceAndCountsWhatReallyEnded) {
    ProgressQueue queue;
    queue.start_media(4);
    EXPECT_TRUE(queue.take_source_changes().empty());
    queue.set_duration(2, 50);
    queue.start_encoding(2);
    queue.set_encoded(2, 10);
    queue.set_outcome(0, JobResult::failed, "磁盘已满");
    queue.finish_media(0);
    queue.set_encoded(2, 20);
    std::vector<SourceChange> changes = queue.take_source_changes();
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0].source, 2U);
    EXPECT_EQ(changes[0].state.phase, SourceState::Phase::encoding);
    EXPECT_DOUBLE_EQ(changes[0].state.encoded, 20);
    EXPECT_DOUBLE_EQ(changes[0].state.duration, 50);
    EXPECT_EQ(changes[1].source, 0U);
    EXPECT_EQ(changes[1].state.phase, SourceState::Phase::ended);
    EXPECT_EQ(changes[1].state.result, JobResult::failed);
    EXPECT_EQ(changes[1].state.reason, "磁盘已满");
    EXPECT_TRUE(queue.take_source_changes().empty());

    queue.set_outcome(2, JobResult::stopped, {});
    queue.finish_media(2);
    queue.set_outcome(3, JobResult::skipped, {});
    queue.finish_media(3);
    changes = queue.take_source_changes();
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0].state.result, JobResult::stopped);
    const MediaProgress progress = queue.media_progress();
    EXPECT_EQ(progress.finished_sources, 3U);
    EXPECT_EQ(progress.ended_sources, 2U);
}

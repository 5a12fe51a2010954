// What the window says of a batch and its files, and which keys its start
// button keeps back, as tables: each row is a case a one-line slip in the code
// would get wrong.

#include <QTest>
#include <string>
#include <vector>

#include "app/batch/outcome_counts.h"
#include "app/window/early_key_guard.h"
#include "app/window/file_states.h"
#include "convert/batch/progress_queue.h"

// Checks the words and key rules behind the window as plain function calls, with no window open.
// Result lists become a headline and a notice, a source's state becomes its text in the list, and
// a key with its elapsed milliseconds becomes a yes or no. Qt Test runs a slot once for each row
// its _data partner adds, so column names and types must agree between the two. The one test
// without a table drives a ProgressQueue by hand and words the states it gives back.
Q_DECLARE_METATYPE(std::vector<JobResult>)

class WindowWordsTest : public QObject {
    Q_OBJECT

private slots:
    void tells_how_a_batch_ended_data();
    void tells_how_a_batch_ended();
    void words_a_file_s_state_data();
    void words_a_file_s_state();
    void reads_a_file_finished_untold_as_not_started();
    void keeps_the_start_keys_from_the_stop_data();
    void keeps_the_start_keys_from_the_stop();
};

void WindowWordsTest::tells_how_a_batch_ended_data() {
    QTest::addColumn<std::vector<JobResult>>("results");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("notice");
    using enum JobResult;
    // The vector's element type is deduced from the enumerators, which gives exactly the column's
    // std::vector<JobResult>. A skipped file counts as done here, not as a failure.
    QTest::newRow("all done") << std::vector{converted, skipped}
                              << QStringLiteral("所有转换已完成！")
                              << QStringLiteral("视频转换完成");
    QTest::newRow("one failed") << std::vector{converted, failed}
                                << QStringLiteral("转换已结束，1 个文件未能转换")
                                << QStringLiteral("1 个视频未能转换");
    // An error is worded and counted like a failure, and coming first in the list makes no
    // difference.
    QTest::newRow("one could not be processed")
        << std::vector{error, converted} << QStringLiteral("转换已结束，1 个文件未能转换")
        << QStringLiteral("1 个视频未能转换");
    // A stop is told as such, whatever else happened.
    QTest::newRow("stopped") << std::vector{converted, stopped, not_started}
                             << QStringLiteral("转换已停止") << QStringLiteral("视频转换已停止");
    QTest::newRow("stopped after a failure")
        << std::vector{failed, stopped} << QStringLiteral("转换已停止")
        << QStringLiteral("视频转换已停止");
    // No result here is a stop: not_started alone makes the ending a stopped one, and the two
    // failures go unmentioned.
    QTest::newRow("stopped before a failed file's turn")
        << std::vector{failed, error, not_started} << QStringLiteral("转换已停止")
        << QStringLiteral("视频转换已停止");
}

void WindowWordsTest::tells_how_a_batch_ended() {
    QFETCH(std::vector<JobResult>, results);
    QFETCH(QString, headline);
    QFETCH(QString, notice);
    BatchOutcomes outcomes;
    for (const JobResult result : results) {
        // The paths are the same for every outcome, since the rows differ only in their results.
        outcomes.push_back({result, "/v/a.mp4", "/v/a.webm", {}, {}});
    }
    const BatchEnding ending = batch_ending(outcomes);
    QCOMPARE(ending_headline(ending), headline);
    QCOMPARE(ending_notice(ending), notice);
}

void WindowWordsTest::words_a_file_s_state_data() {
    // Phase and result travel as ints and are cast back in the test, so neither enum has to be a
    // metatype.
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("encoded");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    using Phase = SourceState::Phase;
    const auto waiting = static_cast<int>(Phase::waiting);
    const auto encoding = static_cast<int>(Phase::encoding);
    const auto ended = static_cast<int>(Phase::ended);
    // A filler while a file waits or encodes, but the real result in the last row, where the phase
    // is ended.
    const auto none = static_cast<int>(JobResult::not_started);
    QTest::newRow("waiting") << waiting << 0.0 << 0.0 << none << QStringLiteral("等待");
    // A duration of 0 means no share can be worked out, so the text has no percentage even with 3
    // seconds encoded.
    QTest::newRow("duration unknown")
        << encoding << 0.0 << 3.0 << none << QStringLiteral("正在转换");
    // 4.29 of 10 is 42.9%, which rounding to the nearest would show as 43%.
    QTest::newRow("rounded down") << encoding << 10.0 << 4.29 << none
                                  << QStringLiteral("正在转换 42%");
    // Whole only once it has ended: the last frames are still being written.
    QTest::newRow("at its length")
        << encoding << 10.0 << 10.0 << none << QStringLiteral("正在转换 99%");
    // 10.4 of 10 would be 104%; the cap holds it at 99%.
    QTest::newRow("past its length")
        << encoding << 10.0 << 10.4 << none << QStringLiteral("正在转换 99%");
    QTest::newRow("converted") << ended << 10.0 << 10.0 << static_cast<int>(JobResult::converted)
                               << QStringLiteral("已转换");
    // Once ended, the result decides the text: 4 of 10 encoded shows no 40%.
    QTest::newRow("stopped") << ended << 10.0 << 4.0 << static_cast<int>(JobResult::stopped)
                             << QStringLiteral("已停止");
    QTest::newRow("not started") << ended << 0.0 << 0.0 << none << QStringLiteral("未开始");
}

void WindowWordsTest::words_a_file_s_state() {
    QFETCH(int, phase);
    QFETCH(double, duration);
    QFETCH(double, encoded);
    QFETCH(int, result);
    QFETCH(QString, text);
    SourceState state;
    state.phase = static_cast<SourceState::Phase>(phase);
    state.duration = duration;
    state.encoded = encoded;
    state.result = static_cast<JobResult>(result);
    QCOMPARE(file_state_text(state), text);
}

// A job that ends without saying how (an exception, a stop before its
// outcome) must not read as converted in the list.
void WindowWordsTest::reads_a_file_finished_untold_as_not_started() {
    ProgressQueue queue;
    queue.start_media(2);
    queue.start_encoding(0);
    queue.set_encoded(0, 5);
    // File 0 finishes with no set_outcome before it, while file 1 gets one without ever having
    // started to encode.
    queue.finish_media(0);
    queue.set_outcome(1, JobResult::converted, {});
    queue.finish_media(1);
    // Taken once after all the calls: several changes to a file come back as one entry with its
    // latest state.
    const std::vector<SourceChange> changes = queue.take_source_changes();
    QCOMPARE(changes.size(), std::size_t{2});
    QCOMPARE(changes[0].state.phase, SourceState::Phase::ended);
    QCOMPARE(file_state_text(changes[0].state), QStringLiteral("未开始"));
    QCOMPARE(file_state_text(changes[1].state), QStringLiteral("已转换"));
}

void WindowWordsTest::keeps_the_start_keys_from_the_stop_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<qint64>("since_ms");
    QTest::addColumn<bool>("held");
    // The braces give each value its column's exact type, which Qt Test checks as a row is filled.
    QTest::newRow("Return at once") << int{Qt::Key_Return} << qint64{0} << true;
    QTest::newRow("Enter at once") << int{Qt::Key_Enter} << qint64{0} << true;
    QTest::newRow("Space at once") << int{Qt::Key_Space} << qint64{0} << true;
    // A person's third Return comes well after 150 ms.
    QTest::newRow("Return after 0.5 s") << int{Qt::Key_Return} << qint64{500} << true;
    // With the next row this pins the limit: 999 ms is still held, 1000 ms no longer.
    QTest::newRow("Space just short of 1 s") << int{Qt::Key_Space} << qint64{999} << true;
    QTest::newRow("Return after 1 s") << int{Qt::Key_Return} << qint64{1000} << false;
    QTest::newRow("Space after 1 s") << int{Qt::Key_Space} << qint64{1000} << false;
    // Only the keys that could press the button are held, so Tab passes even at 0 ms.
    QTest::newRow("Tab at once") << int{Qt::Key_Tab} << qint64{0} << false;
}

void WindowWordsTest::keeps_the_start_keys_from_the_stop() {
    QFETCH(int, key);
    QFETCH(qint64, since_ms);
    QFETCH(bool, held);
    // The elapsed time is an argument, so the limit is tested to the millisecond without waiting.
    QCOMPARE(EarlyKeyGuard::holds(key, since_ms), held);
}

QTEST_APPLESS_MAIN(WindowWordsTest)

#include "window_words_test.moc"

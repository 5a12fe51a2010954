// What the caption says of a running batch, fed with the batch's figures at
// made-up times: no case depends on the clock.
#include "app/progress_caption.h"

#include <QTest>
#include <optional>
#include <vector>

namespace {

// One poll: when it ran, the media time the queue reported then and the files
// the bar counted.
struct Poll {
    double now;
    MediaProgress media;
    std::size_t finished = 0;
};

MediaProgress media(double encoded, double total, std::size_t timed = 2, std::size_t sources = 2) {
    return {encoded, total, timed, sources};
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Poll>)

class ProgressCaptionTest : public QObject {
    Q_OBJECT

private slots:
    void captions_a_batch_data();
    void captions_a_batch();
    void updates_at_most_once_a_second();
    void words_the_time_left_data();
    void words_the_time_left();
};

void ProgressCaptionTest::captions_a_batch_data() {
    QTest::addColumn<std::vector<Poll>>("polls");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("fraction");

    QTest::newRow("at the start nothing is known")
        << std::vector<Poll>{{0, media(0, 0, 0, 2)}}
        << QStringLiteral("正在转换 · 已完成 0 个，共 2 个") << 0.0;
    QTest::newRow("one length still unknown: files counted")
        << std::vector<Poll>{{3, media(30, 100, 1, 2), 1}}
        << QStringLiteral("正在转换 · 已完成 1 个，共 2 个") << 0.5;
    QTest::newRow("every length known: the share by media time, rounded down")
        << std::vector<Poll>{{2, media(84.9, 200)}} << QStringLiteral("正在转换 · 已完成 42%")
        << 0.4245;
    QTest::newRow("time left after the first seconds, from the rate so far")
        << std::vector<Poll>{{10, media(20, 200)}}
        << QStringLiteral("正在转换 · 已完成 10% · 剩余约 2 分钟") << 0.1;
    // 1180 s of media left at 2 s per second: 590 s; then a sudden leap to a
    // rate that alone would say 109 s moves the estimate a fifth of the way.
    QTest::newRow("one fast second moves the time left a little")
        << std::vector<Poll>{{10, media(20, 1200)}, {11, media(110, 1200)}}
        << QStringLiteral("正在转换 · 已完成 9% · 剩余约 8 分钟") << 110.0 / 1200;
    QTest::newRow("a steady rate counts down")
        << std::vector<Poll>{{10, media(20, 1200)}, {130, media(260, 1200)}}
        << QStringLiteral("正在转换 · 已完成 21% · 剩余约 8 分钟") << 260.0 / 1200;
    QTest::newRow("all encoded: nothing left to estimate")
        << std::vector<Poll>{{10, media(20, 200)}, {100, media(200, 200), 2}}
        << QStringLiteral("正在转换 · 已完成 100%") << 1.0;
}

void ProgressCaptionTest::captions_a_batch() {
    QFETCH(std::vector<Poll>, polls);
    QFETCH(QString, caption);
    QFETCH(double, fraction);

    ProgressCaption captions(2, 0);
    std::optional<BatchProgressView> view;
    for (const Poll& poll : polls) {
        view = captions.update(poll.now, poll.media, poll.finished);
        QVERIFY(view.has_value());
    }
    QCOMPARE(view->caption, caption);
    QCOMPARE(view->fraction, fraction);
}

void ProgressCaptionTest::updates_at_most_once_a_second() {
    ProgressCaption captions(1, 0);
    QVERIFY(captions.update(0.1, media(1, 10, 1, 1), 0).has_value());
    QVERIFY(!captions.update(0.2, media(2, 10, 1, 1), 0).has_value());
    QVERIFY(!captions.update(1.05, media(3, 10, 1, 1), 0).has_value());
    const std::optional<BatchProgressView> view = captions.update(1.15, media(4, 10, 1, 1), 0);
    QVERIFY(view.has_value());
    QCOMPARE(view->caption, QStringLiteral("正在转换 · 已完成 40%"));
}

void ProgressCaptionTest::words_the_time_left_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << 29.0 << QStringLiteral("剩余不到 1 分钟");
    QTest::newRow("about a minute") << 30.0 << QStringLiteral("剩余约 1 分钟");
    QTest::newRow("minutes, to the nearest") << 170.0 << QStringLiteral("剩余约 3 分钟");
    QTest::newRow("just under the hour") << 3580.0 << QStringLiteral("剩余约 1 小时");
    QTest::newRow("hours and minutes") << 5430.0 << QStringLiteral("剩余约 1 小时 31 分钟");
}

void ProgressCaptionTest::words_the_time_left() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(time_left_text(seconds), text);
}

QTEST_APPLESS_MAIN(ProgressCaptionTest)

#include "progress_caption_test.moc"

// What the caption says of a running batch, fed with the batch's figures at
// made-up times: no case depends on the clock. The time left is checked on
// batches recorded with the real ffmpeg (progress_series/, made by the bench's
// progress_recorder) and on made-up ones.
#include "app/batch/progress_caption.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "app/batch/steady_time_left.h"
#include "progress_series.h"

namespace {

// One poll: when it ran, the media time the queue reported then and the files
// the bar counted.
struct Poll {
    double now;
    MediaProgress media;
    std::size_t finished = 0;
};

MediaProgress media(double encoded, double total, std::size_t timed = 2, std::size_t sources = 2) {
    MediaProgress progress;
    progress.encoded_seconds = encoded;
    progress.total_seconds = total;
    progress.timed_sources = timed;
    progress.sources = sources;
    return progress;
}

MediaProgress encoding(MediaProgress progress, EncodingSource source) {
    progress.encoding.push_back(source);
    return progress;
}

MediaProgress waiting(MediaProgress progress, double duration) {
    progress.waiting.push_back(duration);
    return progress;
}

// Two encoders polled once a second for ten seconds: the first is past its
// start-up (a leap, then a second of media a second), the second has reported
// once and not moved since (a long look-ahead). Only half of them have a pace:
// not yet most.
std::vector<Poll> one_of_two_past_start_up() {
    std::vector<Poll> polls;
    for (int second = 0; second <= 10; ++second) {
        const double first = second == 0 ? 0.05 : second + 1.0;
        polls.push_back(
            {static_cast<double>(second),
             encoding(encoding(media(first + 0.05, 200), {0, 100, first}), {1, 100, 0.05})});
    }
    return polls;
}

// One file of a made-up batch: its duration, the media seconds its encoder
// encodes a second with a whole processor to itself, and how long the encoder
// takes to report a first time.
struct File {
    double duration;
    double pace = 1;
    double start_up = 1;
};

// A made-up batch on a machine with nothing else to do: two processors, of
// which one encoder keeps at most one and a half busy, shared evenly by the
// encoders running. Every duration is known at once; each file starts as
// soon as an encoder is free, in order; its encoder reports 0.05 s once its
// start-up is over, then, half a second later, leaps a second ahead (the
// audio that the muxer held back while the video filled its look-ahead), and
// from then on reports every half second, the time running a second ahead of
// its video up to the source's duration; it finishes once its video is done.
// From `busy_from` on, something else takes half of the machine.
ProgressSeries simulated_batch(const std::vector<File>& files, std::size_t encoders,
                               double busy_from = std::numeric_limits<double>::infinity()) {
    constexpr double kProcessors = 2;
    constexpr double kOneEncoderFills = 1.5;
    constexpr double kLead = 1;
    constexpr double kReportEvery = 0.5;
    constexpr double kStep = 0.01;
    struct Running {
        std::size_t source;
        double first_report;
        double video = 0;
        double next_report;
    };
    ProgressSeries series;
    series.sources = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        series.reports.push_back({0.2, ProgressSeries::Kind::duration, i, files[i].duration});
    }
    std::vector<Running> running;
    std::size_t next = 0;
    double now = 0.5;
    for (; next < files.size() || !running.empty(); now += kStep) {
        while (running.size() < encoders && next < files.size()) {
            series.reports.push_back({now, ProgressSeries::Kind::start, next, 0});
            const double first = now + files[next].start_up;
            running.push_back({next, first, 0, first + kReportEvery});
            series.reports.push_back({first, ProgressSeries::Kind::encoded, next, 0.05});
            ++next;
        }
        const double processors = now < busy_from ? kProcessors : kProcessors / 2;
        const double share =
            std::min(kOneEncoderFills, processors / static_cast<double>(running.size()));
        for (Running& encoder : running) {
            const File& file = files[encoder.source];
            if (now < encoder.first_report + kReportEvery) {
                continue;
            }
            encoder.video = std::min(file.duration, encoder.video + file.pace * share * kStep);
            if (now >= encoder.next_report) {
                series.reports.push_back({now, ProgressSeries::Kind::encoded, encoder.source,
                                          std::min(file.duration, encoder.video + kLead)});
                encoder.next_report += kReportEvery;
            }
            if (encoder.video >= file.duration) {
                series.reports.push_back({now, ProgressSeries::Kind::finish, encoder.source, 0});
            }
        }
        std::erase_if(running, [&](const Running& encoder) {
            return encoder.video >= files[encoder.source].duration;
        });
    }
    std::stable_sort(series.reports.begin(), series.reports.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    series.end = now;
    return series;
}

// The caption replayed on a series, with what the test checks of it: the
// time left shown, against the time that really was left, when the caption
// first reads 10, 25, 50 and 75 %, and the first value shown.
struct Replayed {
    std::optional<double> first_shown;
    double first_shown_at = 0;
    double first_truth = 0;
    std::vector<std::optional<double>> at_points;
    std::vector<double> truth_at_points;
    // How often the worded time left changed, and how often it went the other
    // way from its last change within a minute (up, then down, or down, then
    // up).
    int changes = 0;
    int reversals = 0;
    // How often the worded time left went up, and how often within the first
    // minutes after it was first shown.
    int rises = 0;
    int early_rises = 0;
    // Cases that must never happen, with the moment they did.
    QStringList faults;
};

const std::vector<int> kPoints = {10, 25, 50, 75};
// The checks hold from 25 % on: at 10 % a batch may not show a time left yet.
constexpr std::size_t kFirstChecked = 1;
constexpr double kFirstMinutes = 180;

Replayed replay_caption(const ProgressSeries& series) {
    Replayed replayed;
    replayed.at_points.resize(kPoints.size());
    replayed.truth_at_points.resize(kPoints.size());
    std::vector<bool> reached(kPoints.size(), false);
    ProgressCaption caption(series.sources);
    QString last_words;
    std::optional<double> last_shown;
    double last_at = 0;
    int last_direction = 0;
    double last_direction_at = 0;
    replay(series, [&](double now, const MediaProgress& media, std::size_t finished) {
        const std::optional<BatchProgressView> view = caption.update(now, media, finished);
        if (!view) {
            return;
        }
        if (view->seconds_left) {
            const QString words = time_left_text(*view->seconds_left);
            if (!last_words.isEmpty() && words != last_words) {
                ++replayed.changes;
                if (*view->seconds_left > *last_shown) {
                    ++replayed.rises;
                    if (now - replayed.first_shown_at < kFirstMinutes) {
                        ++replayed.early_rises;
                    }
                }
                // A correction beyond counting down, up or down; counting
                // down alone is none.
                const double corrected = *view->seconds_left - (*last_shown - (now - last_at));
                const int direction = corrected > 1 ? 1 : (corrected < -1 ? -1 : 0);
                if (direction != 0) {
                    if (last_direction == -direction && now - last_direction_at < 60) {
                        ++replayed.reversals;
                    }
                    last_direction = direction;
                    last_direction_at = now;
                }
            }
            last_words = words;
            last_shown = view->seconds_left;
            last_at = now;
        }
        const int percent = percent_shown(view->caption);
        const QString at = QStringLiteral("at %1 s").arg(now);
        if ((!media.encoding.empty() || !media.waiting.empty()) && percent >= 100) {
            replayed.faults << QStringLiteral("100% with something still to do, ") + at;
        }
        if (view->seconds_left && !replayed.first_shown) {
            const bool all_reported =
                std::all_of(media.encoding.begin(), media.encoding.end(),
                            [](const EncodingSource& source) { return source.encoded > 0; });
            if (!all_reported) {
                replayed.faults << QStringLiteral(
                                       "a first time left before every running "
                                       "encoder has reported, ") +
                                       at;
            }
            replayed.first_shown = view->seconds_left;
            replayed.first_shown_at = now;
            replayed.first_truth = series.end - now;
        }
        for (std::size_t i = 0; i < kPoints.size(); ++i) {
            if (percent >= kPoints[i] && !reached[i]) {
                reached[i] = true;
                replayed.at_points[i] = view->seconds_left;
                replayed.truth_at_points[i] = series.end - now;
            }
        }
    });
    return replayed;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Poll>)
Q_DECLARE_METATYPE(ProgressSeries)

class ProgressCaptionTest : public QObject {
    Q_OBJECT

private slots:
    void captions_a_batch_data();
    void captions_a_batch();
    void updates_at_most_once_a_second();
    void estimates_the_time_left_data();
    void estimates_the_time_left();
    void waits_for_every_running_encoder();
    void shows_a_time_left_that_counts_down();
    void never_turns_back_within_a_minute();
    void holds_in_the_last_minute_too();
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
    QTest::newRow("all encoded: nothing left to estimate")
        << std::vector<Poll>{{10, media(20, 200)}, {100, media(200, 200), 2}}
        << QStringLiteral("正在转换 · 已完成 100%") << 1.0;
    // A source whose duration is not known adds nothing to either sum.
    QTest::newRow("a source of unknown length still encoding: not 100%")
        << std::vector<Poll>{{100, encoding(media(200, 200), {1, 0, 35})}}
        << QStringLiteral("正在转换 · 已完成 99%") << 0.99;
    QTest::newRow("an encoder past its source's end: not 100% until it has ended")
        << std::vector<Poll>{{100, encoding(media(200, 200), {1, 100, 100.04})}}
        << QStringLiteral("正在转换 · 已完成 99%") << 0.99;
    // Between two files, nothing is being encoded, yet one is still to do.
    QTest::newRow("a source of unknown length still waiting: not 100%")
        << std::vector<Poll>{{100, waiting(media(200, 200), 0)}}
        << QStringLiteral("正在转换 · 已完成 99%") << 0.99;
    QTest::newRow("one of two encoders past its start-up: no time left yet")
        << one_of_two_past_start_up() << QStringLiteral("正在转换 · 已完成 5%") << 0.05525;
}

void ProgressCaptionTest::captions_a_batch() {
    QFETCH(std::vector<Poll>, polls);
    QFETCH(QString, caption);
    QFETCH(double, fraction);

    ProgressCaption captions(2);
    std::optional<BatchProgressView> view;
    for (const Poll& poll : polls) {
        view = captions.update(poll.now, poll.media, poll.finished);
        QVERIFY(view.has_value());
    }
    QCOMPARE(view->caption, caption);
    QCOMPARE(view->fraction, fraction);
}

void ProgressCaptionTest::updates_at_most_once_a_second() {
    ProgressCaption captions(1);
    QVERIFY(captions.update(0.1, media(1, 10, 1, 1), 0).has_value());
    QVERIFY(!captions.update(0.2, media(2, 10, 1, 1), 0).has_value());
    QVERIFY(!captions.update(1.05, media(3, 10, 1, 1), 0).has_value());
    const std::optional<BatchProgressView> view = captions.update(1.15, media(4, 10, 1, 1), 0);
    QVERIFY(view.has_value());
    QCOMPARE(view->caption, QStringLiteral("正在转换 · 已完成 40%"));
}

// Within `tolerance` of the truth when the caption first reads 25, 50 and
// 75 %, and the first value shown never more than 1.5 times the truth.
void ProgressCaptionTest::estimates_the_time_left_data() {
    QTest::addColumn<ProgressSeries>("series");
    QTest::addColumn<double>("tolerance");
    // Whether the batch's pace held or rose after its first minute: then the
    // time left shown must not rise in the first minutes.
    QTest::addColumn<bool>("never_slowed");

    // Recorded with the real ffmpeg on 2 processors shared with other
    // builds and tests (load averages of 9 to 27), four encoders: bench/run.sh
    // 8's 12 clips of 3 to 20 s at three frame sizes, with and without two
    // more encoders for the batch's first 20 s; and 16 clips of 2 to 8 s,
    // where each encoder's start-up is a large part of each file. The
    // average rate since the start said, at first, 2.06, 0.68, 1.27 and 1.55
    // times the truth, and at 75 % 0.80, 0.60, 0.67 and 1.01.
    QTest::newRow("recorded: mixed clips, loaded start")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/mixed_loaded_start_a.series") << 0.35 << true;
    QTest::newRow("recorded: mixed clips")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/mixed_b.series") << 0.35 << false;
    QTest::newRow("recorded: mixed clips, loaded start, loaded machine")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/mixed_loaded_start_b.series") << 0.35
        << false;
    QTest::newRow("recorded: short clips, loaded start")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/short_loaded_start.series") << 0.35 << true;
    // 12 clips of 2 to 12 s at two frame sizes, recorded by progress_recorder
    // while other builds and tests kept the load average between 15 and 25.
    QTest::newRow("recorded: busy machine, 12 clips")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/busy_machine.series") << 0.45 << false;
    QTest::newRow("recorded: busy machine, short batch")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/busy_start.series") << 0.35 << true;
    QTest::newRow("recorded: busy machine, short batch, loaded start")
        << ProgressSeries::read(PROGRESS_SERIES_DIR "/busy_loaded_start.series") << 0.35 << true;
    // Two encoders; the last file starts when both are done with theirs and
    // then runs alone: two thirds of the batch's time is its tail. The
    // remaining media time at the batch's pace would say three quarters of
    // the truth at 25 %.
    QTest::newRow("made up: a long file last, alone")
        << simulated_batch({{20}, {20}, {60}}, 2) << 0.3 << true;
    // Four encoders, files of four paces (frame sizes): the slow ones decide
    // when the batch ends.
    QTest::newRow("made up: mixed paces") << simulated_batch({{8, 0.3},
                                                              {3, 1},
                                                              {12, 0.15},
                                                              {20, 0.45},
                                                              {4, 0.3},
                                                              {3, 0.15},
                                                              {6, 1},
                                                              {16, 0.3},
                                                              {6, 0.15},
                                                              {12, 1},
                                                              {8, 0.15},
                                                              {10, 0.3}},
                                                             4)
                                          << 0.3 << true;
    // Encoders that need ten seconds before their first report: the old
    // average since the start counted them as encoding nothing.
    QTest::newRow("made up: slow start-ups")
        << simulated_batch({{30, 0.5, 10}, {30, 0.5, 10}, {30, 0.5, 10}, {30, 0.5, 10}}, 4) << 0.3
        << true;
}

void ProgressCaptionTest::estimates_the_time_left() {
    QFETCH(ProgressSeries, series);
    QFETCH(double, tolerance);
    QFETCH(bool, never_slowed);

    const Replayed replayed = replay_caption(series);
    // The replay's figures, for the README's table.
    QString figures =
        QStringLiteral("first %1").arg(*replayed.first_shown / replayed.first_truth, 0, 'f', 2);
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        figures +=
            QStringLiteral(", %1 % ").arg(kPoints[i]) +
            (replayed.at_points[i]
                 ? QString::number(*replayed.at_points[i] / replayed.truth_at_points[i], 'f', 2)
                 : QStringLiteral("none"));
    }
    qInfo(
        "shown / true: %s; %d changes, %d reversals within a minute, %d rises (%d in the "
        "first minutes)",
        qPrintable(figures), replayed.changes, replayed.reversals, replayed.rises,
        replayed.early_rises);
    QVERIFY2(replayed.faults.isEmpty(), qPrintable(replayed.faults.join(QStringLiteral("; "))));
    // A batch of under a minute may show nothing but its share: no estimate
    // of it settles before it is over.
    if (series.end < 60) {
        return;
    }
    QVERIFY(replayed.first_shown.has_value());
    // What a person reads: a short batch's "under a minute" is right
    // whatever the seconds behind it.
    const auto reads_as = [](double shown, double truth) {
        return time_left_text(shown) == time_left_text(truth);
    };
    QVERIFY2(*replayed.first_shown <= 1.6 * replayed.first_truth ||
                 reads_as(*replayed.first_shown, replayed.first_truth),
             qPrintable(QStringLiteral("first %1 s, truth %2 s")
                            .arg(*replayed.first_shown)
                            .arg(replayed.first_truth)));
    for (std::size_t i = kFirstChecked; i < kPoints.size(); ++i) {
        const std::optional<double> shown = replayed.at_points[i];
        const double truth = replayed.truth_at_points[i];
        // Nothing is shown before it can be trusted, which in a short batch
        // may be past its first quarter; never past half of it.
        if (!shown && kPoints[i] < 50) {
            continue;
        }
        QVERIFY2(shown.has_value(), qPrintable(QStringLiteral("nothing at %1 %").arg(kPoints[i])));
        QVERIFY2(std::fabs(*shown - truth) <= tolerance * truth || reads_as(*shown, truth),
                 qPrintable(QStringLiteral("at %1 %: %2 s, truth %3 s")
                                .arg(kPoints[i])
                                .arg(*shown)
                                .arg(truth)));
    }
    if (never_slowed) {
        QCOMPARE(replayed.early_rises, 0);
    }
}

// One encoder of three reports only after 40 s (a long look-ahead, a slow
// network source): until then nothing is shown, though the other two have
// long been going at their pace.
void ProgressCaptionTest::waits_for_every_running_encoder() {
    const ProgressSeries series = simulated_batch({{60}, {60}, {60, 1, 40}}, 3);
    std::optional<double> first_at;
    ProgressCaption caption(series.sources);
    replay(series, [&](double now, const MediaProgress& media, std::size_t finished) {
        const std::optional<BatchProgressView> view = caption.update(now, media, finished);
        if (view && view->seconds_left && !first_at) {
            first_at = now;
        }
    });
    QVERIFY(first_at.has_value());
    QVERIFY2(*first_at >= 0.5 + 40, qPrintable(QString::number(*first_at)));
}

// The value shown, fed estimates once a second (the caption's pace).
void ProgressCaptionTest::shows_a_time_left_that_counts_down() {
    SteadyTimeLeft steady;
    // An estimate that climbs as the encoders' start-ups end is not shown.
    for (int second = 0; second < 10; ++second) {
        QVERIFY(!steady.show(second, 300 + 20 * second).has_value());
    }
    // Once the end it foresees holds for kTrustSpan seconds, it is.
    std::optional<double> shown;
    double now = 10;
    for (; !shown; ++now) {
        shown = steady.show(now, 490 - (now - 10));
        QVERIFY(now <= 10 + SteadyTimeLeft::kTrustSpan);
    }
    const double first_at = now - 1;
    QCOMPARE(*shown, 490 - (first_at - 10));
    // In the first minutes, an estimate a little higher for a while only
    // counts the value down.
    const double first = *shown;
    for (; now < first_at + 40; ++now) {
        QCOMPARE(*steady.show(now, first + 60), first - (now - first_at));
    }
    // A dip of a few seconds is not followed; one that lasts kLowerFor is,
    // to the highest of its span.
    QCOMPARE(*steady.show(now, 300), first - (now - first_at));
    const double counted = first - (now + 1 - first_at);
    for (double dip = now + 1; dip <= now + SteadyTimeLeft::kLowerFor; ++dip) {
        steady.show(dip, counted - 50 - (dip - now));
    }
    now += SteadyTimeLeft::kLowerFor + 1;
    const std::optional<double> lowered = steady.show(now, counted - 50 - (now - (now - 1)));
    QVERIFY(*lowered < counted - 40);
    // The batch really slows: far above, long enough, then one rise.
    double risen = 0;
    int rises = 0;
    for (double last = *lowered; risen == 0 && now < first_at + 150; ++now) {
        const double value = *steady.show(now, 2 * *lowered);
        if (value > last) {
            ++rises;
            risen = value;
        }
        last = value;
    }
    QCOMPARE(rises, 1);
    QVERIFY(risen > 1.5 * *lowered);
}

// After the first minutes, an estimate that swings up and back down within a
// minute: the value shown goes up, then only counts down until a minute has
// passed; a change of more than a fifth is followed at once, as a real change
// of the batch's pace.
void ProgressCaptionTest::never_turns_back_within_a_minute() {
    SteadyTimeLeft steady;
    // Right from the start: shown once trusted, then counting down to 600.
    const double t = SteadyTimeLeft::kTrustSpan + SteadyTimeLeft::kFirstMinutes + 1;
    for (double now = 0; now < t; ++now) {
        steady.show(now, 600 + (t - now));
    }
    QCOMPARE(*steady.show(t, 600), 600.0);
    QCOMPARE(*steady.show(t + 1, 700), 700.0);
    QCOMPARE(*steady.show(t + 10, 640), 691.0);
    QCOMPARE(*steady.show(t + 30, 640), 671.0);
    // A minute on, down is followed: 10 minutes now, where 11 were shown.
    QCOMPARE(*steady.show(t + 71, 600), 600.0);
    // Up again within the minute: held, counting down.
    QCOMPARE(*steady.show(t + 72, 640), 599.0);
    // Up by far more than a fifth: the pace has changed.
    QCOMPARE(*steady.show(t + 73, 900), 900.0);
}

// Under a minute left, a fifth of the value shown is a few seconds: the hold
// is measured against a minute, or every jitter would turn the words back.
void ProgressCaptionTest::holds_in_the_last_minute_too() {
    SteadyTimeLeft steady;
    // Past the first minutes, counting down steadily to 100 s.
    const double t = SteadyTimeLeft::kTrustSpan + SteadyTimeLeft::kFirstMinutes + 1;
    for (double now = 0; now < t; ++now) {
        steady.show(now, 100 + (t - now));
    }
    QCOMPARE(*steady.show(t, 100), 100.0);
    // Down, from about 2 minutes to under 1.
    QCOMPARE(*steady.show(t + 10, 25), 25.0);
    // Up by 10 s within the minute: held, counting down.
    QCOMPARE(*steady.show(t + 20, 25), 15.0);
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

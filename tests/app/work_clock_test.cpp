// The clock the time left is worked out from: paused spans do not count as
// work, however they are paused and resumed.
#include "app/batch/work_clock.h"

#include <QTest>
#include <vector>

class WorkClockTest : public QObject {
    Q_OBJECT

private slots:
    void counts_only_the_time_at_work_data();
    void counts_only_the_time_at_work();
};

namespace {

// One step: at `now`, pause (+1), resume (-1) or only read (0); then the
// work time expected at `now`.
struct Step {
    double now;
    int change;
    double work;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

void WorkClockTest::counts_only_the_time_at_work_data() {
    QTest::addColumn<std::vector<Step>>("steps");
    QTest::newRow("never paused") << std::vector<Step>{{0, 0, 0}, {12.5, 0, 12.5}};
    QTest::newRow("stands still while paused")
        << std::vector<Step>{{10, +1, 10}, {400, 0, 10}, {500, -1, 10}, {530, 0, 40}};
    QTest::newRow("two pauses") << std::vector<Step>{
        {5, +1, 5}, {65, -1, 5}, {70, +1, 10}, {100, -1, 10}, {110, 0, 20}};
    // A key held down, or the notice's resume after the window's: the second
    // request changes nothing.
    QTest::newRow("paused twice, resumed twice")
        << std::vector<Step>{{5, +1, 5}, {50, +1, 5}, {60, -1, 5}, {80, -1, 25}};
    QTest::newRow("resumed without a pause") << std::vector<Step>{{5, -1, 5}, {9, 0, 9}};
}

void WorkClockTest::counts_only_the_time_at_work() {
    QFETCH(std::vector<Step>, steps);
    WorkClock clock;
    for (const Step& step : steps) {
        if (step.change > 0) {
            clock.pause(step.now);
        } else if (step.change < 0) {
            clock.resume(step.now);
        }
        QCOMPARE(clock.at(step.now), step.work);
    }
}

QTEST_APPLESS_MAIN(WorkClockTest)

#include "work_clock_test.moc"

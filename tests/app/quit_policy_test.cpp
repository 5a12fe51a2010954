// The quit policy's status and its last resort, with the loop's end and the
// process's end recorded instead of carried out.
#include "app/batch/quit_policy.h"

#include <signal.h>

#include <QTest>
#include <vector>

#include "gui_test_support.h"

class QuitPolicyTest : public QObject {
    Q_OBJECT

private slots:
    void the_first_signal_names_the_status_and_ends_the_loop_once() {
        std::vector<int> loop_exits;
        std::vector<int> process_exits;
        int stop_requests = 0;
        QuitPolicy policy(
            [&] { ++stop_requests; }, [&](int status) { loop_exits.push_back(status); },
            [&](int status) { process_exits.push_back(status); }, std::chrono::hours(1));
        QCOMPARE(policy.exit_status(), 0);

        policy.on_quit_signal(SIGTERM);
        QCOMPARE(policy.exit_status(), 128 + SIGTERM);
        QCOMPARE(loop_exits, std::vector<int>{128 + SIGTERM});
        QCOMPARE(stop_requests, 1);

        // A second signal hurries the stop but changes neither the status nor
        // the loop's end.
        policy.on_quit_signal(SIGINT);
        QCOMPARE(policy.exit_status(), 128 + SIGTERM);
        QCOMPARE(loop_exits.size(), std::size_t{1});
        QCOMPARE(stop_requests, 2);
        QVERIFY(process_exits.empty());
    }

    void gives_up_with_the_first_signals_status() {
        std::vector<int> process_exits;
        QuitPolicy policy([] {}, [](int) {}, [&](int status) { process_exits.push_back(status); },
                          std::chrono::milliseconds(10));
        policy.on_quit_signal(SIGHUP);
        QTRY_COMPARE_WITH_TIMEOUT(process_exits.size(), std::size_t{1}, kPatienceMs);
        QCOMPARE(process_exits.front(), 128 + SIGHUP);
    }
};

QTEST_GUILESS_MAIN(QuitPolicyTest)
#include "quit_policy_test.moc"

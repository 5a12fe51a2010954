// Keeping the machine awake, against python-dbusmock's logind on a private bus
// (see on_private_system_bus.sh), and without any bus at all.
#include "app/desktop/sleep_inhibitor.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kPrefix = QStringLiteral("Could not keep the machine awake during the batch: ");
// Generous: only ends a hang, never decides a result.

// logind's template from python3-dbusmock on the system bus, for as long as this
// object lives.
class LogindMock {
public:
    LogindMock() {
        // Debian's interpreter, which has the dbusmock module, whatever PATH
        // puts first.
        process_.start(
            QStringLiteral(VC_DEBIAN_PYTHON),
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
             QStringLiteral("--template"), QStringLiteral("logind")});
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        const bool up = QTest::qWaitFor(
            [&] {
                return bus->isServiceRegistered(kLogind) ||
                       process_.state() == QProcess::NotRunning;
            },
            kPatienceMs);
        if (!up || !bus->isServiceRegistered(kLogind)) {
            qWarning() << "logind mock did not come up:" << process_.readAllStandardError();
        }
    }
    ~LogindMock() {
        process_.terminate();
        process_.waitForFinished(kPatienceMs);
    }
    LogindMock(const LogindMock&) = delete;
    LogindMock& operator=(const LogindMock&) = delete;

private:
    QProcess process_;
};

// The mock's inhibitors as "what|who|why|mode". It drops one when the last
// copy of its descriptor has been closed. A blocking call, so no event (and no
// answer to the holds) is handled while it waits.
QStringList inhibitors() {
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        kLogind, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return {QStringLiteral("error: ") + reply.errorMessage()};
    }
    QStringList found;
    const auto list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what;
        QString who;
        QString why;
        QString mode;
        uint uid = 0;
        uint pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        found << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
    }
    list.endArray();
    return found;
}

QString expected_inhibitor(int files) {
    return QStringLiteral("idle:sleep|视频转换器|正在转换 %1 个视频文件|block").arg(files);
}

// Sends this process's standard error to a file while it lives.
class StderrCapture {
public:
    StderrCapture() {
        QVERIFY(file_.open());
        saved_ = ::dup(STDERR_FILENO);
        QVERIFY(saved_ >= 0);
        QVERIFY(::dup2(file_.handle(), STDERR_FILENO) >= 0);
    }
    ~StderrCapture() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QString text() {
        QFile reader(file_.fileName());
        return reader.open(QIODevice::ReadOnly) ? QString::fromUtf8(reader.readAll()) : QString();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

}  // namespace

class SleepInhibitorTest : public QObject {
    Q_OBJECT

private slots:
    // On a private bus.
    void holds_the_lock_until_released_data();
    void holds_the_lock_until_released();
    void closes_an_answer_that_comes_after_the_release();
    void reports_when_logind_is_missing();
    void the_window_holds_it_for_exactly_a_batch();
    // In a process without a system bus.
    void reports_when_there_is_no_bus();

private:
    // One line with the prefix, on standard error, and the hold not blocking.
    static void check_reported_once(StderrCapture& capture, const QString& cause);
};

void SleepInhibitorTest::holds_the_lock_until_released_data() {
    QTest::addColumn<bool>("by_destructor");
    QTest::newRow("release()") << false;
    QTest::newRow("destructor") << true;
}

void SleepInhibitorTest::holds_the_lock_until_released() {
    QFETCH(bool, by_destructor);
    LogindMock logind;
    QCOMPARE(inhibitors(), QStringList());

    std::optional<SleepInhibitor> hold(std::in_place, 3);
    // One request per hold, with the batch named in it.
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList{expected_inhibitor(3)}, kPatienceMs);
    // Held on while the event loop runs, not just until the answer is handled.
    QTest::qWait(200);
    QCOMPARE(inhibitors(), QStringList{expected_inhibitor(3)});

    if (by_destructor) {
        hold.reset();
    } else {
        hold->release();
        hold->release();
    }
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList(), kPatienceMs);
}

void SleepInhibitorTest::closes_an_answer_that_comes_after_the_release() {
    LogindMock logind;
    { SleepInhibitor hold(2); }
    // logind has answered by now (it handles one connection's calls in order),
    // but this process has not yet taken the answer in: the lock is still held.
    QCOMPARE(inhibitors(), QStringList{expected_inhibitor(2)});
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList(), kPatienceMs);
}

void SleepInhibitorTest::check_reported_once(StderrCapture& capture, const QString& cause) {
    QTRY_VERIFY_WITH_TIMEOUT(capture.text().endsWith(QLatin1Char('\n')), kPatienceMs);
    const QString text = capture.text();
    QVERIFY2(text.startsWith(kPrefix), qPrintable(text));
    QVERIFY2(text.contains(cause), qPrintable(text));
    QCOMPARE(text.count(QLatin1Char('\n')), 1);
}

void SleepInhibitorTest::reports_when_logind_is_missing() {
    QVERIFY(QDBusConnection::systemBus().isConnected());
    StderrCapture capture;
    {
        SleepInhibitor hold(1);
        // The bus's own error, naming the missing service.
        check_reported_once(capture, kLogind);
    }
    QTest::qWait(200);
    QCOMPARE(capture.text().count(QLatin1Char('\n')), 1);
}

void SleepInhibitorTest::reports_when_there_is_no_bus() {
    StderrCapture capture;
    SleepInhibitor hold(1);
    // libdbus's reason, e.g. "Failed to connect to socket …: No such file or
    // directory".
    check_reported_once(capture, QStringLiteral("No such file or directory"));
}

// The window's batches: held from the start action to the end of the batch,
// whether it ends with its box or with the window closed under it.
void SleepInhibitorTest::the_window_holds_it_for_exactly_a_batch() {
    LogindMock logind;
    std::mutex mutex;
    std::condition_variable changed;
    bool may_end = false;
    // Posts what the engine would, once the test lets the batch end.
    auto runner = [&](BatchSources& sources, std::size_t, const ConversionJob&,
                      ProgressQueue& progress, BatchOutcomes& outcomes) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return may_end; });
        may_end = false;
        for (std::size_t i = 1; i <= sources.size(); ++i) {
            progress.put(ProgressEvent::finished_count(i));
        }
        outcomes.assign(sources.size(), JobOutcome{JobResult::converted, {}, {}, {}, {}});
        progress.put(ProgressEvent::end_of_batch());
    };
    auto let_the_batch_end = [&] {
        std::lock_guard lock(mutex);
        may_end = true;
        changed.notify_all();
    };
    QWidget root;
    VideoConverterApp app(&root, runner);
    root.show();
    QVERIFY(app.choose_files({"/v/a.mp4", "/v/b.mp4"}));
    QCOMPARE(inhibitors(), QStringList());

    app.start_conversion();
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList{expected_inhibitor(2)}, kPatienceMs);
    bool box_seen = false;
    answer_next_modal([&](QWidget* modal) {
        box_seen = true;
        // The batch is over while its box waits for the user.
        QCOMPARE(inhibitors(), QStringList());
        static_cast<QDialog*>(modal)->accept();
    });
    let_the_batch_end();
    QTRY_VERIFY_WITH_TIMEOUT(box_seen, kPatienceMs);
    QCOMPARE(inhibitors(), QStringList());

    // Stopped, with the window closed: no poll takes the end any more.
    app.start_conversion();
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList{expected_inhibitor(2)}, kPatienceMs);
    root.close();
    app.stop_batch();
    let_the_batch_end();
    app.wait_for_running_batch();
    QTRY_COMPARE_WITH_TIMEOUT(inhibitors(), QStringList(), kPatienceMs);
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    SleepInhibitorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "sleep_inhibitor_test.moc"

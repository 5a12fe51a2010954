// The real program's end: closing the window during a batch, and quit signals
// mid-batch. A preloaded driver plays the user; a stand-in ffmpeg encodes.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "gui_test_support.h"

namespace {

const QStringList kVideos{"a.mp4", "b.mp4", "c.mov", "d.mkv", "e.avi", "f.m4v"};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The encoders started so far, one "pid output" line each.
QList<QByteArray> started(const QString& log) {
    QList<QByteArray> lines = contents(log).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

bool process_exists(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// Ends the program and whatever is left of its process group (its encoders)
// when a check has failed while they ran.
class ProcessGroupGuard {
public:
    explicit ProcessGroupGuard(QProcess& program)
        : program_(program), group_(static_cast<pid_t>(program.processId())) {}
    ~ProcessGroupGuard() {
        if (group_ > 0) {
            kill(-group_, SIGKILL);
        }
        program_.waitForFinished();
    }

private:
    QProcess& program_;
    pid_t group_;
};

}  // namespace

class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void finishes_the_batch_after_the_window_has_closed();
    void stops_the_batch_on_a_quit_signal_data();
    void stops_the_batch_on_a_quit_signal();

private:
    // Starts the program with its own process group, as a shell does.
    void start_program(QProcess& program, const QString& videos, const QString& encoder,
                       bool close_window);
    QString make_videos(const QString& name);

    QTemporaryDir sandbox_;
};

void LifecycleTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    // Fast enough to finish a batch, slow enough to be stopped in the middle.
    // "stubborn" takes a while to stop, long enough for a second signal.
    struct Encoder {
        const char* name;
        double seconds;
        double seconds_to_stop;
    };
    for (const Encoder& encoder :
         {Encoder{"fast", 0.5, 0}, Encoder{"slow", 30, 0}, Encoder{"stubborn", 30, 1}}) {
        const QString bin = sandbox_.filePath(QString::fromLatin1(encoder.name));
        QVERIFY(QDir().mkpath(bin));
        write_fake_ffmpeg(bin, bin + QStringLiteral("/started.log"), encoder.seconds,
                          encoder.seconds_to_stop);
    }
}

QString LifecycleTest::make_videos(const QString& name) {
    const QString folder = sandbox_.filePath(name);
    QDir().mkpath(folder);
    for (const QString& video : kVideos) {
        QFile file(QDir(folder).filePath(video));
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

void LifecycleTest::start_program(QProcess& program, const QString& videos, const QString& encoder,
                                  bool close_window) {
    QFile::remove(sandbox_.filePath(encoder + QStringLiteral("/started.log")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", sandbox_.filePath(encoder) + ':' + environment.value("PATH"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_PRELOAD", VC_BATCH_DRIVER);
    environment.insert("VC_DRIVER_FOLDER", videos);
    environment.insert("VC_DRIVER_FILES", kVideos.join(' '));
    if (close_window) {
        environment.insert("VC_DRIVER_CLOSE", "1");
    }
    program.setProcessEnvironment(environment);
    program.setProgram(VC_PROGRAM);
    program.setStandardInputFile(QProcess::nullDevice());
    program.setChildProcessModifier([] { setpgid(0, 0); });
    program.start();
    QVERIFY(program.waitForStarted());
}

void LifecycleTest::finishes_the_batch_after_the_window_has_closed() {
    const QString videos = make_videos(QStringLiteral("closed"));
    QProcess program;
    start_program(program, videos, QStringLiteral("fast"), true);
    const ProcessGroupGuard guard(program);
    if (QTest::currentTestFailed()) {
        return;
    }

    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Every job ran to its end, and the console kept receiving their lines.
    QCOMPARE(started(sandbox_.filePath(QStringLiteral("fast/started.log"))).size(), 6);
    for (const QString& video : kVideos) {
        const QString result = QDir(videos).filePath(QFileInfo(video).completeBaseName() + ".webm");
        QCOMPARE(contents(result), QByteArray("complete"));
    }
    QCOMPARE(program.readAllStandardOutput().count("Completed: "), 6);
}

void LifecycleTest::stops_the_batch_on_a_quit_signal_data() {
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<bool>("to_process_group");
    QTest::addColumn<bool>("close_window");
    QTest::addColumn<int>("second_signal");  // 0: none
    QTest::addColumn<QString>("encoder");

    QTest::newRow("SIGINT") << SIGINT << false << false << 0 << "slow";
    QTest::newRow("Ctrl+C: SIGINT to the process group") << SIGINT << true << false << 0 << "slow";
    QTest::newRow("SIGTERM") << SIGTERM << false << false << 0 << "slow";
    QTest::newRow("SIGHUP after the window has closed") << SIGHUP << false << true << 0 << "slow";
    QTest::newRow("Ctrl+C twice while stopping") << SIGINT << true << false << SIGINT << "stubborn";
    QTest::newRow("SIGTERM, then SIGINT while stopping")
        << SIGTERM << false << false << SIGINT << "stubborn";
}

void LifecycleTest::stops_the_batch_on_a_quit_signal() {
    QFETCH(int, signal_number);
    QFETCH(bool, to_process_group);
    QFETCH(bool, close_window);
    QFETCH(int, second_signal);
    QFETCH(QString, encoder);

    const QString videos = make_videos(QString::fromLatin1(QTest::currentDataTag()));
    const QString log = sandbox_.filePath(encoder + QStringLiteral("/started.log"));
    QProcess program;
    start_program(program, videos, encoder, close_window);
    const ProcessGroupGuard guard(program);
    if (QTest::currentTestFailed()) {
        return;
    }

    // The pool starts its first jobs together; wait until they all run.
    QTRY_VERIFY_WITH_TIMEOUT(!started(log).isEmpty(), 20000);
    qsizetype running = 0;
    while (started(log).size() != running) {
        running = started(log).size();
        QTest::qWait(300);
    }
    const pid_t pid = static_cast<pid_t>(program.processId());
    QCOMPARE(kill(to_process_group ? -pid : pid, signal_number), 0);
    if (second_signal != 0) {
        QTest::qWait(200);
        QCOMPARE(kill(to_process_group ? -pid : pid, second_signal), 0);
    }

    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal_number);
    // No job started an encoder after the signal, none is left running, and
    // nothing, partial or whole, is left behind.
    const QList<QByteArray> encoders = started(log);
    QCOMPARE(encoders.size(), running);
    for (const QByteArray& line : encoders) {
        const pid_t encoder = line.split(' ').first().toInt();
        QVERIFY2(!process_exists(encoder), line.constData());
    }
    QCOMPARE(QDir(videos).entryList({"*.webm"}, QDir::Files), QStringList());
    QVERIFY(!program.readAllStandardOutput().contains("Completed: "));
}

QTEST_GUILESS_MAIN(LifecycleTest)
#include "lifecycle_test.moc"

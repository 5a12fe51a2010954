// The real program's end: closing the window during a batch, and quit signals
// mid-batch. A preloaded driver plays the user; a stand-in ffmpeg encodes.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "convert/batch/admission.h"
#include "convert/batch/memory_budget.h"
#include "convert/batch/plan_memory.h"
#include "convert/batch/pool_size.h"
#include "gui_test_support.h"

namespace {

const QStringList kVideos{"a.mp4", "b.mp4", "c.mov", "d.mkv", "e.avi", "f.m4v"};

// How many of the batch's encoders start together: as many as the program's
// pool and memory budget let start at once, on this machine, for sources that
// its stand-in ffprobe cannot read. Asked of the same engine the program runs.
qsizetype first_wave() {
    const std::uint64_t estimate =
        plan_peak_memory(std::nullopt, EncoderPlan{}, logical_processors().value_or(1));
    const std::vector<std::uint64_t> waiting(static_cast<std::size_t>(kVideos.size()), estimate);
    return static_cast<qsizetype>(
        admissible(batch_memory_budget(), {}, waiting, pool_size(logical_processors())));
}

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

// A zombie counts as ended: an encoder that outlived the program is reaped by
// whoever adopts it, which need not be soon.
bool process_running(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2, 1).startsWith('Z');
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
    void keeps_a_quit_signal_ignored_at_start_data();
    void keeps_a_quit_signal_ignored_at_start();
    void ends_even_when_a_job_cannot();

private:
    // Starts the program with its own process group, as a shell does, and with
    // ignored_signal (if not 0) ignored, as nohup or a script's `&` does.
    void start_program(QProcess& program, const QString& videos, const QString& encoder,
                       bool close_window, int ignored_signal = 0);
    // Returns once the pool's first encoders have all started, with their
    // number.
    qsizetype wait_for_running_encoders(const QString& log);
    QString make_videos(const QString& name);

    QTemporaryDir sandbox_;
};

void LifecycleTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    // Fast enough to finish a batch, slow enough to be stopped in the middle.
    // "steady" runs until its folder holds "release", so that a signal sent
    // meanwhile finds it running on any machine. "stubborn" takes a while to
    // stop, long enough for a second signal; "deaf" ignores being asked to
    // stop and must be killed.
    struct Encoder {
        const char* name;
        double seconds;
        double seconds_to_stop;
        bool held;
    };
    for (const Encoder& encoder : {Encoder{"fast", 0.5, 0, false}, Encoder{"steady", 0.5, 0, true},
                                   Encoder{"slow", 30, 0, false}, Encoder{"stubborn", 30, 1, false},
                                   Encoder{"deaf", 30, -1, false}}) {
        const QString bin = sandbox_.filePath(QString::fromLatin1(encoder.name));
        QVERIFY(QDir().mkpath(bin));
        write_fake_ffmpeg(bin, bin + QStringLiteral("/started.log"), encoder.seconds,
                          encoder.seconds_to_stop,
                          encoder.held ? bin + QStringLiteral("/release") : QString());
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
                                  bool close_window, int ignored_signal) {
    QFile::remove(sandbox_.filePath(encoder + QStringLiteral("/started.log")));
    QFile::remove(sandbox_.filePath(encoder + QStringLiteral("/started.log.stops")));
    QFile::remove(sandbox_.filePath(encoder + QStringLiteral("/release")));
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
    program.setChildProcessModifier([ignored_signal] {
        setpgid(0, 0);
        if (ignored_signal != 0) {
            signal(ignored_signal, SIG_IGN);
        }
    });
    program.start();
    QVERIFY(program.waitForStarted());
}

qsizetype LifecycleTest::wait_for_running_encoders(const QString& log) {
    // Each encoder's start is a line of the log, and the number to expect is
    // known: no lull in the starts is taken for their end.
    const qsizetype expected = first_wave();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(started(log).size() >= expected, kPatienceMs); }();
    return started(log).size();
}

void LifecycleTest::finishes_the_batch_after_the_window_has_closed() {
    const QString videos = make_videos(QStringLiteral("closed"));
    // A link folder left by a run that was killed, whose process is gone: the
    // program removes it at its start, though no file of this batch has captions.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    const qint64 gone_pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QString stale = QStringLiteral("/tmp/vc-captions-%1-Ab3dE6").arg(gone_pid);
    QVERIFY(QDir().mkpath(stale));
    QCOMPARE(::symlink(QFile::encodeName(videos + QStringLiteral("/a.mp4")).constData(),
                       QFile::encodeName(stale + QStringLiteral("/source")).constData()),
             0);
    QProcess program;
    start_program(program, videos, QStringLiteral("fast"), true);
    const ProcessGroupGuard guard(program);
    if (QTest::currentTestFailed()) {
        return;
    }

    QVERIFY(program.waitForFinished(kPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Every job ran to its end, and the console kept receiving their lines.
    QCOMPARE(started(sandbox_.filePath(QStringLiteral("fast/started.log"))).size(), 6);
    for (const QString& video : kVideos) {
        const QString result = QDir(videos).filePath(QFileInfo(video).completeBaseName() + ".webm");
        QCOMPARE(contents(result), QByteArray("complete"));
    }
    QCOMPARE(program.readAllStandardOutput().count("Completed: "), 6);
    QVERIFY(!QFileInfo::exists(stale));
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
    // Killed once the grace period is over, or at once on a second signal.
    QTest::newRow("SIGTERM, encoders ignore it") << SIGTERM << false << false << 0 << "deaf";
    QTest::newRow("Ctrl+C twice, encoders ignore it")
        << SIGINT << true << false << SIGINT << "deaf";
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

    const qsizetype running = wait_for_running_encoders(log);
    if (QTest::currentTestFailed()) {
        return;
    }
    const pid_t pid = static_cast<pid_t>(program.processId());
    QCOMPARE(kill(to_process_group ? -pid : pid, signal_number), 0);
    if (second_signal != 0) {
        // Sent once an encoder has been told to stop: two signals sent in a
        // row may reach the program as one.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!contents(log + QStringLiteral(".stops")).isEmpty(),
                                     kPatienceMs);
        }();
        QCOMPARE(kill(to_process_group ? -pid : pid, second_signal), 0);
    }

    QVERIFY(program.waitForFinished(kPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal_number);
    // No job started an encoder after the signal, none is left running, and
    // nothing, partial or whole, is left behind.
    const QList<QByteArray> encoders = started(log);
    QCOMPARE(encoders.size(), running);
    for (const QByteArray& line : encoders) {
        const pid_t encoder = line.split(' ').first().toInt();
        QVERIFY2(!process_running(encoder), line.constData());
    }
    // The encoders' hidden staged files included: each stopped job removed its own.
    QCOMPARE(QDir(videos).entryList({"*.webm"}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!program.readAllStandardOutput().contains("Completed: "));
}

void LifecycleTest::keeps_a_quit_signal_ignored_at_start_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("nohup: SIGHUP") << SIGHUP;
    QTest::newRow("a script's background job: SIGINT") << SIGINT;
}

// Sent to the whole process group, as a hang-up or Ctrl+C is: the encoders
// must ignore it as well, or their files would fail.
void LifecycleTest::keeps_a_quit_signal_ignored_at_start() {
    QFETCH(int, signal_number);
    const QString videos = make_videos(QString::fromLatin1(QTest::currentDataTag()));
    const QString log = sandbox_.filePath(QStringLiteral("steady/started.log"));
    QProcess program;
    start_program(program, videos, QStringLiteral("steady"), true, signal_number);
    const ProcessGroupGuard guard(program);
    if (QTest::currentTestFailed()) {
        return;
    }
    wait_for_running_encoders(log);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(kill(-static_cast<pid_t>(program.processId()), signal_number), 0);
    // Once kill() has returned, the signal has reached every process of the
    // group: an encoder that did not ignore it is ended before it runs on.
    QFile release(sandbox_.filePath(QStringLiteral("steady/release")));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();

    QVERIFY(program.waitForFinished(kPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(started(log).size(), kVideos.size());
    for (const QString& video : kVideos) {
        const QString result = QDir(videos).filePath(QFileInfo(video).completeBaseName() + ".webm");
        QCOMPARE(contents(result), QByteArray("complete"));
    }
}

// A job blocked writing a console that nobody reads (`| less`, not scrolled)
// never ends, whatever becomes of its encoder: the program must exit anyway.
void LifecycleTest::ends_even_when_a_job_cannot() {
    const QString videos = make_videos(QStringLiteral("unread console"));
    const QString log = sandbox_.filePath(QStringLiteral("slow/started.log"));
    const QByteArray console = QFile::encodeName(sandbox_.filePath(QStringLiteral("console")));
    QVERIFY(mkfifo(console.constData(), 0600) == 0);
    // Held open, never read: the program's opening of it does not block, and
    // its writes do once the smallest pipe buffer is full.
    const int unread = open(console.constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(unread >= 0);
    const auto close_unread = qScopeGuard([unread] { close(unread); });
    fcntl(unread, F_SETPIPE_SZ, 4096);
    QProcess program;
    program.setStandardOutputFile(QString::fromLocal8Bit(console));
    start_program(program, videos, QStringLiteral("slow"), false);
    const ProcessGroupGuard guard(program);
    if (QTest::currentTestFailed()) {
        return;
    }
    const qsizetype running = wait_for_running_encoders(log);
    if (QTest::currentTestFailed()) {
        return;
    }
    const int capacity = fcntl(unread, F_GETPIPE_SZ);
    int queued = 0;
    QTRY_VERIFY_WITH_TIMEOUT(ioctl(unread, FIONREAD, &queued) == 0 && capacity - queued < 100,
                             kPatienceMs);

    QCOMPARE(kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(kPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    const QList<QByteArray> encoders = started(log);
    QCOMPARE(encoders.size(), running);
    for (const QByteArray& line : encoders) {
        QVERIFY2(!process_running(line.split(' ').first().toInt()), line.constData());
    }
    // The jobs that could not end never published anything: what they leave is
    // their hidden staged files, which the next batch removes.
    QCOMPARE(QDir(videos).entryList({"*.webm"}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(LifecycleTest)
#include "lifecycle_test.moc"

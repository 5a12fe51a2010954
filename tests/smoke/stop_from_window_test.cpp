// The real program on an X display, stopped from its window mid-batch and
// then given a second batch, with the real ffmpeg. The preloaded driver plays
// the user (see batch_driver.cpp) and writes each end-of-batch box's counts to
// standard error.
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "gui_test_support.h"

namespace {

// More than the largest pool, so that some never start.
constexpr int kLongVideos = 8;
const QStringList kShortVideos{"short0.mp4", "short1.mp4"};

bool make_clip(const QString& path, int seconds, int rate) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
         QStringLiteral("testsrc2=size=160x120:rate=%1:duration=%2").arg(rate).arg(seconds), "-c:v",
         "mpeg4", path});
    return ffmpeg.waitForFinished(kPatienceMs) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

QString first_stream_codec(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name",
                   "-of", "csv=p=0", path});
    ffprobe.waitForFinished(kPatienceMs);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

}  // namespace

class StopFromWindowTest : public QObject {
    Q_OBJECT

private slots:
    void stops_keeps_running_and_converts_a_second_batch();

private:
    // Reads the program's standard error until a counts line appears.
    QString next_counts(QProcess& program);

    // The program's standard error so far, and how much of it has been read.
    QString errors_;
    qsizetype read_up_to_ = 0;
};

QString StopFromWindowTest::next_counts(QProcess& program) {
    static const QRegularExpression line(QStringLiteral("driver: counts: ([^\\n]*)\\n"));
    QRegularExpressionMatch match;
    const auto found = [&] {
        errors_ += QString::fromUtf8(program.readAllStandardError());
        match = line.match(errors_, read_up_to_);
        return match.hasMatch();
    };
    while (!found() && program.state() == QProcess::Running &&
           program.waitForReadyRead(kPatienceMs)) {
    }
    if (!match.hasMatch()) {
        return QStringLiteral("(none; standard error: %1)").arg(errors_);
    }
    read_up_to_ = match.capturedEnd();
    return match.captured(1);
}

void StopFromWindowTest::stops_keeps_running_and_converts_a_second_batch() {
    QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "run on an X display (on_x_display.sh)");
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    const QString videos = sandbox.filePath(QStringLiteral("videos"));
    QVERIFY(QDir().mkpath(videos));
    // Long enough that nothing ends before the stop; few frames, so that it
    // is quickly made.
    const QString long_clip = sandbox.filePath(QStringLiteral("long.mp4"));
    QVERIFY(make_clip(long_clip, 300, 5));
    QStringList long_videos;
    for (int i = 0; i < kLongVideos; ++i) {
        long_videos << QStringLiteral("long%1.mp4").arg(i);
        QVERIFY(QFile::copy(long_clip, QDir(videos).filePath(long_videos.back())));
    }
    for (const QString& name : kShortVideos) {
        QVERIFY(make_clip(QDir(videos).filePath(name), 1, 25));
    }
    const QString stop_now = sandbox.filePath(QStringLiteral("stop-now"));
    const QString again_now = sandbox.filePath(QStringLiteral("again-now"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert("LD_PRELOAD", VC_BATCH_DRIVER);
    environment.insert("VC_DRIVER_FOLDER", videos);
    environment.insert("VC_DRIVER_FILES", long_videos.join(' '));
    environment.insert("VC_DRIVER_STOP_WHEN", stop_now);
    environment.insert("VC_DRIVER_AGAIN_WHEN", again_now);
    environment.insert("VC_DRIVER_THEN_FILES", kShortVideos.join(' '));
    program.setProcessEnvironment(environment);
    program.setStandardInputFile(QProcess::nullDevice());
    // The driver's lines: waiting for them is waiting on standard error.
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(VC_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    const auto end_program = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
            program.waitForFinished();
        }
    });

    // An encoder reports its progress: the batch is under way.
    QByteArray console;
    QTRY_VERIFY_WITH_TIMEOUT((console += program.readAllStandardOutput()).contains("Processing ") ||
                                 program.state() != QProcess::Running,
                             kPatienceMs);
    QFile stop_file(stop_now);
    QVERIFY(stop_file.open(QIODevice::WriteOnly));

    const QString stopped_counts = next_counts(program);
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("^已转换 0 个，已停止 (\\d+) 个，未开始 (\\d+) 个。$"))
            .match(stopped_counts);
    QVERIFY2(counts.hasMatch(), qPrintable(stopped_counts));
    const int stopped = counts.captured(1).toInt();
    QVERIFY(stopped >= 1);
    QCOMPARE(stopped + counts.captured(2).toInt(), kLongVideos);
    // Every job had ended by the box: nothing of theirs is left, staged or
    // whole, and the program is still there.
    QCOMPARE(QDir(videos).entryList({QStringLiteral("*.webm*")}, QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(program.state(), QProcess::Running);

    QFile again_file(again_now);
    QVERIFY(again_file.open(QIODevice::WriteOnly));
    QCOMPARE(next_counts(program), QStringLiteral("已转换 2 个。"));
    QVERIFY(program.waitForFinished(kPatienceMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    for (const QString& name : kShortVideos) {
        const QString result = QDir(videos).filePath(QFileInfo(name).completeBaseName() + ".webm");
        QCOMPARE(first_stream_codec(result), QStringLiteral("vp9"));
    }
    console += program.readAllStandardOutput();
    QCOMPARE(static_cast<int>(console.count("\n\u23F9 Stopped: ")), stopped);
    QVERIFY(!console.contains("Failed: "));
    QCOMPARE(static_cast<int>(console.count("Completed: ")), kShortVideos.size());
}

QTEST_GUILESS_MAIN(StopFromWindowTest)
#include "stop_from_window_test.moc"

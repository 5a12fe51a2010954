// Pausing a batch from the window: the control beside the stop and its key,
// what the caption says, the encoders held and let go on where they were,
// and a stop while paused. Whole batches run the engine with a stand-in
// ffmpeg.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/texts/window_texts.h"
#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"

namespace {

// More than the largest pool, so that some wait to start.
constexpr int kVideos = 8;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pids of the encoders started so far, from the fake's log.
QList<qint64> started_pids(const QString& log) {
    QList<qint64> pids;
    for (const QByteArray& line : contents(log).split('\n')) {
        if (!line.isEmpty()) {
            pids << line.split(' ').value(0).toLongLong();
        }
    }
    return pids;
}

// 'T' while stopped by a signal; see proc(5).
char process_state(qint64 pid) {
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end < 0 || end + 2 >= stat.size() ? '?' : stat.at(end + 2);
}

bool all_stopped(const QList<qint64>& pids) {
    return std::all_of(pids.begin(), pids.end(),
                       [](qint64 pid) { return process_state(pid) == 'T'; });
}

bool none_stopped(const QList<qint64>& pids) {
    return std::none_of(pids.begin(), pids.end(),
                        [](qint64 pid) { return process_state(pid) == 'T'; });
}

}  // namespace

class WindowPauseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void pauses_and_resumes_where_each_file_was();
    void stops_while_paused();

private:
    // Starts a batch of kVideos empty sources; returns their folder.
    QString start_batch();
    // Closes the next box, which must be the batch's, and returns its counts.
    QString close_completion_box();

    QTemporaryDir sandbox_;
    QString bin_;
    QString started_log_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
    QPushButton* pause_ = nullptr;
};

void WindowPauseTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    bin_ = sandbox_.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin_));
    started_log_ = sandbox_.filePath(QStringLiteral("started.log"));
    prepend_to_path(bin_);
}

void WindowPauseTest::cleanup() {
    if (app_) {
        app_->stop_batch();
        app_->stop_batch();
    }
    app_.reset();
    root_.reset();
}

QString WindowPauseTest::start_batch() {
    QFile::remove(started_log_);
    const QString videos =
        QDir(sandbox_.path()).filePath(QString::fromLatin1(QTest::currentTestFunction()));
    [&] { QVERIFY(QDir().mkpath(videos)); }();
    std::vector<std::string> sources;
    for (int i = 0; i < kVideos; ++i) {
        QFile file(QDir(videos).filePath(QStringLiteral("clip%1.mp4").arg(i)));
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        sources.push_back(QFile::encodeName(file.fileName()).toStdString());
    }
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get());
    ui_ = window_controls(root_.get());
    pause_ = root_->findChild<QPushButton*>(QStringLiteral("pause_button"));
    root_->show();
    [&] {
        QVERIFY(pause_ != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
        // Nothing to pause before a batch.
        QVERIFY(!pause_->isVisible());
        QVERIFY(app_->choose_files(sources));
        QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
        QVERIFY(pause_->isVisible() && pause_->isEnabled());
        QCOMPARE(pause_->text(), QStringLiteral("暂停"));
        QTRY_VERIFY_WITH_TIMEOUT(!started_pids(started_log_).isEmpty(), kPatienceMs);
    }();
    return videos;
}

QString WindowPauseTest::close_completion_box() {
    QString counts;
    bool closed = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<CompletionBox*>(window); box && box->isVisible()) {
                watch.stop();
                counts = box->counts();
                box->accept();
                closed = true;
                return;
            }
        }
    });
    watch.start();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(closed && ui_.select_button->isEnabled(), kPatienceMs); }();
    return counts;
}

// Paused by its button, the encoders stand still and the caption says so;
// resumed by the key, each goes on: every file is converted by the one
// encoder started for it.
void WindowPauseTest::pauses_and_resumes_where_each_file_was() {
    const QString go_on = sandbox_.filePath(QStringLiteral("go-on"));
    QFile::remove(go_on);
    // Each encoder reports for a second, then waits for the file: it can
    // finish only once that exists.
    write_fake_ffmpeg(bin_, started_log_, 1, 0, go_on);
    const QString videos = start_batch();

    QTest::mouseClick(pause_, Qt::LeftButton);
    QCOMPARE(app_->state(), VideoConverterApp::State::paused);
    QCOMPARE(ui_.label->text(), QStringLiteral("已暂停"));
    QCOMPARE(ui_.progress->format(), QStringLiteral("已暂停"));
    QCOMPARE(pause_->text(), QStringLiteral("继续"));
    QCOMPARE(pause_->accessibleDescription(), window_texts::kResumeDescription);
    // The stop stays beside it.
    QVERIFY(ui_.convert_button->isEnabled());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));
    const QList<qint64> paused = started_pids(started_log_);
    QTRY_VERIFY_WITH_TIMEOUT(all_stopped(paused), kPatienceMs);
    QVERIFY(QFile(go_on).open(QIODevice::WriteOnly));

    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QTest::keyClick(root_.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(app_->state(), VideoConverterApp::State::running);
    QCOMPARE(pause_->text(), QStringLiteral("暂停"));
    QVERIFY(ui_.label->text() != QStringLiteral("已暂停"));
    QTRY_VERIFY_WITH_TIMEOUT(none_stopped(paused), kPatienceMs);

    QCOMPARE(close_completion_box(), QStringLiteral("已转换 %1 个。").arg(kVideos));
    // No file started over: one encoder each.
    QCOMPARE(started_pids(started_log_).size(), kVideos);
    for (int i = 0; i < kVideos; ++i) {
        QCOMPARE(contents(QDir(videos).filePath(QStringLiteral("clip%1.webm").arg(i))),
                 QByteArray("complete"));
    }
    // Nothing to pause between batches.
    QVERIFY(!pause_->isVisible());
    QTest::keyClick(root_.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(app_->state(), VideoConverterApp::State::chosen);
}

// The stop asks as it does while running, and its SIGTERM reaches the
// stopped encoders: each acts on it (the fake logs it) rather than being
// killed at the end of the grace period.
void WindowPauseTest::stops_while_paused() {
    write_fake_ffmpeg(bin_, started_log_, 600, 0.1);
    const QString stops_log = started_log_ + QStringLiteral(".stops");
    QFile::remove(stops_log);
    const QString videos = start_batch();
    QTest::mouseClick(pause_, Qt::LeftButton);
    const QList<qint64> paused = started_pids(started_log_);
    QTRY_VERIFY_WITH_TIMEOUT(all_stopped(paused), kPatienceMs);

    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(question != nullptr);
    QCOMPARE(app_->state(), VideoConverterApp::State::paused_asking);
    QAbstractButton* stop = nullptr;
    for (QAbstractButton* button : question->buttons()) {
        if (button->text() == QStringLiteral("停止")) {
            stop = button;
        }
    }
    QVERIFY(stop != nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(app_->state(), VideoConverterApp::State::stopping);
    QCOMPARE(ui_.label->text(), QStringLiteral("正在停止…"));
    QVERIFY(!pause_->isEnabled());

    const QString counts = close_completion_box();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^已转换 0 个，已停止 \\d+ 个(，未开始 \\d+ 个)?。$"))
            .match(counts)
            .hasMatch(),
        qPrintable(counts));
    for (const qint64 pid : paused) {
        QVERIFY2(contents(stops_log).split('\n').contains(QByteArray::number(pid)),
                 qPrintable(QStringLiteral("%1 never acted on its stop").arg(pid)));
    }
    // Neither results nor staged files are left: only the sources.
    QStringList sources;
    for (int i = 0; i < kVideos; ++i) {
        sources << QStringLiteral("clip%1.mp4").arg(i);
    }
    QCOMPARE(QDir(videos).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             sources);
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    WindowPauseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_pause_test.moc"

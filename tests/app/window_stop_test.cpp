// Stopping a batch from the window: the start button's second role, the
// question it asks, Esc, and what the batch's end then says. Whole batches run
// the engine with a stand-in ffmpeg; the question's races use a scripted batch.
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

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

namespace {

// More than the largest pool, so that some never start.
constexpr int kVideos = 8;
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QPushButton* button_labelled(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// The stop question, once it is open.
QMessageBox* open_question() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->windowTitle() == QStringLiteral("停止转换") ? box : nullptr;
}

}  // namespace

class WindowStopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void stops_after_asking_then_runs_a_batch_again();
    void the_batch_s_end_closes_an_open_question();
    void return_pressed_again_and_again_never_stops();
    void a_quit_signal_s_stop_closes_an_open_question();

private:
    void open_window(ConversionBatch::Runner runner = run_batch);
    // Closes the next box, which must be the batch's, and returns its counts.
    QString close_completion_box();
    // Ends the scripted batch of /v/a.mp4 and /v/b.mp4, both converted, and
    // closes its box.
    void end_with_a_and_b_converted(ProgressQueue& queue);

    QTemporaryDir sandbox_;
    std::unique_ptr<ScriptedBatch> batch_;
    QString bin_;
    QString started_log_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
};

void WindowStopTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    bin_ = sandbox_.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin_));
    started_log_ = sandbox_.filePath(QStringLiteral("started.log"));
    prepend_to_path(bin_);
}

void WindowStopTest::cleanup() {
    // A test that failed mid-batch leaves it running: its thread must end
    // before the window can go.
    if (app_) {
        app_->stop_batch();
        app_->stop_batch();
    }
    if (batch_) {
        batch_->release();
    }
    app_.reset();
    batch_.reset();
    root_.reset();
}

void WindowStopTest::open_window(ConversionBatch::Runner runner) {
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), std::move(runner));
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
}

QString WindowStopTest::close_completion_box() {
    QString counts;
    bool closed = false;
    // A stop question may still be open when the batch's end comes: the box
    // that counts is the one that follows.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        // Modal, or shown without activation when the window was not the
        // active one at the end (as it may not be yet, right after the
        // question has gone).
        CompletionBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<CompletionBox*>(window); shown && shown->isVisible()) {
                box = shown;
            }
        }
        if (box != nullptr) {
            watch.stop();
            counts = box->counts();
            box->accept();
            closed = true;
        }
    });
    watch.start();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(closed && ui_.select_button->isEnabled(), kPatienceMs); }();
    return counts;
}

void WindowStopTest::end_with_a_and_b_converted(ProgressQueue& queue) {
    batch_->outcomes() = {{JobResult::converted, "/v/a.mp4", "/v/a.webm", {}, {}},
                          {JobResult::converted, "/v/b.mp4", "/v/b.webm", {}, {}}};
    queue.put(ProgressEvent::finished_count(2));
    queue.put(ProgressEvent::end_of_batch());
    batch_->release();
    QCOMPARE(close_completion_box(), QStringLiteral("已转换 2 个。"));
}

void WindowStopTest::stops_after_asking_then_runs_a_batch_again() {
    QFile::remove(started_log_);
    // Slow enough never to finish on its own; ends at once when asked to.
    write_fake_ffmpeg(bin_, started_log_, 600);
    const QString videos = sandbox_.filePath(QStringLiteral("videos"));
    QVERIFY(QDir().mkpath(videos));
    std::vector<std::string> sources;
    QStringList names;
    for (int i = 0; i < kVideos; ++i) {
        const QString name = QStringLiteral("clip%1.mp4").arg(i);
        QFile file(QDir(videos).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        names << name;
        sources.push_back(QFile::encodeName(QDir(videos).filePath(name)).toStdString());
    }
    open_window();
    QVERIFY(app_->choose_files(sources));

    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));
    QVERIFY(ui_.convert_button->isEnabled());
    QVERIFY(!ui_.select_button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!contents(started_log_).isEmpty(), kPatienceMs);

    // The question, answered "go on": nothing changes.
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QMessageBox* question = open_question();
    QVERIFY(question != nullptr);
    QCOMPARE(question->text(),
             QStringLiteral("停止转换？已完成的文件会保留，正在转换的文件将被放弃。"));
    QCOMPARE(question->buttons().size(), 2);
    QPushButton* stop = button_labelled(question, QStringLiteral("停止"));
    QPushButton* go_on = button_labelled(question, QStringLiteral("继续转换"));
    QVERIFY(stop != nullptr && go_on != nullptr);
    // Throwing work away is never the default.
    QCOMPARE(question->defaultButton(), go_on);
    QCOMPARE(question->escapeButton(), go_on);
    QTest::mouseClick(go_on, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(open_question() == nullptr, kPatienceMs);
    QVERIFY(app_->batch_running());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));
    QVERIFY(ui_.convert_button->isEnabled());

    // Esc asks the same; Return takes the default, 继续转换; 停止 must be chosen.
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QTest::keyClick(root_.get(), Qt::Key_Escape);
    question = open_question();
    QVERIFY(question != nullptr);
    QTest::keyClick(question, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(open_question() == nullptr, kPatienceMs);
    QVERIFY(app_->batch_running());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), kPatienceMs));
    QTest::keyClick(root_.get(), Qt::Key_Escape);
    question = open_question();
    QVERIFY(question != nullptr);
    QTest::mouseClick(button_labelled(question, QStringLiteral("停止")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ui_.convert_button->isEnabled(), kPatienceMs);
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("正在停止…"));
    // Stopping, the caption tells no share and no time left.
    QCOMPARE(ui_.label->text(), QStringLiteral("正在停止…"));
    // Once stopping, Esc asks nothing more.
    QTest::keyClick(root_.get(), Qt::Key_Escape);
    QVERIFY(open_question() == nullptr);

    const QString counts = close_completion_box();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^已转换 0 个，已停止 (\\d+) 个，未开始 (\\d+) 个。$"))
            .match(counts);
    QVERIFY2(match.hasMatch(), qPrintable(counts));
    const int stopped = match.captured(1).toInt();
    const int not_started = match.captured(2).toInt();
    QVERIFY(stopped >= 1);
    QCOMPARE(stopped + not_started, kVideos);
    // Each started encoder was stopped; a job stopped before its encoder's
    // turn started none.
    QVERIFY(static_cast<int>(contents(started_log_).count('\n')) <= stopped);
    // Neither results nor hidden staged files: only the sources are left.
    QCOMPARE(QDir(videos).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), names);

    // Nothing was converted: the bar is empty, not full of stopped files.
    QCOMPARE(ui_.progress->value(), 0);
    // The controls are as after any batch.
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("开始转换"));
    QVERIFY(ui_.convert_button->isEnabled());
    QCOMPARE(ui_.label->text(), QStringLiteral("选择视频文件进行转换"));
    QCOMPARE(app_->state(), VideoConverterApp::State::chosen);

    // And the same selection runs again, to its end.
    write_fake_ffmpeg(bin_, started_log_, 0.2);
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QCOMPARE(close_completion_box(), QStringLiteral("已转换 %1 个。").arg(kVideos));
    for (const QString& name : names) {
        const QString result = QDir(videos).filePath(QFileInfo(name).completeBaseName() + ".webm");
        QCOMPARE(contents(result), QByteArray("complete"));
    }
}

// The batch ends while its question is open: the question goes, unanswered,
// and the batch's box shows.
void WindowStopTest::the_batch_s_end_closes_an_open_question() {
    batch_ = std::make_unique<ScriptedBatch>();
    open_window(batch_->runner());
    // Between batches Esc asks nothing.
    QTest::keyClick(root_.get(), Qt::Key_Escape);
    QVERIFY(open_question() == nullptr);

    QVERIFY(app_->choose_files({"/v/a.mp4", "/v/b.mp4"}));
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    ProgressQueue& queue = batch_->queue();
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    const QPointer<QMessageBox> question = open_question();
    QVERIFY(question);

    end_with_a_and_b_converted(queue);
    QVERIFY(!question || !question->isVisible());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("开始转换"));
    QVERIFY(ui_.convert_button->isEnabled());
}

// Return, Return, Return after a choice: the first starts the batch, and the
// others, wherever the focus is by then, leave it running.
void WindowStopTest::return_pressed_again_and_again_never_stops() {
    batch_ = std::make_unique<ScriptedBatch>();
    open_window(batch_->runner());
    QVERIFY(app_->choose_files({"/v/a.mp4", "/v/b.mp4"}));
    ui_.convert_button->setFocus();
    for (int press = 0; press < 3; ++press) {
        QWidget* modal = QApplication::activeModalWidget();
        QTest::keyClick(modal != nullptr ? modal : QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    ProgressQueue& queue = batch_->queue();
    QVERIFY(app_->batch_running());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));
    // Asked at any time, the question's Return goes on as well.
    if (open_question() == nullptr) {
        QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    }
    QMessageBox* question = open_question();
    QVERIFY(question != nullptr);
    QTest::keyClick(question, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(open_question() == nullptr, kPatienceMs);
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));

    end_with_a_and_b_converted(queue);
}

// A quit signal stops the batch while the question is open: the question has
// been answered by it.
void WindowStopTest::a_quit_signal_s_stop_closes_an_open_question() {
    batch_ = std::make_unique<ScriptedBatch>();
    open_window(batch_->runner());
    QVERIFY(app_->choose_files({"/v/a.mp4"}));
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    ProgressQueue& queue = batch_->queue();
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    const QPointer<QMessageBox> question = open_question();
    QVERIFY(question);

    app_->stop_batch();
    QVERIFY(!question || !question->isVisible());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("正在停止…"));
    QVERIFY(!ui_.convert_button->isEnabled());

    batch_->outcomes() = {{JobResult::stopped, "/v/a.mp4", "/v/a.webm", {}, {}}};
    queue.put(ProgressEvent::finished_count(1));
    queue.put(ProgressEvent::end_of_batch());
    batch_->release();
    QCOMPARE(close_completion_box(), QStringLiteral("已转换 0 个，已停止 1 个。"));
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    WindowStopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_stop_test.moc"

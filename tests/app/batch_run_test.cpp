// Whole batches through the window, with the engine and a stand-in ffmpeg.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "convert/batch/memory_budget.h"
#include "convert/batch/pool_size.h"
#include "gui_test_support.h"

namespace {

const QStringList kVideos{"a.mp4", "b.mov", "c.mkv"};
const QStringList kResults{"a.webm", "b.webm", "c.webm"};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

class BatchRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runs_a_batch_then_the_same_selection_again();
    void finishes_a_batch_after_the_window_has_closed();
    void ends_with_a_box_that_names_what_went_wrong();
    void runs_one_encoder_at_a_time_when_each_needs_the_whole_memory_budget();

private:
    void choose_videos();
    // Starts a batch with the start button and answers its completion box.
    void run_batch();
    int encoders_started() const;
    void expect_complete_results() const;

    QTemporaryDir sandbox_;
    QString videos_;
    QString started_log_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
};

void BatchRunTest::initTestCase() {
    QVERIFY(sandbox_.isValid());
    QDir(sandbox_.path()).mkdir(QStringLiteral("bin"));
    started_log_ = sandbox_.filePath(QStringLiteral("started.log"));
    write_fake_ffmpeg(sandbox_.filePath(QStringLiteral("bin")), started_log_, 0.5);
    prepend_to_path(sandbox_.filePath(QStringLiteral("bin")));
}

void BatchRunTest::init() {
    QFile::remove(started_log_);
    videos_ = sandbox_.filePath(QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(videos_));
    for (const QString& name : kVideos) {
        QFile file(QDir(videos_).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get());
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
}

void BatchRunTest::cleanup() {
    app_.reset();
    root_.reset();
}

void BatchRunTest::choose_videos() {
    answer_next_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        choose_files(dialog, videos_, kVideos);
    });
    QTest::mouseClick(ui_.select_button, Qt::LeftButton);
    QCOMPARE(app_->selection().size(), std::size_t{3});
}

void BatchRunTest::run_batch() {
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    // The bar is a share, as the caption's.
    QCOMPARE(ui_.progress->maximum(), 1000);

    // While the batch runs the select button does not react (no dialog), and
    // the start button has become the stop button.
    QVERIFY(!ui_.select_button->isEnabled());
    QTest::mouseClick(ui_.select_button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(QApplication::activeModalWidget() == nullptr ||
            qobject_cast<CompletionBox*>(QApplication::activeModalWidget()) != nullptr);
    QVERIFY(ui_.convert_button->isEnabled());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("停止转换"));

    int value_at_end = -1;
    QString caption_at_end;
    answer_next_modal([&](QWidget* modal) {
        QVERIFY(qobject_cast<CompletionBox*>(modal) != nullptr);
        value_at_end = ui_.progress->value();
        caption_at_end = ui_.label->text();
        static_cast<CompletionBox*>(modal)->accept();
    });
    QTRY_VERIFY_WITH_TIMEOUT(ui_.select_button->isEnabled(), kPatienceMs);
    // Every file converted or skipped: all of it was done.
    QCOMPARE(value_at_end, 1000);
    QCOMPARE(caption_at_end, QStringLiteral("已完成"));
    // The next choice is one Enter away, whichever button closed the box.
    QCOMPARE(root_->focusWidget(), ui_.select_button);
    QVERIFY(ui_.convert_button->isEnabled());
    QCOMPARE(ui_.convert_button->text(), QStringLiteral("开始转换"));
    QTRY_VERIFY_WITH_TIMEOUT(!app_->batch_running(), kPatienceMs);
}

int BatchRunTest::encoders_started() const {
    return static_cast<int>(contents(started_log_).count('\n'));
}

void BatchRunTest::expect_complete_results() const {
    for (const QString& result : kResults) {
        QCOMPARE(contents(QDir(videos_).filePath(result)), QByteArray("complete"));
    }
}

void BatchRunTest::runs_a_batch_then_the_same_selection_again() {
    choose_videos();
    run_batch();
    QCOMPARE(encoders_started(), 3);
    expect_complete_results();

    // Every result exists now, so the second run only skips.
    run_batch();
    QCOMPARE(encoders_started(), 3);
    expect_complete_results();
}

void BatchRunTest::finishes_a_batch_after_the_window_has_closed() {
    choose_videos();
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    root_->close();
    // The event loop, kept for the window to come back, ends with the batch,
    // as the program's does: the batch's end out of sight quits it.
    QCOMPARE(QCoreApplication::exec(), 0);

    app_->wait_for_running_batch();

    QVERIFY(!app_->batch_running());
    QCOMPARE(encoders_started(), 3);
    expect_complete_results();
    // No poll ran meanwhile: the bar never moved, the end was never taken,
    // and no box was shown.
    QCOMPARE(ui_.progress->value(), 0);
    QCOMPARE(app_->state(), VideoConverterApp::State::over);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// One file converted, one skipped, one that ffmpeg fails: the box says that
// one file was not converted, counts, warns, and names it in its details.
void BatchRunTest::ends_with_a_box_that_names_what_went_wrong() {
    for (const char* name : {"new.mp4", "done.mp4", "fail.mkv"}) {
        QFile file(QDir(videos_).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFile existing(QDir(videos_).filePath(QStringLiteral("done.webm")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    const std::string folder = QFile::encodeName(videos_).toStdString();
    QVERIFY(app_->choose_files({folder + "/new.mp4", folder + "/done.mp4", folder + "/fail.mkv"}));

    QString counts;
    QString failed_files;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool box_seen = false;
    answer_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CompletionBox*>(modal);
        QVERIFY(box != nullptr);
        box_seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("完成"));
        QCOMPARE(box->text(), QStringLiteral("转换已结束，1 个文件未能转换"));
        counts = box->counts();
        failed_files = box->failed_files();
        details = box->details();
        icon = box->icon();
        box->accept();
    });
    QTest::mouseClick(ui_.convert_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(box_seen && ui_.select_button->isEnabled(), kPatienceMs);

    QCOMPARE(icon, QMessageBox::Warning);
    QVERIFY2(counts.contains(QStringLiteral("已转换 1 个")), qPrintable(counts));
    QVERIFY2(counts.contains(QStringLiteral("跳过 1 个")), qPrintable(counts));
    QVERIFY2(counts.contains(QStringLiteral("失败 1 个")), qPrintable(counts));
    QCOMPARE(failed_files, QStringLiteral("未能转换：fail.mkv"));
    QVERIFY2(details.contains(QDir(videos_).filePath(QStringLiteral("fail.mkv"))),
             qPrintable(details));
    QVERIFY2(details.contains(QStringLiteral("ffmpeg 异常退出（退出码 3）")), qPrintable(details));
    QVERIFY2(!details.contains(QStringLiteral("new.mp4")), qPrintable(details));
}

// Sources so large that one encoder's estimate is more than the whole memory
// budget of any machine: the window's batch runs them one after another, where
// its pool alone would start them together. Each stand-in encoder holds a
// folder while it runs; one that finds it taken has run beside another.
void BatchRunTest::runs_one_encoder_at_a_time_when_each_needs_the_whole_memory_budget() {
    if (pool_size(logical_processors()) < 2 || !batch_memory_budget()) {
        QSKIP("a pool of one, or a machine of unknown memory: nothing for the budget to limit");
    }
    const QString bin = sandbox_.filePath(QStringLiteral("huge-bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString script =
        QStringLiteral(
            "#!/bin/sh\n"
            "for argument; do output=$argument; done\n"
            "echo \"$output\" >> '%1/started.log'\n"
            "mkdir '%1/running' 2>/dev/null || echo \"$output\" >> '%1/overlaps'\n"
            "printf partial > \"$output\"\n"
            "for step in 0 2 4 6 8; do echo \"out_time=00:00:00.${step}00000\"; sleep 0.1; done\n"
            "echo out_time=00:00:01.000000\n"
            "rmdir '%1/running'\n"
            "printf complete > \"$output\"\n")
            .arg(bin);
    // 100,000 pixels square: over a terabyte by the estimate, as the reader
    // (beside the test, the fake) answers from each source's "probe " line.
    for (const QString& name : kVideos) {
        QFile video(QDir(videos_).filePath(name));
        QVERIFY(video.open(QIODevice::WriteOnly));
        video.write(R"(probe print {"streams": [{"index": 0, "type": "video", )"
                    R"("width": 100000, "height": 100000, "pixel_format": "yuv420p", )"
                    R"("matrix": "bt709", "transfer": "bt709", )"
                    R"("primaries": "bt709", "field_order": "progressive"}], )"
                    R"("duration": 1.0})"
                    "\n");
    }
    QFile file(QDir(bin).filePath(QStringLiteral("ffmpeg")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const auto restore_path = qScopeGuard([&] { qputenv("PATH", path); });
    prepend_to_path(bin);

    choose_videos();
    run_batch();
    QCOMPARE(contents(bin + QStringLiteral("/started.log")).count('\n'), 3);
    QCOMPARE(contents(bin + QStringLiteral("/overlaps")), QByteArray("(missing)"));
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    BatchRunTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "batch_run_test.moc"

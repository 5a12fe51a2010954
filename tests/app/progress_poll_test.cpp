// The poll that brings the batch's progress to the window, and the end of a
// batch. Events and media time are put into the queue by hand, as the batch
// thread and its jobs would.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/window/completion_box.h"
#include "app/window/video_converter_app.h"
#include "gui_test_support.h"
#include "scripted_batch.h"

namespace {

// Records what happens to watched controls: the bar's value at each paint,
// and which buttons get enabled, in order.
class ControlWatcher : public QObject {
public:
    std::vector<int> painted_values;
    std::vector<QObject*> enabled_in_order;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // One repaint may reach a widget more than once.
            auto* bar = qobject_cast<QProgressBar*>(watched);
            if (bar != nullptr &&
                (painted_values.empty() || painted_values.back() != bar->value())) {
                painted_values.push_back(bar->value());
            }
        } else if (event->type() == QEvent::EnabledChange &&
                   static_cast<QWidget*>(watched)->isEnabled()) {
            enabled_in_order.push_back(watched);
        }
        return false;
    }
};

}  // namespace

class ProgressPollTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void applies_counts_that_arrive_together_in_one_poll();
    void polls_again_while_the_queue_is_empty();
    void announces_the_end_and_returns_to_idle();
    void captions_rising_media_time_then_the_prompt_again();
    void shows_no_share_once_stopping();

private:
    // Chooses that many files and starts their batch: the window is then
    // running, with the scripted batch's thread waiting.
    ProgressQueue& enter_running_state(int files);

    std::unique_ptr<ScriptedBatch> batch_;
    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    WindowControls ui_;
    ControlWatcher watcher_;
};

void ProgressPollTest::init() {
    batch_ = std::make_unique<ScriptedBatch>();
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get(), batch_->runner());
    ui_ = window_controls(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get(), kPatienceMs));
    watcher_.painted_values.clear();
    watcher_.enabled_in_order.clear();
    for (QWidget* control :
         {static_cast<QWidget*>(ui_.progress), static_cast<QWidget*>(ui_.select_button),
          static_cast<QWidget*>(ui_.convert_button)}) {
        control->installEventFilter(&watcher_);
    }
}

void ProgressPollTest::cleanup() {
    batch_->release();
    app_.reset();
    root_.reset();
}

ProgressQueue& ProgressPollTest::enter_running_state(int files) {
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back("/v/clip" + std::to_string(i) + ".mp4");
    }
    app_->choose_files(paths);
    app_->start_conversion();
    ProgressQueue& queue = batch_->queue();
    QCoreApplication::processEvents();
    watcher_.painted_values.clear();
    watcher_.enabled_in_order.clear();
    return queue;
}

void ProgressPollTest::applies_counts_that_arrive_together_in_one_poll() {
    ProgressQueue& queue = enter_running_state(3);
    queue.put(ProgressEvent::finished_count(1));
    queue.put(ProgressEvent::finished_count(2));

    app_->update_progress();

    // Everything waiting is taken in one poll.
    QVERIFY(!queue.take().has_value());
}

// The bar shows what the caption tells: the files whose work is done, while
// their lengths are not known; a stopped file is not one of them.
void ProgressPollTest::polls_again_while_the_queue_is_empty() {
    ProgressQueue& queue = enter_running_state(4);
    app_->update_progress();
    QCOMPARE(ui_.progress->value(), 0);
    QCOMPARE(ui_.label->text(), QStringLiteral("正在转换 · 已完成 0 个，共 4 个"));

    queue.set_outcome(2, JobResult::stopped, {});
    queue.finish_media(2);
    queue.set_outcome(1, JobResult::failed, "中文");
    queue.finish_media(1);
    queue.put(ProgressEvent::finished_count(1));
    QTRY_COMPARE_WITH_TIMEOUT(ui_.label->text(), QStringLiteral("正在转换 · 已完成 1 个，共 4 个"),
                              kPatienceMs);
    QCOMPARE(ui_.progress->value(), 250);
    QCOMPARE(ui_.progress->text(), QStringLiteral("已完成 1 个，共 4 个"));
}

void ProgressPollTest::announces_the_end_and_returns_to_idle() {
    ProgressQueue& queue = enter_running_state(2);
    batch_->outcomes() = {{JobResult::converted, "/v/clip0.mp4", "/v/clip0.webm", {}, {}},
                          {JobResult::skipped, "/v/clip1.mp4", "/v/clip1.webm", {}, {}}};
    queue.put(ProgressEvent::finished_count(1));
    queue.put(ProgressEvent::finished_count(2));
    queue.put(ProgressEvent::end_of_batch());

    bool box_seen = false;
    answer_next_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CompletionBox*>(modal);
        QVERIFY(box != nullptr);
        box_seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("完成"));
        QCOMPARE(box->text(), QStringLiteral("所有转换已完成！"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        // The window stays busy until the box has been closed.
        QCOMPARE(ui_.progress->value(), 1000);
        QVERIFY(!ui_.convert_button->isEnabled());
        QVERIFY(!ui_.select_button->isEnabled());
        // The caption names the outcome the box is about, with no time left.
        QCOMPARE(ui_.label->text(), QStringLiteral("已完成"));
        QCOMPARE(app_->state(), VideoConverterApp::State::ending);
        QTest::mouseClick(box->ok_button(), Qt::LeftButton);
    });
    // The box is not waited for: its closing is an event of its own.
    app_->update_progress();
    QTRY_VERIFY_WITH_TIMEOUT(box_seen && app_->state() == VideoConverterApp::State::chosen,
                             kPatienceMs);
    QCOMPARE(watcher_.enabled_in_order,
             (std::vector<QObject*>{ui_.convert_button, ui_.select_button}));
    QCOMPARE(ui_.label->text(), QStringLiteral("选择视频文件进行转换"));
    QCOMPARE(ui_.progress->value(), 1000);
    QCOMPARE(root_->focusWidget(), ui_.select_button);
    // The same files can be run again.
    QCOMPARE(app_->state(), VideoConverterApp::State::chosen);

    // No poll is pending any more: an event put now stays unread.
    queue.put(ProgressEvent::finished_count(1));
    QTest::qWait(300);
    QVERIFY(queue.take().has_value());
}

// Two long sources whose encoders report steadily rising media time, as
// ffmpeg's out_time does; the caption is updated about once a second.
void ProgressPollTest::captions_rising_media_time_then_the_prompt_again() {
    ProgressQueue& queue = enter_running_state(2);
    // Nothing is known of the sources' lengths yet: the files are counted.
    QCOMPARE(ui_.label->text(), QStringLiteral("正在转换 · 已完成 0 个，共 2 个"));
    queue.set_duration(0, 600);
    queue.set_duration(1, 600);

    double encoded = 0;
    QTimer encoders;
    encoders.setInterval(20);
    QObject::connect(&encoders, &QTimer::timeout, [&] {
        encoded = std::min(encoded + 1, 600.0);
        queue.set_encoded(0, encoded);
        queue.set_encoded(1, encoded);
    });
    std::vector<int> percentages;
    QTimer reader;
    reader.setInterval(10);
    const QRegularExpression caption(QStringLiteral("^正在转换 · 已完成 (\\d+)%"));
    QObject::connect(&reader, &QTimer::timeout, [&] {
        const QRegularExpressionMatch match = caption.match(ui_.label->text());
        if (match.hasMatch() &&
            (percentages.empty() || percentages.back() != match.captured(1).toInt())) {
            percentages.push_back(match.captured(1).toInt());
        }
    });
    encoders.start();
    reader.start();
    // The limit only ends a hang.
    QTRY_VERIFY_WITH_TIMEOUT(percentages.size() >= 3, kPatienceMs);
    encoders.stop();
    reader.stop();
    QVERIFY2(std::is_sorted(percentages.begin(), percentages.end()), "the share done went back");
    QVERIFY(percentages.back() < 100);

    batch_->outcomes() = {{JobResult::converted, "/v/clip0.mp4", "/v/clip0.webm", {}, {}},
                          {JobResult::converted, "/v/clip1.mp4", "/v/clip1.webm", {}, {}}};
    queue.finish_media(0);
    queue.finish_media(1);
    queue.put(ProgressEvent::finished_count(2));
    queue.put(ProgressEvent::end_of_batch());
    bool box_seen = false;
    answer_next_modal([&](QWidget* modal) {
        box_seen = true;
        static_cast<QDialog*>(modal)->accept();
    });
    QTRY_VERIFY_WITH_TIMEOUT(box_seen, kPatienceMs);
    QCOMPARE(ui_.label->text(), QStringLiteral("选择视频文件进行转换"));
}

// Once stopping, no later poll shows a share or a time left again: the files
// being stopped would fill the bar, and nothing is left to count down.
void ProgressPollTest::shows_no_share_once_stopping() {
    ProgressQueue& queue = enter_running_state(2);
    queue.set_duration(0, 600);
    queue.set_duration(1, 600);
    app_->stop_batch();
    QCOMPARE(ui_.label->text(), QStringLiteral("正在停止…"));
    const int bar = ui_.progress->value();
    queue.start_encoding(0);
    queue.start_encoding(1);
    queue.set_encoded(0, 300);
    queue.set_encoded(1, 300);
    // The caption changes at most once a second: past that, any poll that
    // showed a share would show it.
    QTest::qWait(1100);
    app_->update_progress();
    app_->update_progress();
    QCOMPARE(ui_.label->text(), QStringLiteral("正在停止…"));
    QCOMPARE(ui_.progress->text(), QStringLiteral("正在停止…"));
    QCOMPARE(ui_.progress->value(), bar);
    QCOMPARE(app_->state(), VideoConverterApp::State::stopping);
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    ProgressPollTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_poll_test.moc"

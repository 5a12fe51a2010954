// The poll that brings the batch's progress to the window, and the end of a
// batch. Events are put into the queue by hand, as the batch thread would.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/video_converter_app.h"
#include "gui_test_support.h"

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

// Stands in for the engine: the batch thread waits in it until released, and
// the test posts the batch's events and outcomes itself, as that thread would.
class ScriptedBatch {
public:
    ConversionBatch::Runner runner() {
        return [this](const std::vector<std::string>&, std::size_t, const ConversionJob&,
                      ProgressQueue& progress, BatchOutcomes& outcomes) {
            std::unique_lock lock(mutex_);
            queue_ = &progress;
            outcomes_ = &outcomes;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        };
    }
    // Once the batch thread runs: where it would post.
    ProgressQueue& queue() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_ != nullptr; });
        return *queue_;
    }
    BatchOutcomes& outcomes() {
        queue();
        return *outcomes_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    ProgressQueue* queue_ = nullptr;
    BatchOutcomes* outcomes_ = nullptr;
    bool released_ = false;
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
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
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

    QCOMPARE(ui_.progress->value(), 2);
    // Each count was drawn before the poll returned, without the event loop.
    QCOMPARE(watcher_.painted_values, (std::vector<int>{1, 2}));
    QVERIFY(!queue.take().has_value());
}

void ProgressPollTest::polls_again_while_the_queue_is_empty() {
    ProgressQueue& queue = enter_running_state(2);
    app_->update_progress();
    QCOMPARE(ui_.progress->value(), 0);

    queue.put(ProgressEvent::finished_count(1));
    QTRY_COMPARE(ui_.progress->value(), 1);
    queue.put(ProgressEvent::finished_count(2));
    QTRY_COMPARE(ui_.progress->value(), 2);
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
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        box_seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("完成"));
        QCOMPARE(box->text(), QStringLiteral("所有转换已完成！"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        // The window stays busy until the box has been closed.
        QCOMPARE(ui_.progress->value(), 2);
        QVERIFY(!ui_.convert_button->isEnabled());
        QVERIFY(!ui_.select_button->isEnabled());
        QCOMPARE(ui_.label->text(), QStringLiteral("已选择 2 个文件"));
        QCOMPARE(app_->state(), VideoConverterApp::State::running);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    app_->update_progress();

    QVERIFY(box_seen);
    QCOMPARE(watcher_.enabled_in_order,
             (std::vector<QObject*>{ui_.convert_button, ui_.select_button}));
    QCOMPARE(ui_.label->text(), QStringLiteral("选择视频文件进行转换"));
    QCOMPARE(ui_.progress->value(), 2);
    // The same files can be run again.
    QCOMPARE(app_->state(), VideoConverterApp::State::chosen);

    // No poll is pending any more: an event put now stays unread.
    queue.put(ProgressEvent::finished_count(1));
    QTest::qWait(300);
    QCOMPARE(ui_.progress->value(), 2);
    QVERIFY(queue.take().has_value());
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    ProgressPollTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_poll_test.moc"

// The poll that brings the batch's progress to the window, and the end of a
// batch. Events are put into the queue by hand, as the batch thread would.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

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
    // The running state that the start action leaves, without a batch thread.
    void enter_running_state(int files);

    std::unique_ptr<QWidget> root_;
    std::unique_ptr<VideoConverterApp> app_;
    ControlWatcher watcher_;
};

void ProgressPollTest::init() {
    root_ = std::make_unique<QWidget>();
    app_ = std::make_unique<VideoConverterApp>(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_.get()));
    watcher_.painted_values.clear();
    watcher_.enabled_in_order.clear();
    for (QWidget* control :
         {static_cast<QWidget*>(app_->progress), static_cast<QWidget*>(app_->select_button),
          static_cast<QWidget*>(app_->convert_button)}) {
        control->installEventFilter(&watcher_);
    }
}

void ProgressPollTest::cleanup() {
    app_.reset();
    root_.reset();
}

void ProgressPollTest::enter_running_state(int files) {
    app_->label->setText(QStringLiteral("已选择 %1 个文件").arg(files));
    app_->progress->setValue(0);
    app_->progress->setMaximum(files);
    app_->convert_button->setEnabled(false);
    app_->select_button->setEnabled(false);
    QCoreApplication::processEvents();
    watcher_.painted_values.clear();
}

void ProgressPollTest::applies_counts_that_arrive_together_in_one_poll() {
    enter_running_state(3);
    app_->progress_queue.put(ProgressEvent::finished_count(1));
    app_->progress_queue.put(ProgressEvent::finished_count(2));

    app_->update_progress();

    QCOMPARE(app_->progress->value(), 2);
    // Each count was drawn before the poll returned, without the event loop.
    QCOMPARE(watcher_.painted_values, (std::vector<int>{1, 2}));
    QVERIFY(!app_->progress_queue.take().has_value());
}

void ProgressPollTest::polls_again_while_the_queue_is_empty() {
    enter_running_state(2);
    app_->update_progress();
    QCOMPARE(app_->progress->value(), 0);

    app_->progress_queue.put(ProgressEvent::finished_count(1));
    QTRY_COMPARE(app_->progress->value(), 1);
    app_->progress_queue.put(ProgressEvent::finished_count(2));
    QTRY_COMPARE(app_->progress->value(), 2);
}

void ProgressPollTest::announces_the_end_and_returns_to_idle() {
    enter_running_state(2);
    app_->progress_queue.put(ProgressEvent::finished_count(1));
    app_->progress_queue.put(ProgressEvent::finished_count(2));
    app_->progress_queue.put(ProgressEvent::end_of_batch());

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
        QCOMPARE(app_->progress->value(), 2);
        QVERIFY(!app_->convert_button->isEnabled());
        QVERIFY(!app_->select_button->isEnabled());
        QCOMPARE(app_->label->text(), QStringLiteral("已选择 2 个文件"));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    app_->update_progress();

    QVERIFY(box_seen);
    QCOMPARE(watcher_.enabled_in_order,
             (std::vector<QObject*>{app_->convert_button, app_->select_button}));
    QCOMPARE(app_->label->text(), QStringLiteral("选择视频文件进行转换"));
    QCOMPARE(app_->progress->value(), 2);

    // No poll is pending any more: an event put now stays unread.
    app_->progress_queue.put(ProgressEvent::finished_count(1));
    QTest::qWait(300);
    QCOMPARE(app_->progress->value(), 2);
    QVERIFY(app_->progress_queue.take().has_value());
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    ProgressPollTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_poll_test.moc"

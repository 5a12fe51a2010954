#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "app/batch/batch_stop.h"
#include "app/batch/outcome_counts.h"
#include "app/texts/window_texts.h"
#include "app/window/close_watch.h"
#include "app/window/video_converter_app.h"

bool VideoConverterApp::in_sight() const {
    return root->isActiveWindow() || (stop_question_ && stop_question_->isActiveWindow());
}

void VideoConverterApp::notify_end() {
    const BatchOutcomes& outcomes = batch_->outcomes();
    const BatchEnding ending = batch_ending(outcomes);
    const DesktopNotifications::Kind kind = ending.stopped ? DesktopNotifications::Kind::stopped
                                            : ending.failed > 0 ? DesktopNotifications::Kind::failed
                                                                : DesktopNotifications::Kind::done;
    notifications_.send(ending_notice(ending), counts_line(outcomes), kind,
                        {{DesktopNotifications::kDefaultAction, window_texts::kTitle}});
}

void VideoConverterApp::watch_for_close() {
    new CloseWatch(root, [this] { window_closed(); });
}

void VideoConverterApp::window_closed() {
    if (state_ != State::running) {
        return;
    }
    window_closed_ = true;
    // A batch being stopped is not going on; its end is told all the same.
    if (batch_stop_ && batch_stop_->requested()) {
        return;
    }
    const MediaProgress media = progress_queue.media_progress();
    if (const std::size_t left = media.sources - media.finished_sources; left > 0) {
        // The batch goes on out of sight: the notice is where it can still
        // be stopped, as the window's 停止 does.
        notifications_.send(window_texts::kGoesOnNotice.arg(left), QString(),
                            DesktopNotifications::Kind::goes_on,
                            {{DesktopNotifications::kDefaultAction, window_texts::kTitle},
                             {QString::fromLatin1(kStopAction), window_texts::kStop}});
    }
}

void VideoConverterApp::notice_action(const QString& key) {
    if (key == QLatin1String(kStopAction)) {
        // Chosen on the notice, it is the answer the window's question asks
        // for; between batches it does nothing.
        stop_batch();
        return;
    }
    // A click on the notice brings the window to the front, or the box it
    // shows; a closed window stays closed.
    if (key == DesktopNotifications::kDefaultAction && root->isVisible()) {
        QWidget* front = QApplication::activeModalWidget();
        if (front == nullptr) {
            front = root;
        }
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->raise();
        front->activateWindow();
    }
}

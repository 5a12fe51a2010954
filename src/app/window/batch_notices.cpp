#include <QApplication>
#include <QMessageBox>
#include <QWidget>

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
    new CloseWatch(root, [this] {
        const MediaProgress media = progress_queue.media_progress();
        handle(BatchLife::Event::window_closed,
               {.files_left = media.sources - media.finished_sources});
        // A batch going on keeps its window, hidden, for the notice to bring
        // back, and the event loop with it: the batch's end ends the loop.
        return life_.batch_running();
    });
}

void VideoConverterApp::notice_goes_on() {
    const MediaProgress media = progress_queue.media_progress();
    // The batch goes on out of sight: the notice is where it can still be
    // stopped, as the window's 停止 does.
    notifications_.send(window_texts::kGoesOnNotice.arg(media.sources - media.finished_sources),
                        QString(), DesktopNotifications::Kind::goes_on,
                        {{DesktopNotifications::kDefaultAction, window_texts::kTitle},
                         {QString::fromLatin1(kStopAction), window_texts::kStop}});
}

void VideoConverterApp::notice_paused() {
    const MediaProgress media = progress_queue.media_progress();
    // Nothing else can resume a batch whose window is closed.
    notifications_.send(window_texts::kPausedNotice.arg(media.sources - media.finished_sources),
                        QString(), DesktopNotifications::Kind::goes_on,
                        {{DesktopNotifications::kDefaultAction, window_texts::kTitle},
                         {QString::fromLatin1(kResumeAction), window_texts::kResume},
                         {QString::fromLatin1(kStopAction), window_texts::kStop}});
}

void VideoConverterApp::notice_action(const QString& key) {
    if (key == QLatin1String(kStopAction)) {
        handle(BatchLife::Event::notice_stop);
    } else if (key == QLatin1String(kResumeAction)) {
        handle(BatchLife::Event::notice_resume);
    } else if (key == DesktopNotifications::kDefaultAction) {
        handle(BatchLife::Event::notice_opened);
    }
}

void VideoConverterApp::raise_window() {
    // The window to the front, or the box it shows.
    QWidget* front = QApplication::activeModalWidget();
    if (front == nullptr) {
        front = root;
    }
    front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
    front->raise();
    front->activateWindow();
}

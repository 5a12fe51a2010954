/*
 * Sends the desktop notices for a batch's end and for a window closed while files are still left.
 */
#include <QMessageBox>
#include <QWidget>

#include "app/batch_stop.h"
#include "app/close_watch.h"
#include "app/outcome_counts.h"
#include "app/video_converter_app.h"
#include "app/window_texts.h"

bool VideoConverterApp::in_sight() const {
    // The stop question is a window of its own: while it has the focus, root is not active.
    return root->isActiveWindow() || (stop_question_ && stop_question_->isActiveWindow());
}

void VideoConverterApp::notify_end() {
    notifications_.send(window_texts::kDoneNotice, counts_line(batch_->outcomes()));
}

void VideoConverterApp::watch_for_close() {
    new CloseWatch(root, [this] { window_closed(); });
}

void VideoConverterApp::window_closed() {
    if (state_ != State::running) {
        return;
    }
    // Set before the checks below, so the closing is recorded even when no notice goes out.
    window_closed_ = true;
    // A batch being stopped is not going on; its end is told all the same.
    if (batch_stop_ && batch_stop_->requested()) {
        return;
    }
    const MediaProgress media = progress_queue.media_progress();
    // With 5 sources and 2 finished, the notice says 3.
    if (const std::size_t left = media.sources - media.finished_sources; left > 0) {
        notifications_.send(window_texts::kGoesOnNotice.arg(left), QString());
    }
}

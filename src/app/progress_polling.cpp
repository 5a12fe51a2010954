#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/completion_box.h"
#include "app/sleep_inhibitor.h"
#include "app/video_converter_app.h"
#include "app/window_texts.h"

void VideoConverterApp::update_progress() {
    while (std::optional<ProgressEvent> event = progress_queue.take()) {
        if (event->is_end_of_batch()) {
            // Polling ends with the marker, also should a poll still be pending.
            poll_timer_->stop();
            end_batch();
            return;
        }
        progress->setValue(static_cast<int>(event->count()));
        // Paints now without taking any event, so no handler or other poll can
        // run inside this one.
        progress->repaint();
    }
    show_batch_progress();
    poll_timer_->start();
}

void VideoConverterApp::show_batch_progress() {
    const double now = static_cast<double>(batch_clock_.nsecsElapsed()) / 1e9;
    const std::optional<BatchProgressView> view = caption_->update(
        now, progress_queue.media_progress(), static_cast<std::size_t>(progress->value()));
    if (!view) {
        return;
    }
    if (label->text() != view->caption) {
        label->setText(view->caption);
    }
    taskbar_.show(view->fraction);
}

void VideoConverterApp::end_batch() {
    // The batch is over; the box may stay open for as long as the user is away.
    keep_awake_.reset();
    taskbar_.hide();
    const bool seen = in_sight();
    // Nothing is left to stop.
    close_stop_question();
    convert_button->setEnabled(false);
    convert_button->setText(window_texts::kStart);
    // The marker is the batch thread's last word: the outcomes are complete.
    if (!seen) {
        notify_end();
    }
    show_completion_box(root, batch_->outcomes());
    convert_button->setEnabled(true);
    select_button->setEnabled(true);
    label->setText(window_texts::kPrompt);
    // The selection stays, so that the same files can be run again.
    state_ = video_files.empty() ? State::idle : State::chosen;
}

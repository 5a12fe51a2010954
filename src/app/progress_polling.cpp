#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/video_converter_app.h"
#include "app/window_texts.h"

void VideoConverterApp::update_progress() {
    while (std::optional<ProgressEvent> event = progress_queue.take()) {
        if (event->is_end_of_batch()) {
            QMessageBox::information(root, window_texts::kDoneTitle, window_texts::kDoneMessage);
            convert_button->setEnabled(true);
            select_button->setEnabled(true);
            label->setText(window_texts::kPrompt);
            return;
        }
        progress->setValue(static_cast<int>(event->count()));
        // Paints now without taking any event, so no handler or other poll can
        // run inside this one.
        progress->repaint();
    }
    poll_timer_->start();
}

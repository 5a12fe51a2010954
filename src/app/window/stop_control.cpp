#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include "app/batch/batch_stop.h"
#include "app/texts/window_texts.h"
#include "app/window/stop_question.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::convert_button_clicked() {
    if (state_ == State::running) {
        ask_to_stop();
    } else {
        start_conversion();
    }
}

void VideoConverterApp::add_stop_key() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    QObject::connect(escape, &QShortcut::activated, root, [this] {
        if (state_ == State::running) {
            ask_to_stop();
        }
    });
}

void VideoConverterApp::ask_to_stop() {
    // Once the batch's thread has ended there is nothing left to stop: its box
    // is about to show. An answered question may linger until it is deleted.
    if (!batch_running_ || !batch_stop_ || batch_stop_->requested() ||
        (stop_question_ && stop_question_->isVisible())) {
        return;
    }
    stop_question_ = ask_stop_question(root, [this] { stop_batch(); });
}

void VideoConverterApp::close_stop_question() {
    if (stop_question_ && stop_question_->isVisible()) {
        stop_question_->reject();
    }
}

void VideoConverterApp::stop_batch() {
    if (!batch_running_ || !batch_stop_) {
        return;
    }
    // Asked and answered, by whoever stops it first.
    close_stop_question();
    // A further stop from the window could only kill the encoders a few
    // seconds early, with nothing to show for it; the button says what goes
    // on until the batch's box does. (A further quit signal still hurries it.)
    convert_button->setEnabled(false);
    convert_button->setText(window_texts::kStopping);
    convert_button->setAccessibleDescription(window_texts::kStoppingDescription);
    batch_stop_->request();
    show_batch_progress();
}

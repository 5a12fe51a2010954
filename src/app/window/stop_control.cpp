/*
 * Turns Esc, the stop question's two answers and an outside stop request into events for handle(),
 * so nothing here stops a batch directly.
 */
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>

#include "app/window/stop_question.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::add_stop_key() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    QObject::connect(escape, &QShortcut::activated, root,
                     [this] { handle(BatchLife::Event::stop_asked); });
}

void VideoConverterApp::open_question() {
    stop_question_ = ask_stop_question(
        root, [this] { handle(BatchLife::Event::stop_confirmed); },
        [this] { handle(BatchLife::Event::stop_declined); });
}

void VideoConverterApp::close_question() {
    if (stop_question_ && stop_question_->isVisible()) {
        // Rejecting ends the box with no button clicked, so its go_on callback runs and raises
        // stop_declined even though nobody answered.
        stop_question_->reject();
    }
}

void VideoConverterApp::stop_batch() {
    handle(BatchLife::Event::quit_signal);
}

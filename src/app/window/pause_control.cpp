#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <memory>

#include "app/desktop/sleep_inhibitor.h"
#include "app/texts/window_texts.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::add_pause_control(QPushButton* pause_button) {
    pause_button_ = pause_button;
    pause_button_->setObjectName(QStringLiteral("pause_button"));
    pause_button_->hide();
    QObject::connect(pause_button_, &QPushButton::clicked, root,
                     [this] { handle(BatchLife::Event::pause_pressed); });
    // Ctrl+P (Cmd+P on macOS), from whichever control has the focus; it
    // means nothing when no batch runs. A shortcut of its own: the button's
    // would be replaced by its text's mnemonic at each change of its text.
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), root);
    QObject::connect(key, &QShortcut::activated, root,
                     [this] { handle(BatchLife::Event::pause_pressed); });
}

void VideoConverterApp::show_pause_control(bool shown) {
    pause_button_->setText(window_texts::kPause);
    pause_button_->setAccessibleDescription(window_texts::kPauseDescription);
    pause_button_->setEnabled(shown);
    pause_button_->setVisible(shown);
}

double VideoConverterApp::work_time() const {
    return work_clock_.at(static_cast<double>(batch_clock_.nsecsElapsed()) / 1e9);
}

void VideoConverterApp::pause_batch() {
    work_clock_.pause(static_cast<double>(batch_clock_.nsecsElapsed()) / 1e9);
    if (batch_) {
        batch_->pause();
    }
    // Nothing is being done that sleep could spoil.
    keep_awake_.reset();
}

void VideoConverterApp::resume_batch() {
    keep_awake_ = std::make_unique<SleepInhibitor>(batch_ ? batch_->sources().size() : 0);
    if (batch_) {
        batch_->resume();
    }
    work_clock_.resume(static_cast<double>(batch_clock_.nsecsElapsed()) / 1e9);
}

void VideoConverterApp::show_paused() {
    pause_button_->setText(window_texts::kResume);
    pause_button_->setAccessibleDescription(window_texts::kResumeDescription);
    if (label->text() != window_texts::kCaptionPaused) {
        label->setText(window_texts::kCaptionPaused);
        progress->setFormat(window_texts::kCaptionPaused);
    }
}

void VideoConverterApp::show_resumed() {
    pause_button_->setText(window_texts::kPause);
    pause_button_->setAccessibleDescription(window_texts::kPauseDescription);
    // The share at once, not 已暂停 for a further second.
    if (caption_) {
        caption_->show_next();
        show_share();
    }
}

void VideoConverterApp::show_window() {
    // Caught up by the poll that follows, however soon after its closing.
    if (caption_) {
        caption_->show_next();
    }
    root->show();
    raise_window();
}

void VideoConverterApp::show_taskbar() {
    taskbar_.begin();
    // The share the bar holds until the next poll shows a newer one.
    taskbar_.show(static_cast<double>(progress->value()) / kBarSteps);
}

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/batch/batch_stop.h"
#include "app/batch/outcome_counts.h"
#include "app/desktop/sleep_inhibitor.h"
#include "app/texts/window_texts.h"
#include "app/window/completion_box.h"
#include "app/window/file_states.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::update_progress() {
    // The ordered counts pace nothing in the window any more: the bar shows
    // the share the caption tells, of files whose work has really ended.
    while (std::optional<ProgressEvent> event = progress_queue.take()) {
        if (event->is_end_of_batch()) {
            handle(BatchLife::Event::end_marker, {.in_sight = in_sight()});
            return;
        }
    }
    handle(BatchLife::Event::poll_tick);
}

void VideoConverterApp::apply_file_changes() {
    file_states_->apply(progress_queue.take_source_changes());
}

void VideoConverterApp::show_bar(double fraction) {
    progress->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kBarSteps)));
}

void VideoConverterApp::show_share() {
    const MediaProgress media = progress_queue.media_progress();
    const std::optional<BatchProgressView> view =
        caption_->update(work_time(), media, media.ended_sources);
    if (!view) {
        return;
    }
    if (label->text() != view->caption) {
        label->setText(view->caption);
    }
    show_bar(view->fraction);
    progress->setFormat(view->spoken);
    taskbar_.show(view->fraction);
}

void VideoConverterApp::show_stopping() {
    // A further stop from the window could only kill the encoders a few
    // seconds early, with nothing to show for it; the button says what goes
    // on until the batch's box does. (A further quit signal still hurries it.)
    convert_button->setEnabled(false);
    pause_button_->setEnabled(false);
    convert_button->setText(window_texts::kStopping);
    convert_button->setAccessibleDescription(window_texts::kStoppingDescription);
    if (label->text() != window_texts::kCaptionStopping) {
        label->setText(window_texts::kCaptionStopping);
        progress->setFormat(window_texts::kCaptionStopping);
    }
}

void VideoConverterApp::show_end() {
    // The batch is over; the box may stay open for as long as the user is away.
    keep_awake_.reset();
    taskbar_.hide();
    // Nothing is left to stop.
    batch_stop_.reset();
    show_pause_control(false);
    convert_button->setEnabled(false);
    convert_button->setText(window_texts::kStart);
    convert_button->setAccessibleDescription(window_texts::kStartDescription);
    // The marker is the batch thread's last word: the outcomes are complete.
    const BatchOutcomes& outcomes = batch_->outcomes();
    file_states_->finish(outcomes);
    const BatchEnding ending = batch_ending(outcomes);
    // The bar ends true: only the files whose work was done fill it, not those
    // stopped or never started.
    const auto done = std::count_if(outcomes.begin(), outcomes.end(), [](const JobOutcome& o) {
        return o.result != JobResult::stopped && o.result != JobResult::not_started;
    });
    show_bar(outcomes.empty() ? 1.0
                              : static_cast<double>(done) / static_cast<double>(outcomes.size()));
    label->setText(ending.stopped ? window_texts::kCaptionStopped : window_texts::kCaptionDone);
    progress->setFormat(label->text());
}

void VideoConverterApp::open_box() {
    // Not waited for: its closing is an event of its own.
    CompletionBox* box = open_completion_box(root, batch_->outcomes());
    QObject::connect(box, &QDialog::finished, root,
                     [this] { handle(BatchLife::Event::box_closed); });
}

void VideoConverterApp::show_ready() {
    convert_button->setEnabled(true);
    select_button->setEnabled(true);
    label->setText(window_texts::kPrompt);
    // Whichever button closed the box, the keyboard goes on from the first
    // control, ready for the next choice.
    select_button->setFocus();
}

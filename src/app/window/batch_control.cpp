#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "app/batch/batch_stop.h"
#include "app/desktop/sleep_inhibitor.h"
#include "app/texts/window_texts.h"
#include "app/window/early_key_guard.h"
#include "app/window/file_states.h"
#include "app/window/video_converter_app.h"
#include "convert/batch/pool_size.h"

void VideoConverterApp::start_conversion() {
    handle(BatchLife::Event::start);
}

void VideoConverterApp::start_batch() {
    progress->setRange(0, kBarSteps);
    progress->setValue(0);
    convert_button->setText(window_texts::kStop);
    convert_button->setAccessibleDescription(window_texts::kStopDescription);
    convert_keys_->arm();
    select_button->setEnabled(false);

    // From the start, not from the first encoder: the machine must not doze
    // off between two files either.
    keep_awake_ = std::make_unique<SleepInhibitor>(video_files.size());
    if (conversion_thread) {
        // The previous batch posted its marker as its last act; this only
        // collects the thread that ran it, before its batch goes.
        conversion_thread->wait();
    }
    // The batch takes its own copy: what it converts is the selection as it
    // was at the start.
    caption_ = std::make_unique<ProgressCaption>(video_files.size());
    batch_clock_.start();
    work_clock_ = WorkClock();
    show_pause_control(true);
    taskbar_.begin();
    batch_ = std::make_unique<ConversionBatch>(video_files, pool_size(logical_processors()),
                                               progress_queue, runner_);
    // After the batch has cleared the queue's figures of the one before.
    file_states_->reset(video_files, true);
    batch_stop_ =
        std::make_unique<BatchStop>([this] { stop_conversion(); }, [this] { kill_conversion(); });
    conversion_thread.reset(QThread::create([this] { run_conversion(); }));
    // Queued to the GUI thread, where the batch's life is kept. The thread
    // object as the context drops a late notice once the next start has
    // replaced the thread.
    QObject::connect(conversion_thread.get(), &QThread::finished, conversion_thread.get(),
                     [this] { handle(BatchLife::Event::thread_finished); });
    conversion_thread->start();
}

void VideoConverterApp::run_conversion() {
    batch_->run([this](const std::string& input_path) { return convert_to_webm(input_path); });
}

JobOutcome VideoConverterApp::convert_to_webm(const std::string& input_path) {
    return batch_->convert(input_path);
}

void VideoConverterApp::stop_conversion() {
    // A stopped batch is not going to finish: its progress comes off the
    // taskbar now, not when the last encoder has gone.
    taskbar_.hide();
    if (batch_) {
        batch_->stop();
    }
}

void VideoConverterApp::kill_conversion() {
    taskbar_.hide();
    if (batch_) {
        batch_->kill();
    }
}

void VideoConverterApp::wait_for_running_batch() {
    // Whatever the batch posts from now on is never read.
    handle(BatchLife::Event::loop_ended);
    // Not a nested QEventLoop: a quit signal may have asked the application to
    // exit, which makes every event loop started afterwards return at once.
    // Nothing is shown any more: only the thread's end and quit signals come.
    while (life_.batch_running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (conversion_thread) {
        conversion_thread->wait();
    }
}

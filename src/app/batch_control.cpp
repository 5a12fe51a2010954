#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "app/video_converter_app.h"

void VideoConverterApp::start_conversion() {
    progress->setValue(0);
    progress->setMaximum(static_cast<int>(video_files.size()));
    convert_button->setEnabled(false);
    select_button->setEnabled(false);

    if (conversion_thread) {
        // The previous batch posted its marker as its last act; this only
        // collects the thread that ran it.
        conversion_thread->wait();
    }
    conversion_thread.reset(QThread::create([this] { run_conversion(); }));
    batch_running_ = true;
    // Queued to the GUI thread, which owns the flag. The thread object as the
    // context drops a late notice once the next start has replaced the thread.
    QObject::connect(conversion_thread.get(), &QThread::finished, conversion_thread.get(),
                     [this] { batch_running_ = false; });
    conversion_thread->start();

    update_progress();
}

void VideoConverterApp::wait_for_running_batch() {
    // Whatever the batch posts from now on is never read.
    poll_timer_->stop();
    // Not a nested QEventLoop: a quit signal may have asked the application to
    // exit, which makes every event loop started afterwards return at once.
    while (batch_running_) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (conversion_thread) {
        conversion_thread->wait();
    }
}

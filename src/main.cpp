#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "app/batch/quit_policy.h"
#include "app/desktop/file_open_filter.h"
#include "app/desktop/qt_catalogue.h"
#include "app/desktop/quit_signals.h"
#include "app/desktop/taskbar_progress.h"
#include "app/window/video_converter_app.h"
#include "convert/job/captions_link.h"

int main(int argc, char** argv) {
    // A console that has gone away must fail the job that prints to it, not end
    // the process that owns the running encoders.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    // Matches the window to its launcher entry, which shows the batch's progress.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(TaskbarProgress::kDesktopEntry));
    load_qt_chinese(application);
    QWidget window;
    VideoConverterApp app(&window);
    // Files opened with the program from the desktop (the Finder, the Dock)
    // become the selection as a dialog choice does.
    FileOpenFilter file_open_filter(
        [&app](std::vector<std::string> files) { return app.choose_files(std::move(files)); });
    QApplication::instance()->installEventFilter(&file_open_filter);

    QuitPolicy quit_policy([&app] { app.stop_batch(); });
    QuitSignals quit_signals(
        [&quit_policy](int signal_number) { quit_policy.on_quit_signal(signal_number); });

    window.show();
    // A run that was killed could not remove its link folders; the next one
    // does, once its window is up, whether or not it ever converts.
    QTimer::singleShot(0, [] { remove_stale_captions_links(); });
    QApplication::exec();
    // Closing the window ends the loop at once, also during a batch: the batch
    // goes on without a window, and the process ends with its last job.
    window.hide();
    app.wait_for_running_batch();
    return quit_policy.exit_status();
}

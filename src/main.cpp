#include <QApplication>
#include <QWidget>
#include <csignal>
#include <cstdlib>

#include "app/batch_stop.h"
#include "app/file_open_filter.h"
#include "app/quit_signals.h"
#include "app/video_converter_app.h"

int main(int argc, char** argv) {
    // A console that has gone away must fail the job that prints to it, not end
    // the process that owns the running encoders.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    QWidget window;
    VideoConverterApp app(&window);
    // Files opened with the program from the desktop (the Finder, the Dock)
    // become the selection as a dialog choice does.
    FileOpenFilter file_open_filter(
        [&app](std::vector<std::string> files) { return app.choose_files(std::move(files)); });
    QApplication::instance()->installEventFilter(&file_open_filter);

    int exit_status = 0;
    BatchStop batch_stop([&app] { app.stop_conversion(); }, [&app] { app.kill_conversion(); },
                         [&] {
                             // The encoders were killed a grace period ago, yet the
                             // batch goes on: a job blocked writing a console that
                             // nobody reads, or an encoder stuck in the kernel.
                             // Waiting could last for ever, so the process ends
                             // without its threads. What that can leave behind is at
                             // most one encoder's hidden partial file per such job,
                             // which the next batch removes; never a result under its
                             // own name.
                             std::_Exit(exit_status);
                         });
    QuitSignals quit_signals([&](int signal_number) {
        // A further signal only hurries the stop; the status names the first.
        if (exit_status == 0) {
            exit_status = 128 + signal_number;
            QApplication::exit(exit_status);
        }
        batch_stop.on_quit_signal();
    });

    window.show();
    QApplication::exec();
    // Closing the window ends the loop at once, also during a batch: the batch
    // goes on without a window, and the process ends with its last job.
    window.hide();
    app.wait_for_running_batch();
    return exit_status;
}

#include <QApplication>
#include <QWidget>
#include <csignal>

#include "app/quit_signals.h"
#include "app/video_converter_app.h"

int main(int argc, char** argv) {
    // A console that has gone away must fail the job that prints to it, not end
    // the process that owns the running encoders.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    QWidget window;
    VideoConverterApp app(&window);

    int exit_status = 0;
    QuitSignals quit_signals([&](int signal_number) {
        if (exit_status != 0) {
            return;  // Already stopping; a second Ctrl+C must not cut that short.
        }
        exit_status = 128 + signal_number;
        app.stop_conversion();
        QApplication::exit(exit_status);
    });

    window.show();
    QApplication::exec();
    // Closing the window ends the loop at once, also during a batch: the batch
    // goes on without a window, and the process ends with its last job.
    window.hide();
    app.wait_for_running_batch();
    app.terminal_modes.restore();
    return exit_status;
}

#include <QApplication>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/batch_stop.h"
#include "app/command_line.h"
#include "app/file_open_filter.h"
#include "app/quit_signals.h"
#include "app/video_converter_app.h"

int main(int argc, char** argv) {
    // A console that has gone away must fail the job that prints to it, not end
    // the process that owns the running encoders.
    std::signal(SIGPIPE, SIG_IGN);

    // --help and --version must answer without a display (over ssh, in a
    // script), so they are read before Qt reaches for one. Anything else waits
    // until QApplication has taken its own options (-platform, -style) out.
    {
        std::ostringstream ignored;
        if (read_command_line(argc, argv, std::cout, ignored).exit_status == 0) {
            return 0;
        }
    }
    QApplication application(argc, argv);
    const CommandLine command_line = read_command_line(argc, argv);
    if (command_line.exit_status) {
        return *command_line.exit_status;
    }

    QWidget window;
    VideoConverterApp app(&window);
    // Files opened with the program from the desktop, or named on the command
    // line, become the selection as a dialog choice does.
    FileOpenFilter file_open_filter(
        [&app](std::vector<std::string> files) { return app.choose_files(std::move(files)); });
    QApplication::instance()->installEventFilter(&file_open_filter);
    app.choose_files(command_line.files);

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

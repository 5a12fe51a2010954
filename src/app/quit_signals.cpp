#include "app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

constexpr std::array kQuitSignals{SIGINT, SIGTERM, SIGHUP};

// Read by the handler, so it must be a lock-free atomic of its own.
volatile sig_atomic_t handler_write_end = -1;

void forward_to_pipe(int signal_number) {
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    // The pipe does not block: should it ever be full, enough is already queued.
    [[maybe_unused]] const ssize_t written = write(handler_write_end, &byte, 1);
    errno = saved_errno;
}

void set_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kQuitSignals) {
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
    int ends[2];
    // Close-on-exec: encoders must hold no open file of ours.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "signal pipe");
    }
    read_end_ = ends[0];
    write_end_ = ends[1];
    handler_write_end = write_end_;
    notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { deliver_pending(); });
    set_handler(forward_to_pipe);
}

QuitSignals::~QuitSignals() {
    set_handler(SIG_DFL);
    handler_write_end = -1;
    notifier_.reset();
    close(read_end_);
    close(write_end_);
}

void QuitSignals::deliver_pending() {
    unsigned char byte = 0;
    while (read(read_end_, &byte, 1) == 1) {
        on_signal_(byte);
    }
}

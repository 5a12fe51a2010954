/*
 * Carries quit signals from a signal handler to a callback on the event loop, through a
 * non-blocking pipe. The handler finds the pipe through a global descriptor, which the constructor
 * sets before it installs any handler. The destructor goes the other way: handlers first, then the
 * descriptor, then the notifier, while the pipe is still open.
 */
#include "app/desktop/quit_signals.h"

#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <utility>

#include "convert/process/encoder_process.h"

namespace {

// Read by the handler, so it must be an atomic that needs no lock.
std::atomic<int> handler_write_end{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void forward_to_pipe(int signal_number) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    // The pipe does not block: should it ever be full, enough is already queued.
    [[maybe_unused]] const ssize_t written = write(handler_write_end.load(), &byte, 1);
    errno = saved_errno;
}

void set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> on_signal)
    : on_signal_(std::move(on_signal)), pipe_(make_pipe(PipeBlocking::non_blocking)) {
    handler_write_end.store(pipe_.write_end.get());
    notifier_ = std::make_unique<QSocketNotifier>(pipe_.read_end.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { deliver_pending(); });
    for (int signal_number : kQuitSignals) {
        if (!signal_ignored(signal_number)) {
            set_handler(signal_number, forward_to_pipe);
            handled_.push_back(signal_number);
        }
    }
}

QuitSignals::~QuitSignals() {
    // Signals that were found ignored are not in handled_, so they stay ignored.
    for (int signal_number : handled_) {
        set_handler(signal_number, SIG_DFL);
    }
    handler_write_end.store(-1);
    notifier_.reset();
}

void QuitSignals::deliver_pending() {
    unsigned char byte = 0;
    // Drains all that is queued, one callback per byte (SIGTERM arrives as 15); on an empty pipe
    // read() returns -1 and ends the loop.
    while (read(pipe_.read_end.get(), &byte, 1) == 1) {
        on_signal_(byte);
    }
}

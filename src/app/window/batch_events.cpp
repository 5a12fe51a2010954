/*
 * Carries out the batch's life in the window. An event, be it the start button, a notice's answer
 * or the end of the batch thread, enters at handle(); life_ turns it into a list of actions, and
 * carry_out() performs them in that order on the controls, the timer, the taskbar and the batch.
 * What to do is decided in life_, how it is done here. The queue and its flag have no lock, so
 * events must come on the GUI thread, as start_batch() arranges for its thread's end.
 */
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "app/batch/batch_stop.h"
#include "app/desktop/sleep_inhibitor.h"
#include "app/window/file_states.h"
#include "app/window/video_converter_app.h"

void VideoConverterApp::handle(BatchLife::Event event, const BatchLife::Facts& facts) {
    // Queued even when no step is under way, so that events are taken strictly in the order they
    // came.
    pending_.emplace_back(event, facts);
    // A step's actions may raise events of their own (a question closed by
    // the end reports its answer): each waits until the step before has been
    // carried out whole, so that every step starts from a state that holds.
    if (handling_) {
        // The caller gets control back before its event has taken effect: life_ does not know of
        // it yet. The loop further up the stack takes it once the current actions are done.
        return;
    }
    handling_ = true;
    while (!pending_.empty()) {
        // Copied, not referenced: the pop destroys the element, and the actions may append further
        // ones.
        const auto [next, next_facts] = pending_.front();
        pending_.pop_front();
        for (const BatchLife::Action action : life_.on(next, next_facts).actions) {
            carry_out(action);
        }
    }
    handling_ = false;
}

void VideoConverterApp::carry_out(BatchLife::Action action) {
    using Action = BatchLife::Action;
    switch (action) {
        case Action::take_selection: {
            // Emptied as it is read, so that one offer cannot be added twice. The files go behind
            // those already chosen: 2 chosen and 3 offered make 5, and file_states_ gets the same
            // 3 in the same order.
            const std::vector<std::string> added = std::exchange(offered_, {});
            video_files.insert(video_files.end(), added.begin(), added.end());
            file_states_->append(added);
            show_chosen();
            return;
        }
        case Action::add_to_batch:
            add_to_batch();
            return;
        case Action::take_out_of_selection:
            take_out_of_selection();
            return;
        case Action::take_out_of_batch:
            take_out_of_batch();
            return;
        case Action::start_batch:
            start_batch();
            return;
        case Action::poll_now:
            update_progress();
            return;
        case Action::schedule_poll:
            poll_timer_->start();
            return;
        case Action::stop_polling:
            poll_timer_->stop();
            return;
        case Action::apply_file_changes:
            apply_file_changes();
            return;
        case Action::show_share:
            show_share();
            return;
        case Action::show_stopping:
            show_stopping();
            return;
        case Action::open_question:
            open_question();
            return;
        case Action::close_question:
            close_question();
            return;
        case Action::request_stop:
            // Empty before the first start and again after release_sleep; a stop request then does
            // nothing.
            if (batch_stop_) {
                batch_stop_->request();
            }
            return;
        case Action::hurry_stop:
            if (batch_stop_) {
                batch_stop_->hurry();
            }
            return;
        case Action::hide_taskbar:
            taskbar_.hide();
            return;
        case Action::show_end:
            show_end();
            return;
        case Action::open_box:
            open_box();
            return;
        case Action::notify_end:
            notify_end();
            return;
        case Action::show_ready:
            show_ready();
            return;
        case Action::notice_goes_on:
            notice_goes_on();
            return;
        case Action::raise_window:
            raise_window();
            return;
        case Action::pause_batch:
            pause_batch();
            return;
        case Action::resume_batch:
            resume_batch();
            return;
        case Action::show_paused:
            show_paused();
            return;
        case Action::show_resumed:
            show_resumed();
            return;
        case Action::notice_paused:
            notice_paused();
            return;
        case Action::show_window:
            show_window();
            return;
        case Action::show_taskbar:
            show_taskbar();
            return;
        case Action::quit_loop:
            // Not quit(): that would close the hidden window first.
            QCoreApplication::exit(0);
            return;
        case Action::release_sleep:
            keep_awake_.reset();
            // Nothing is left to stop, nor to kill later.
            batch_stop_.reset();
            return;
    }
}

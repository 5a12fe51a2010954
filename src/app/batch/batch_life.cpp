#include "app/batch/batch_life.h"

using State = BatchLife::State;
using Event = BatchLife::Event;
using Action = BatchLife::Action;

namespace {

bool shown_running(State state) {
    return state == State::running || state == State::asking;
}

// Each state's own events; whatever is not named there changes nothing.
BatchLife::Step choosing(State state, Event event, const BatchLife::Facts& facts) {
    switch (event) {
        case Event::choose:
            if (facts.files == 0) {
                break;
            }
            return {State::chosen, {Action::take_selection}};
        case Event::start:
        case Event::button_pressed:
            if (state != State::chosen) {
                break;
            }
            // The immediate poll shows the batch at once, and ends a batch
            // that had nothing to do.
            return {State::running, {Action::start_batch, Action::poll_now}};
        case Event::notice_opened:
            return {state, {Action::raise_window}};
        case Event::loop_ended:
            return {State::over, {}};
        case Event::files_removed:
            if (state != State::chosen || facts.files == 0) {
                break;
            }
            return {facts.files_left == 0 ? State::idle : State::chosen,
                    {Action::take_out_of_selection}};
        default:
            break;
    }
    return {state, {}};
}

BatchLife::Step ending(State state, Event event) {
    switch (event) {
        case Event::box_closed:
            // The selection stays, so that the same files can be run again.
            return {State::chosen, {Action::show_ready}};
        case Event::notice_opened:
            return {state, {Action::raise_window}};
        case Event::loop_ended:
            return {State::over, {}};
        default:
            break;
    }
    return {state, {}};
}

// The window's end: the box, and a notice for a user who does not see it.
BatchLife::Step end_shown(const BatchLife::Facts& facts) {
    BatchLife::Step step{State::ending,
                         {Action::close_question, Action::stop_polling, Action::show_end}};
    if (!facts.in_sight) {
        step.actions.push_back(Action::notify_end);
    }
    step.actions.push_back(Action::open_box);
    return step;
}

BatchLife::Step shown(State state, Event event, const BatchLife::Facts& facts) {
    const bool stopping = state == State::stopping;
    switch (event) {
        case Event::button_pressed:
        case Event::stop_asked:
            if (state != State::running) {
                break;
            }
            return {State::asking, {Action::open_question}};
        case Event::stop_confirmed:
            if (state != State::asking) {
                break;
            }
            return {State::stopping, {Action::request_stop, Action::show_stopping}};
        case Event::stop_declined:
            if (state != State::asking) {
                break;
            }
            return {State::running, {}};
        case Event::notice_stop:
        case Event::quit_signal:
            // The answer the window's question asks for, given on the notice
            // or by a quit signal (whose loop's end follows); a further one
            // hurries the stop.
            if (stopping) {
                return {state, {Action::hurry_stop}};
            }
            return {State::stopping,
                    {Action::close_question, Action::request_stop, Action::show_stopping}};
        case Event::poll_tick:
            // A stopped batch is going nowhere: neither a share nor a time
            // left would be true, and the files being stopped must not fill
            // the bar.
            return {state,
                    {Action::apply_file_changes,
                     stopping ? Action::show_stopping : Action::show_share, Action::schedule_poll}};
        case Event::end_marker:
            return end_shown(facts);
        case Event::thread_finished:
            // Its marker is in the queue: the end is shown now, not at the
            // next poll, and nothing can be asked of a batch already over.
            return {state, {Action::poll_now}};
        case Event::window_closed: {
            if (stopping) {
                // A batch being stopped is not going on: only its end is told.
                return {State::unseen_stopping, {Action::stop_polling, Action::hide_taskbar}};
            }
            BatchLife::Step step{
                State::unseen,
                {Action::close_question, Action::stop_polling, Action::hide_taskbar}};
            if (facts.files_left > 0) {
                step.actions.push_back(Action::notice_goes_on);
            }
            return step;
        }
        case Event::loop_ended:
            return {State::leaving,
                    {Action::close_question, Action::stop_polling, Action::hide_taskbar}};
        case Event::notice_opened:
            return {state, {Action::raise_window}};
        case Event::choose:
            // A batch being stopped takes no more files.
            if (stopping || facts.files == 0) {
                break;
            }
            return {state, {Action::add_to_batch}};
        case Event::files_removed:
            if (stopping || facts.files == 0) {
                break;
            }
            return {state, {Action::take_out_of_batch}};
        case Event::pause_pressed:
            if (state != State::running) {
                break;
            }
            return {State::paused, {Action::pause_batch, Action::show_paused}};
        default:
            break;
    }
    return {state, {}};
}

// The window has gone: the batch ends out of sight, and the program with it.
BatchLife::Step unseen(State state, Event event, const BatchLife::Facts& facts) {
    const bool told = state != State::leaving;
    switch (event) {
        case Event::notice_stop:
        case Event::quit_signal:
            if (state == State::unseen) {
                // The window's controls say so too, should it be shown again.
                return {State::unseen_stopping, {Action::request_stop, Action::show_stopping}};
            }
            return {state, {Action::hurry_stop}};
        case Event::choose:
            // Files opened from the desktop while the window is away join
            // the batch that goes on.
            if (state != State::unseen || facts.files == 0) {
                break;
            }
            return {state, {Action::add_to_batch}};
        case Event::thread_finished:
            // No box will show: the desktop tells the end instead, unless the
            // program is being ended on purpose. The event loop, kept going
            // so that the window could come back, ends with the batch.
            if (told) {
                return {State::over,
                        {Action::release_sleep, Action::notify_end, Action::quit_loop}};
            }
            return {State::over, {Action::release_sleep}};
        case Event::notice_opened:
            // The window comes back as the batch stands; a stopped batch
            // is still stopping, and off the taskbar.
            if (state == State::unseen) {
                return {State::running,
                        {Action::show_window, Action::show_taskbar, Action::poll_now}};
            }
            if (state == State::unseen_stopping) {
                return {State::stopping, {Action::show_window, Action::poll_now}};
            }
            break;
        default:
            break;
    }
    return {state, {}};
}

// Paused by the user: nothing is encoded until the batch is resumed, and a
// stop, the window's closing or the batch's end work as they do while it runs.
BatchLife::Step paused(State state, Event event, const BatchLife::Facts& facts) {
    const bool asking = state == State::paused_asking;
    switch (event) {
        case Event::pause_pressed:
            if (asking) {
                break;
            }
            return {State::running, {Action::resume_batch, Action::show_resumed}};
        case Event::notice_resume:
            return {asking ? State::asking : State::running,
                    {Action::resume_batch, Action::show_resumed}};
        case Event::button_pressed:
        case Event::stop_asked:
            if (asking) {
                break;
            }
            return {State::paused_asking, {Action::open_question}};
        case Event::stop_confirmed:
            if (!asking) {
                break;
            }
            return {State::stopping, {Action::request_stop, Action::show_stopping}};
        case Event::stop_declined:
            if (!asking) {
                break;
            }
            return {State::paused, {}};
        case Event::notice_stop:
        case Event::quit_signal:
            return {State::stopping,
                    {Action::close_question, Action::request_stop, Action::show_stopping}};
        case Event::poll_tick:
            // Files the reader skips or refuses still end while paused.
            return {state,
                    {Action::apply_file_changes, Action::show_paused, Action::schedule_poll}};
        case Event::end_marker:
            return end_shown(facts);
        case Event::thread_finished:
            return {state, {Action::poll_now}};
        case Event::window_closed:
            // Told even with no file left: the notice is the only way back
            // to a batch that waits for the user.
            return {State::paused_unseen,
                    {Action::close_question, Action::stop_polling, Action::hide_taskbar,
                     Action::notice_paused}};
        case Event::loop_ended:
            // The program ends with its batch, which must therefore go on.
            return {State::leaving,
                    {Action::close_question, Action::stop_polling, Action::hide_taskbar,
                     Action::resume_batch}};
        case Event::notice_opened:
            return {state, {Action::raise_window}};
        // A paused batch takes files at its end and lets waiting ones go, as
        // a running one does; they wait with the rest.
        case Event::choose:
            if (facts.files == 0) {
                break;
            }
            return {state, {Action::add_to_batch}};
        case Event::files_removed:
            if (facts.files == 0) {
                break;
            }
            return {state, {Action::take_out_of_batch}};
        default:
            break;
    }
    return {state, {}};
}

BatchLife::Step paused_unseen(Event event, const BatchLife::Facts& facts) {
    switch (event) {
        case Event::choose:
            // As while unseen and running: files opened from the desktop join.
            if (facts.files == 0) {
                break;
            }
            return {State::paused_unseen, {Action::add_to_batch}};
        case Event::notice_resume:
            return {State::unseen,
                    {Action::resume_batch, Action::show_resumed, Action::notice_goes_on}};
        case Event::notice_stop:
        case Event::quit_signal:
            return {State::unseen_stopping, {Action::request_stop, Action::show_stopping}};
        case Event::notice_opened:
            return {State::paused, {Action::show_window, Action::show_taskbar, Action::poll_now}};
        case Event::thread_finished:
            return {State::over, {Action::release_sleep, Action::notify_end, Action::quit_loop}};
        case Event::loop_ended:
            // As above: nobody is left to resume it.
            return {State::unseen,
                    {Action::resume_batch, Action::show_resumed, Action::notice_goes_on}};
        default:
            break;
    }
    return {State::paused_unseen, {}};
}

}  // namespace

BatchLife::Step BatchLife::step(State state, Event event, const Facts& facts) {
    switch (state) {
        case State::idle:
        case State::chosen:
            return choosing(state, event, facts);
        case State::running:
        case State::asking:
        case State::stopping:
            return shown(state, event, facts);
        case State::ending:
            return ending(state, event);
        case State::unseen:
        case State::unseen_stopping:
        case State::leaving:
            return unseen(state, event, facts);
        case State::over:
            break;
        case State::paused:
        case State::paused_asking:
            return paused(state, event, facts);
        case State::paused_unseen:
            return paused_unseen(event, facts);
    }
    return {state, {}};
}

BatchLife::Step BatchLife::on(Event event, const Facts& facts) {
    Step next = step(state_, event, facts);
    state_ = next.state;
    return next;
}

bool BatchLife::batch_running() const {
    return shown_running(state_) || state_ == State::stopping || state_ == State::unseen ||
           state_ == State::unseen_stopping || state_ == State::leaving ||
           state_ == State::paused || state_ == State::paused_asking ||
           state_ == State::paused_unseen;
}

bool BatchLife::accepts_files() const {
    return state_ == State::idle || state_ == State::chosen || shown_running(state_) ||
           state_ == State::unseen || state_ == State::paused || state_ == State::paused_asking ||
           state_ == State::paused_unseen;
}

std::string_view name(BatchLife::State state) {
    switch (state) {
        case State::idle:
            return "idle";
        case State::chosen:
            return "chosen";
        case State::running:
            return "running";
        case State::asking:
            return "asking";
        case State::stopping:
            return "stopping";
        case State::ending:
            return "ending";
        case State::unseen:
            return "unseen";
        case State::unseen_stopping:
            return "unseen_stopping";
        case State::leaving:
            return "leaving";
        case State::over:
            return "over";
        case State::paused:
            return "paused";
        case State::paused_asking:
            return "paused_asking";
        case State::paused_unseen:
            return "paused_unseen";
    }
    return "?";
}

std::string_view name(BatchLife::Event event) {
    switch (event) {
        case Event::choose:
            return "choose";
        case Event::start:
            return "start";
        case Event::button_pressed:
            return "button_pressed";
        case Event::stop_asked:
            return "stop_asked";
        case Event::stop_confirmed:
            return "stop_confirmed";
        case Event::stop_declined:
            return "stop_declined";
        case Event::poll_tick:
            return "poll_tick";
        case Event::end_marker:
            return "end_marker";
        case Event::thread_finished:
            return "thread_finished";
        case Event::box_closed:
            return "box_closed";
        case Event::window_closed:
            return "window_closed";
        case Event::loop_ended:
            return "loop_ended";
        case Event::quit_signal:
            return "quit_signal";
        case Event::notice_stop:
            return "notice_stop";
        case Event::notice_opened:
            return "notice_opened";
        case Event::files_removed:
            return "files_removed";
        case Event::pause_pressed:
            return "pause_pressed";
        case Event::notice_resume:
            return "notice_resume";
    }
    return "?";
}

std::string_view name(BatchLife::Action action) {
    switch (action) {
        case Action::take_selection:
            return "take_selection";
        case Action::start_batch:
            return "start_batch";
        case Action::poll_now:
            return "poll_now";
        case Action::schedule_poll:
            return "schedule_poll";
        case Action::stop_polling:
            return "stop_polling";
        case Action::apply_file_changes:
            return "apply_file_changes";
        case Action::show_share:
            return "show_share";
        case Action::show_stopping:
            return "show_stopping";
        case Action::open_question:
            return "open_question";
        case Action::close_question:
            return "close_question";
        case Action::request_stop:
            return "request_stop";
        case Action::hurry_stop:
            return "hurry_stop";
        case Action::hide_taskbar:
            return "hide_taskbar";
        case Action::show_end:
            return "show_end";
        case Action::open_box:
            return "open_box";
        case Action::notify_end:
            return "notify_end";
        case Action::show_ready:
            return "show_ready";
        case Action::notice_goes_on:
            return "notice_goes_on";
        case Action::raise_window:
            return "raise_window";
        case Action::release_sleep:
            return "release_sleep";
        case Action::add_to_batch:
            return "add_to_batch";
        case Action::take_out_of_selection:
            return "take_out_of_selection";
        case Action::take_out_of_batch:
            return "take_out_of_batch";
        case Action::pause_batch:
            return "pause_batch";
        case Action::resume_batch:
            return "resume_batch";
        case Action::show_paused:
            return "show_paused";
        case Action::show_resumed:
            return "show_resumed";
        case Action::notice_paused:
            return "notice_paused";
        case Action::show_window:
            return "show_window";
        case Action::show_taskbar:
            return "show_taskbar";
        case Action::quit_loop:
            return "quit_loop";
    }
    return "?";
}

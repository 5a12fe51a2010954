#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// What the window knows of an event beyond its kind (see BatchLife).
struct BatchFacts {
    // choose: how many files are offered that are not chosen already (none:
    // nothing changes). files_removed: how many files are taken out.
    std::size_t files = 0;
    // end_marker: whether the user sees the window or its question.
    bool in_sight = true;
    // window_closed: files not yet finished. files_removed: files that stay
    // in the selection.
    std::size_t files_left = 0;
};

// The life of a batch as the window lives it, from the first choice of files
// to the program's end: one state, and one entry for every event that can
// change it. Nothing else keeps this state; the window asks `on` what to do
// about each event and carries out the actions it returns, in their order.
//
// The states:
//   idle              nothing chosen yet: only the select button works
//   chosen            files chosen: the start button works
//   running           a batch runs, its window shown and polled
//   asking            a batch runs, the stop question open over it
//   stopping          a batch asked to stop, its encoders ending
//   ending            the batch is over and its box is open; the controls
//                     wait for the box
//   unseen            a batch runs, its window closed (hidden, so that a
//                     notice can bring it back): notices tell of it
//   unseen_stopping   the same, once asked to stop
//   leaving           the event loop has ended (a quit signal, or the
//                     program's end) with a batch still running: nothing
//                     more is shown or told, and the program ends with it
//   over              the event loop has ended and no batch runs
//   paused            a batch paused by the user: its encoders held where
//                     they are, no file started, the machine free to sleep
//   paused_asking     the same, the stop question open over it
//   paused_unseen     the same, its window closed: the notice can resume it
//
// Every (state, event) pair has a defined outcome, those that "cannot
// happen" too: an event that means nothing in a state leaves it as it is and
// does nothing. The step is a pure function, so its table is tested without
// widgets (tests/app/batch_life_test.cpp; docs/batch-life.svg draws it).
class BatchLife {
public:
    enum class State {
        idle,
        chosen,
        running,
        asking,
        stopping,
        ending,
        unseen,
        unseen_stopping,
        leaving,
        over,
        paused,
        paused_asking,
        paused_unseen,
    };
    static constexpr std::size_t kStates = 13;

    enum class Event {
        // Files offered: the dialog's choice, a drop, or files opened with
        // the program from the desktop. They join the selection, or the
        // running batch at its end.
        choose,
        // The start action.
        start,
        // The start button, which stops the batch once it runs.
        button_pressed,
        // Esc.
        stop_asked,
        // The stop question's answers.
        stop_confirmed,
        stop_declined,
        // The poll found no end marker, or found it.
        poll_tick,
        end_marker,
        // The batch's thread has ended (its marker is already posted).
        thread_finished,
        box_closed,
        window_closed,
        // The window's event loop has returned; the program ends next.
        loop_ended,
        quit_signal,
        // A notice's actions: its stop, or the notice itself clicked.
        notice_stop,
        notice_opened,
        // Rows of the list taken out (Delete, or its menu): of the selection
        // before the start, of the batch's waiting files while it runs.
        files_removed,
        // The pause control or its key: pauses a running batch, resumes a
        // paused one (the control reads 暂停 or 继续 accordingly).
        pause_pressed,
        // A notice's resume, on the notice of a batch paused out of sight.
        notice_resume,
    };
    static constexpr std::size_t kEvents = 18;

    // What the window does, in the order given.
    enum class Action {
        // The files offered join the selection.
        take_selection,
        // Starts the batch on the selection: the controls turn to stopping
        // it, the machine is kept awake, the taskbar shows it.
        start_batch,
        // Reads the batch's queue now rather than at the next poll.
        poll_now,
        schedule_poll,
        stop_polling,
        // The list's rows that changed since the last poll.
        apply_file_changes,
        // The caption, the bar, its spoken value and the taskbar: the share
        // done and the time left.
        show_share,
        // The caption reads 正在停止…, the start button is disabled.
        show_stopping,
        open_question,
        close_question,
        // The first stop request (SIGTERM, then SIGKILL after a grace period)
        // and a further one (SIGKILL at once).
        request_stop,
        hurry_stop,
        hide_taskbar,
        // How the batch ended, in the caption, the bar and the list; the
        // machine may sleep again.
        show_end,
        open_box,
        // The end told by a desktop notification.
        notify_end,
        // The controls ready for the next choice or start.
        show_ready,
        // The notice that the batch goes on without its window.
        notice_goes_on,
        raise_window,
        release_sleep,
        // The files offered join the running batch at its end, and the list.
        add_to_batch,
        // The rows asked for leave the selection; the caption counts what
        // is left, or asks for a choice again when nothing is.
        take_out_of_selection,
        // The rows asked for whose files are still waiting leave the batch
        // and the list.
        take_out_of_batch,
        // Holds the encoders and the files not yet started, lets the machine
        // sleep and stops the clock of the time left; and the reverse.
        pause_batch,
        resume_batch,
        // The caption reads 已暂停 and the pause control 继续; and back to
        // the share and 暂停.
        show_paused,
        show_resumed,
        // The notice that the batch waits, paused, without its window.
        notice_paused,
        // The window closed mid-batch shown again, in front; the taskbar
        // shows the batch again.
        show_window,
        show_taskbar,
        // The batch has ended out of sight: the event loop, kept for the
        // window to come back, ends.
        quit_loop,
    };

    using Facts = BatchFacts;

    struct Step {
        State state;
        std::vector<Action> actions;
    };

    // The table: where `event` takes `state`, and what is done on the way.
    static Step step(State state, Event event, const Facts& facts = {});

    // Takes the step from the current state.
    Step on(Event event, const Facts& facts = {});
    State state() const { return state_; }

    // From the start until the batch's thread is known to have ended, or the
    // batch's end has been shown.
    bool batch_running() const;
    // Whether files offered now are taken: into the selection, or into the
    // running batch.
    bool accepts_files() const;

private:
    State state_ = State::idle;
};

std::string_view name(BatchLife::State state);
std::string_view name(BatchLife::Event event);
std::string_view name(BatchLife::Action action);

// The batch's life as a table: every event in every state, those that "cannot
// happen" too, with the state it leads to and what the window is told to do.
// The table below is written from what the window must do, not from the code:
// a row that disagrees with BatchLife::step is a fault in one of them.

#include "app/batch/batch_life.h"

#include <QTest>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using State = BatchLife::State;
using Event = BatchLife::Event;
using Action = BatchLife::Action;
using Facts = BatchLife::Facts;
using enum BatchLife::State;
using enum BatchLife::Event;
using enum BatchLife::Action;

struct Row {
    State from;
    Event event;
    Facts facts;
    State to;
    std::vector<Action> actions;
};

// What the usual facts are: files offered, the window in sight, files left.
const Facts kUsual{.files = 2, .in_sight = true, .files_left = 2};
const Facts kNoFiles{.files = 0, .in_sight = true, .files_left = 0};
const Facts kOutOfSight{.files = 2, .in_sight = false, .files_left = 2};
const Facts kAllRemoved{.files = 2, .in_sight = true, .files_left = 0};

// Rows for the events that change nothing in `state`: every event not in
// `handled`.
std::vector<Row> unchanged(State state, const std::set<Event>& handled) {
    std::vector<Row> rows;
    for (std::size_t e = 0; e < BatchLife::kEvents; ++e) {
        const auto event = static_cast<Event>(e);
        if (handled.count(event) == 0) {
            rows.push_back({state, event, kUsual, state, {}});
        }
    }
    return rows;
}

std::vector<Row> table() {
    const std::vector<Action> start_it{start_batch, poll_now};
    const std::vector<Action> stop_it{close_question, request_stop, show_stopping};
    const std::vector<Action> end_it{close_question, stop_polling, show_end, open_box};
    const std::vector<Action> end_told{close_question, stop_polling, show_end, notify_end,
                                       open_box};
    const std::vector<Action> leave{close_question, stop_polling, hide_taskbar};
    const std::vector<Action> close_it{close_question, stop_polling, hide_taskbar, notice_goes_on};
    const std::vector<Action> close_quietly{close_question, stop_polling, hide_taskbar};
    const std::vector<Action> share{apply_file_changes, show_share, schedule_poll};
    const std::vector<Action> paused_share{apply_file_changes, show_paused, schedule_poll};
    const std::vector<Action> resume_it{resume_batch, show_resumed};
    const std::vector<Action> close_paused{close_question, stop_polling, hide_taskbar,
                                           notice_paused};
    const std::vector<Action> end_unseen{release_sleep, notify_end, quit_loop};

    std::vector<Row> rows = {
        // Nothing chosen: a choice is the only way on.
        {idle, choose, kUsual, chosen, {take_selection}},
        {idle, choose, kNoFiles, idle, {}},
        {idle, loop_ended, kUsual, over, {}},
        {idle, notice_opened, kUsual, idle, {raise_window}},

        // Chosen: choose again, or start.
        {chosen, choose, kUsual, chosen, {take_selection}},
        // A cancelled dialog offers nothing: the earlier choice stays.
        {chosen, choose, kNoFiles, chosen, {}},
        {chosen, start, kUsual, running, start_it},
        {chosen, button_pressed, kUsual, running, start_it},
        {chosen, loop_ended, kUsual, over, {}},
        {chosen, notice_opened, kUsual, chosen, {raise_window}},
        // Rows taken out: the rest stays chosen; the last one gone, nothing is.
        {chosen, files_removed, kUsual, chosen, {take_out_of_selection}},
        {chosen, files_removed, kAllRemoved, idle, {take_out_of_selection}},
        {chosen, files_removed, kNoFiles, chosen, {}},

        // Running, in sight.
        {running, button_pressed, kUsual, asking, {open_question}},
        {running, stop_asked, kUsual, asking, {open_question}},
        {running, poll_tick, kUsual, running, share},
        {running, end_marker, kUsual, ending, end_it},
        {running, end_marker, kOutOfSight, ending, end_told},
        // Its marker is waiting in the queue: read at once.
        {running, thread_finished, kUsual, running, {poll_now}},
        {running, window_closed, kUsual, unseen, close_it},
        {running, window_closed, kNoFiles, unseen, close_quietly},
        {running, loop_ended, kUsual, leaving, leave},
        {running, quit_signal, kUsual, stopping, stop_it},
        {running, notice_stop, kUsual, stopping, stop_it},
        {running, notice_opened, kUsual, running, {raise_window}},
        // Files join the batch at its end; waiting ones leave it.
        {running, choose, kUsual, running, {add_to_batch}},
        {running, choose, kNoFiles, running, {}},
        {running, files_removed, kUsual, running, {take_out_of_batch}},
        {running, files_removed, kNoFiles, running, {}},
        {running, pause_pressed, kUsual, paused, {pause_batch, show_paused}},

        // The stop question open: the batch goes on behind it.
        {asking, stop_confirmed, kUsual, stopping, {request_stop, show_stopping}},
        {asking, stop_declined, kUsual, running, {}},
        {asking, poll_tick, kUsual, asking, share},
        // The end answers the question: it closes before the box opens.
        {asking, end_marker, kUsual, ending, end_it},
        {asking, end_marker, kOutOfSight, ending, end_told},
        {asking, thread_finished, kUsual, asking, {poll_now}},
        {asking, window_closed, kUsual, unseen, close_it},
        {asking, window_closed, kNoFiles, unseen, close_quietly},
        {asking, loop_ended, kUsual, leaving, leave},
        {asking, quit_signal, kUsual, stopping, stop_it},
        {asking, notice_stop, kUsual, stopping, stop_it},
        {asking, notice_opened, kUsual, asking, {raise_window}},
        {asking, choose, kUsual, asking, {add_to_batch}},
        {asking, files_removed, kUsual, asking, {take_out_of_batch}},

        // Stopping: neither a share nor a time left is shown any more, and a
        // further request from outside kills at once.
        {stopping, poll_tick, kUsual, stopping, {apply_file_changes, show_stopping, schedule_poll}},
        {stopping, end_marker, kUsual, ending, end_it},
        {stopping, end_marker, kOutOfSight, ending, end_told},
        {stopping, thread_finished, kUsual, stopping, {poll_now}},
        // Being stopped, it is not going on: no notice says it does.
        {stopping, window_closed, kUsual, unseen_stopping, {stop_polling, hide_taskbar}},
        {stopping, loop_ended, kUsual, leaving, leave},
        {stopping, quit_signal, kUsual, stopping, {hurry_stop}},
        {stopping, notice_stop, kUsual, stopping, {hurry_stop}},
        {stopping, notice_opened, kUsual, stopping, {raise_window}},

        // The box open: only its closing goes on.
        {ending, box_closed, kUsual, chosen, {show_ready}},
        {ending, loop_ended, kUsual, over, {}},
        {ending, notice_opened, kUsual, ending, {raise_window}},

        // The window closed: the batch ends out of sight and is told of, and
        // the loop kept for the window ends with it. The notice brings the
        // window back as the batch stands.
        {unseen, thread_finished, kUsual, over, end_unseen},
        {unseen, notice_opened, kUsual, running, {show_window, show_taskbar, poll_now}},
        {unseen, notice_stop, kUsual, unseen_stopping, {request_stop, show_stopping}},
        {unseen, quit_signal, kUsual, unseen_stopping, {request_stop, show_stopping}},
        // Files opened from the desktop join the batch that goes on.
        {unseen, choose, kUsual, unseen, {add_to_batch}},
        {unseen, choose, kNoFiles, unseen, {}},
        {unseen_stopping, thread_finished, kUsual, over, end_unseen},
        // Stopped, it stays off the taskbar.
        {unseen_stopping, notice_opened, kUsual, stopping, {show_window, poll_now}},
        {unseen_stopping, notice_stop, kUsual, unseen_stopping, {hurry_stop}},
        {unseen_stopping, quit_signal, kUsual, unseen_stopping, {hurry_stop}},

        // The loop has ended on purpose: the end is no news to tell.
        {leaving, thread_finished, kUsual, over, {release_sleep}},
        {leaving, notice_stop, kUsual, leaving, {hurry_stop}},
        {leaving, quit_signal, kUsual, leaving, {hurry_stop}},

        // Paused: the same control, or the notice, resumes it; a stop, the
        // end and the window's closing work as while it runs.
        {paused, pause_pressed, kUsual, running, resume_it},
        {paused, notice_resume, kUsual, running, resume_it},
        {paused, button_pressed, kUsual, paused_asking, {open_question}},
        {paused, stop_asked, kUsual, paused_asking, {open_question}},
        {paused, quit_signal, kUsual, stopping, stop_it},
        {paused, notice_stop, kUsual, stopping, stop_it},
        {paused, poll_tick, kUsual, paused, paused_share},
        {paused, end_marker, kUsual, ending, end_it},
        {paused, end_marker, kOutOfSight, ending, end_told},
        {paused, thread_finished, kUsual, paused, {poll_now}},
        // The notice is the only way back, files left or not.
        {paused, window_closed, kUsual, paused_unseen, close_paused},
        {paused, window_closed, kNoFiles, paused_unseen, close_paused},
        // Nobody is left to resume it: it goes on, and the program ends with it.
        {paused,
         loop_ended,
         kUsual,
         leaving,
         {close_question, stop_polling, hide_taskbar, resume_batch}},
        {paused, notice_opened, kUsual, paused, {raise_window}},
        // Files join and waiting ones leave, to wait with the rest.
        {paused, choose, kUsual, paused, {add_to_batch}},
        {paused, choose, kNoFiles, paused, {}},
        {paused, files_removed, kUsual, paused, {take_out_of_batch}},
        {paused, files_removed, kNoFiles, paused, {}},

        // The question over a paused batch: it stays paused behind it.
        {paused_asking, stop_confirmed, kUsual, stopping, {request_stop, show_stopping}},
        {paused_asking, stop_declined, kUsual, paused, {}},
        {paused_asking, notice_resume, kUsual, asking, resume_it},
        {paused_asking, quit_signal, kUsual, stopping, stop_it},
        {paused_asking, notice_stop, kUsual, stopping, stop_it},
        {paused_asking, poll_tick, kUsual, paused_asking, paused_share},
        {paused_asking, end_marker, kUsual, ending, end_it},
        {paused_asking, end_marker, kOutOfSight, ending, end_told},
        {paused_asking, thread_finished, kUsual, paused_asking, {poll_now}},
        {paused_asking, window_closed, kUsual, paused_unseen, close_paused},
        {paused_asking, window_closed, kNoFiles, paused_unseen, close_paused},
        {paused_asking,
         loop_ended,
         kUsual,
         leaving,
         {close_question, stop_polling, hide_taskbar, resume_batch}},
        {paused_asking, notice_opened, kUsual, paused_asking, {raise_window}},
        {paused_asking, choose, kUsual, paused_asking, {add_to_batch}},
        {paused_asking, files_removed, kUsual, paused_asking, {take_out_of_batch}},

        // Paused out of sight: its notice resumes, stops or shows it.
        // The controls say so too, should the window be shown again.
        {paused_unseen,
         notice_resume,
         kUsual,
         unseen,
         {resume_batch, show_resumed, notice_goes_on}},
        {paused_unseen, notice_stop, kUsual, unseen_stopping, {request_stop, show_stopping}},
        {paused_unseen, quit_signal, kUsual, unseen_stopping, {request_stop, show_stopping}},
        {paused_unseen, notice_opened, kUsual, paused, {show_window, show_taskbar, poll_now}},
        {paused_unseen, thread_finished, kUsual, over, end_unseen},
        {paused_unseen, loop_ended, kUsual, unseen, {resume_batch, show_resumed, notice_goes_on}},
        {paused_unseen, choose, kUsual, paused_unseen, {add_to_batch}},
        {paused_unseen, choose, kNoFiles, paused_unseen, {}},
    };
    const std::vector<std::pair<State, std::set<Event>>> handled = {
        {idle, {choose, loop_ended, notice_opened}},
        {chosen, {choose, start, button_pressed, loop_ended, notice_opened, files_removed}},
        {running,
         {button_pressed, stop_asked, poll_tick, end_marker, thread_finished, window_closed,
          loop_ended, quit_signal, notice_stop, notice_opened, choose, files_removed,
          pause_pressed}},
        {asking,
         {stop_confirmed, stop_declined, poll_tick, end_marker, thread_finished, window_closed,
          loop_ended, quit_signal, notice_stop, notice_opened, choose, files_removed}},
        {stopping,
         {poll_tick, end_marker, thread_finished, window_closed, loop_ended, quit_signal,
          notice_stop, notice_opened}},
        {ending, {box_closed, loop_ended, notice_opened}},
        {unseen, {thread_finished, notice_stop, quit_signal, notice_opened, choose}},
        {unseen_stopping, {thread_finished, notice_stop, quit_signal, notice_opened}},
        {leaving, {thread_finished, notice_stop, quit_signal}},
        {over, {}},
        {paused,
         {pause_pressed, notice_resume, button_pressed, stop_asked, quit_signal, notice_stop,
          poll_tick, end_marker, thread_finished, window_closed, loop_ended, notice_opened, choose,
          files_removed}},
        {paused_asking,
         {stop_confirmed, stop_declined, notice_resume, quit_signal, notice_stop, poll_tick,
          end_marker, thread_finished, window_closed, loop_ended, notice_opened, choose,
          files_removed}},
        {paused_unseen,
         {notice_resume, notice_stop, quit_signal, notice_opened, thread_finished, loop_ended,
          choose}},
    };
    for (const auto& [state, events] : handled) {
        const std::vector<Row> rest = unchanged(state, events);
        rows.insert(rows.end(), rest.begin(), rest.end());
    }
    return rows;
}

std::string names(const std::vector<Action>& actions) {
    std::string text;
    for (const Action action : actions) {
        text += (text.empty() ? "" : ", ") + std::string(name(action));
    }
    return "[" + text + "]";
}

}  // namespace

class BatchLifeTest : public QObject {
    Q_OBJECT

private slots:
    void covers_every_state_and_event();
    void steps_data();
    void steps();
    void tells_whether_a_batch_runs_data();
    void tells_whether_a_batch_runs();
    void keeps_its_state_across_steps();
    void pauses_and_comes_back();
};

// Each (state, event) pair once with the usual facts; no pair is left out.
void BatchLifeTest::covers_every_state_and_event() {
    std::set<std::pair<State, Event>> seen;
    for (const Row& row : table()) {
        if (row.facts.files == kUsual.files && row.facts.in_sight == kUsual.in_sight &&
            row.facts.files_left == kUsual.files_left) {
            QVERIFY2(seen.insert({row.from, row.event}).second,
                     qPrintable(QStringLiteral("%1 × %2 twice")
                                    .arg(name(row.from).data(), name(row.event).data())));
        }
    }
    QCOMPARE(seen.size(), BatchLife::kStates * BatchLife::kEvents);
}

void BatchLifeTest::steps_data() {
    QTest::addColumn<int>("row");
    const std::vector<Row> rows = table();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        std::string label = std::string(name(row.from)) + " × " + std::string(name(row.event));
        if (row.facts.files != kUsual.files || row.facts.files_left != kUsual.files_left) {
            label += " (nothing offered or left)";
        } else if (!row.facts.in_sight) {
            label += " (out of sight)";
        }
        QTest::newRow(label.c_str()) << static_cast<int>(i);
    }
}

void BatchLifeTest::steps() {
    QFETCH(int, row);
    const Row expected = table()[static_cast<std::size_t>(row)];
    const BatchLife::Step step = BatchLife::step(expected.from, expected.event, expected.facts);
    QCOMPARE(name(step.state).data(), name(expected.to).data());
    QCOMPARE(names(step.actions), names(expected.actions));
}

void BatchLifeTest::tells_whether_a_batch_runs_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("accepts_files");
    const std::vector<std::tuple<State, bool, bool>> rows = {
        {idle, false, true},
        {chosen, false, true},
        // Files offered join the running batch, unless it is being stopped.
        {running, true, true},
        {asking, true, true},
        {stopping, true, false},
        // The batch has posted its last word; the box waits for the user.
        {ending, false, false},
        {unseen, true, true},
        {unseen_stopping, true, false},
        {leaving, true, false},
        {over, false, false},
        {paused, true, true},
        {paused_asking, true, true},
        {paused_unseen, true, true},
    };
    for (const auto& [state, running, accepts] : rows) {
        QTest::newRow(name(state).data()) << static_cast<int>(state) << running << accepts;
    }
}

// The two questions the window asks of the state itself, by walking a life
// into each state.
void BatchLifeTest::tells_whether_a_batch_runs() {
    QFETCH(int, state);
    QFETCH(bool, running);
    QFETCH(bool, accepts_files);
    // A path from idle to each state.
    const std::vector<std::vector<Event>> paths = {
        {},
        {choose},
        {choose, start},
        {choose, start, stop_asked},
        {choose, start, notice_stop},
        {choose, start, end_marker},
        {choose, start, window_closed},
        {choose, start, window_closed, notice_stop},
        {choose, start, loop_ended},
        {loop_ended},
        {choose, start, pause_pressed},
        {choose, start, pause_pressed, stop_asked},
        {choose, start, pause_pressed, window_closed},
    };
    BatchLife life;
    for (const Event event : paths[static_cast<std::size_t>(state)]) {
        life.on(event, kUsual);
    }
    QCOMPARE(static_cast<int>(life.state()), state);
    QCOMPARE(life.batch_running(), running);
    QCOMPARE(life.accepts_files(), accepts_files);
}

// A whole batch, stopped from the window and run again.
void BatchLifeTest::keeps_its_state_across_steps() {
    BatchLife life;
    QCOMPARE(life.on(start).actions.size(), std::size_t{0});
    QCOMPARE(names(life.on(choose, kUsual).actions), names({take_selection}));
    QCOMPARE(names(life.on(button_pressed).actions), names({start_batch, poll_now}));
    QCOMPARE(names(life.on(button_pressed).actions), names({open_question}));
    QCOMPARE(names(life.on(stop_confirmed).actions), names({request_stop, show_stopping}));
    // The question's answer may be reported again as it closes: nothing more.
    QCOMPARE(names(life.on(stop_declined).actions), names({}));
    QCOMPARE(name(life.state()).data(), "stopping");
    QCOMPARE(names(life.on(end_marker, kOutOfSight).actions),
             names({close_question, stop_polling, show_end, notify_end, open_box}));
    QCOMPARE(names(life.on(thread_finished).actions), names({}));
    QCOMPARE(names(life.on(box_closed).actions), names({show_ready}));
    QCOMPARE(names(life.on(button_pressed).actions), names({start_batch, poll_now}));
    QCOMPARE(name(life.state()).data(), "running");
}

// Paused, closed, brought back and resumed: the batch is where it was, and
// the same control pauses it again.
void BatchLifeTest::pauses_and_comes_back() {
    BatchLife life;
    life.on(choose, kUsual);
    life.on(start);
    QCOMPARE(names(life.on(pause_pressed).actions), names({pause_batch, show_paused}));
    QCOMPARE(names(life.on(window_closed, kUsual).actions),
             names({close_question, stop_polling, hide_taskbar, notice_paused}));
    QCOMPARE(names(life.on(notice_opened).actions), names({show_window, show_taskbar, poll_now}));
    QCOMPARE(names(life.on(poll_tick).actions),
             names({apply_file_changes, show_paused, schedule_poll}));
    QCOMPARE(names(life.on(pause_pressed).actions), names({resume_batch, show_resumed}));
    QCOMPARE(names(life.on(pause_pressed).actions), names({pause_batch, show_paused}));
    QCOMPARE(name(life.state()).data(), "paused");
}

QTEST_APPLESS_MAIN(BatchLifeTest)

#include "batch_life_test.moc"

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The limit of every wait in these tests. It only turns a hang into a failure:
// what a test waits for (a signal, a file, a box, a process's end) comes long
// before it on any machine, however busy.
inline constexpr int kPatienceMs = 120000;

// The window's controls, found by name in the window as a user's tools find
// them.
struct WindowControls {
    QLabel* label = nullptr;
    QPushButton* select_button = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* convert_button = nullptr;
};
// Fails the current test when a control is missing.
WindowControls window_controls(QWidget* root);

// Calls answer, from the event loop, with the next modal dialog or message box
// that opens, or a dialog shown without activation. Each call answers one.
void answer_next_modal(std::function<void(QWidget* modal)> answer);

// Chooses the named files of folder in the dialog the way a user does: opens
// the folder, waits for its listing and types the quoted names before Return.
void choose_files(QFileDialog* dialog, const QString& folder, const QStringList& names);

// Writes an executable "ffmpeg" into folder that stands in for the encoder: it
// appends a line to started_log, writes "partial" to its last argument, prints
// "out_time=" lines over about seconds, then writes "complete" there and exits 0
// (for a source whose path holds "fail", it exits 3 right after "partial").
// Told to stop (SIGTERM or SIGINT), it takes seconds_to_stop before it exits;
// with a negative seconds_to_stop it ignores both. With a seconds_to_stop other
// than 0, each such request first appends the encoder's pid to
// "<started_log>.stops". With hold_until, it finishes only once that file
// exists. Beside it goes an "ffprobe" that cannot read any source.
void write_fake_ffmpeg(const QString& folder, const QString& started_log, double seconds,
                       double seconds_to_stop = 0, const QString& hold_until = {});

// Puts folder in front of PATH for this process and the encoders it starts.
void prepend_to_path(const QString& folder);

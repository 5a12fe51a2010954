#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

// Calls answer, from the event loop, with the next modal dialog or message box
// that opens. Each call answers one modal window.
void answer_next_modal(std::function<void(QWidget* modal)> answer);

// Chooses the named files of folder in the dialog the way a user does: opens
// the folder, waits for its listing and types the quoted names before Return.
void choose_files(QFileDialog* dialog, const QString& folder, const QStringList& names);

// Writes an executable "ffmpeg" into folder that stands in for the encoder: it
// appends a line to started_log, writes "partial" to its last argument, prints
// "out_time=" lines over about seconds, then writes "complete" there and exits 0.
// Told to stop (SIGTERM or SIGINT), it takes seconds_to_stop before it exits;
// with a negative seconds_to_stop it ignores both.
void write_fake_ffmpeg(const QString& folder, const QString& started_log, double seconds,
                       double seconds_to_stop = 0);

// Puts folder in front of PATH for this process and the encoders it starts.
void prepend_to_path(const QString& folder);

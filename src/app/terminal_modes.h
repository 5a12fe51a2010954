#pragma once

#include <termios.h>

#include <mutex>

// The console terminal's modes, saved so that they can be put back. Each
// encoder inherits our standard input; when that is a terminal, ffmpeg switches
// it to raw mode and on exit restores the modes it found at its own start, so
// an encoder that started while another one ran restores raw mode and leaves
// the user's shell without echo.
class TerminalModes {
public:
    // Remembers the modes of standard input if it is a terminal.
    void save();
    // Puts the saved modes back, if any were saved and we are in the terminal's
    // foreground: a background process would otherwise be stopped by SIGTTOU, and
    // the terminal then belongs to someone else anyway.
    void restore();

private:
    std::mutex mutex_;
    bool saved_ = false;
    termios modes_{};
};

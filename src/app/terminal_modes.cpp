#include "app/terminal_modes.h"

#include <unistd.h>

void TerminalModes::save() {
    std::lock_guard lock(mutex_);
    saved_ = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &modes_) == 0;
}

void TerminalModes::restore() {
    std::lock_guard lock(mutex_);
    if (saved_ && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        // Nothing useful is left to do if this fails: the modes stay as they are.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &modes_);
    }
}

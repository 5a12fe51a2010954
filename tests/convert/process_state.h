#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// A process's state letter as /proc tells it ('T': stopped by a signal, 'R'
// or 'S': running or sleeping, 'Z': exited, not yet reaped); '?' once gone.
inline char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // The command, in parentheses, may hold spaces and parentheses itself.
    const auto end_of_command = line.rfind(')');
    if (end_of_command == std::string::npos || end_of_command + 2 >= line.size()) {
        return '?';
    }
    return line[end_of_command + 2];
}

// Polls until `holds()`; false only if a ceiling far beyond what the wait can
// take has passed, which ends a hang and decides nothing else.
template <typename Condition>
bool wait_until(Condition holds) {
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > ceiling) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

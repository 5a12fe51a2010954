#pragma once

#include <string>

// One thing the program tells a person about a file: why it failed, or what to
// know about its result. The console speaks English and the window Chinese;
// both renderings are made together, by the functions of reasons.h and
// notes.h, so that the two can never say different things.
struct Message {
    std::string english;
    std::string chinese;

    bool empty() const { return english.empty(); }
    friend bool operator==(const Message&, const Message&) = default;
};

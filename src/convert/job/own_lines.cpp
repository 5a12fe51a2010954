/*
 * Keeps the lines before the first echoed record apart from those after the latest possible end of
 * one, and joins them on request.
 */
#include "convert/job/own_lines.h"

namespace {

constexpr std::string_view kRecordStart = "Unable to recode subtitle event \"";
constexpr std::string_view kRecordEnd = " to UTF-8";

}  // namespace

void OwnLines::add(std::string_view line) {
    if (line.find(kRecordStart) != std::string_view::npos) {
        echoed_ = true;
        open_ = true;
        after_ = {};
    } else if (echoed_ && line.ends_with(kRecordEnd)) {
        open_ = false;
        after_ = {};
    } else if (echoed_) {
        after_.add(line);
    } else {
        before_.add(line);
    }
}

std::vector<std::string> OwnLines::lines() const {
    if (!echoed_) {
        return before_.lines();
    }
    // Joined through add, so the combined tail keeps OutputTail's bounds and drops its oldest
    // lines first.
    OutputTail tail = before_;
    if (!open_) {
        for (const std::string& line : after_.lines()) {
            tail.add(line);
        }
    }
    return tail.lines();
}

/*
 * Counts time only up to the start of an open pause, and adds the pause to the total once resumed.
 */
#include "app/batch/work_clock.h"

#include <algorithm>

void WorkClock::pause(double now) {
    if (!paused_since_) {
        paused_since_ = now;
    }
}

void WorkClock::resume(double now) {
    if (paused_since_) {
        paused_total_ += std::max(0.0, now - *paused_since_);
        paused_since_.reset();
    }
}

double WorkClock::at(double now) const {
    // Started at 10, paused from 30 to 50: at(60) gives 30.
    return std::max(0.0, paused_since_.value_or(now) - start_ - paused_total_);
}

/*
 * Ages the last value shown by the time passed, then takes the new estimate or keeps the aged
 * value.
 */
#include "app/batch/steady_time_left.h"

#include <algorithm>
#include <cmath>

#include "app/batch/progress_caption.h"

double SteadyTimeLeft::show(double now, double estimate) {
    if (!shown_) {
        shown_ = estimate;
        shown_at_ = now;
        words_ = time_left_text(estimate);
        return estimate;
    }
    const double counted = std::max(0.0, *shown_ - (now - shown_at_));
    shown_at_ = now;
    const double correction = estimate - counted;
    const int direction = correction > 1 ? 1 : (correction < -1 ? -1 : 0);
    // With 600 counted and a rise 10 seconds ago, an estimate of 500 is held back (100 is under
    // 120), but 450 is taken.
    const bool turning_back = direction != 0 && direction == -turned_ &&
                              now - turned_at_ < kNoReversal &&
                              std::fabs(correction) < kWorthTurning * std::max(counted, 60.0);
    shown_ = turning_back ? counted : estimate;
    const QString words = time_left_text(*shown_);
    // Plain counting down changes the words too, but must not start a new hold.
    if (words != words_ && direction != 0 && !turning_back) {
        turned_ = direction;
        turned_at_ = now;
    }
    words_ = words;
    return *shown_;
}

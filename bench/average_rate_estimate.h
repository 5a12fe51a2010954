#pragma once

#include <optional>

#include "convert/batch/progress_queue.h"

// The time left as the caption estimated it before it took the recent pace:
// the remaining media time at the average rate since the batch's start, shown
// from kSettling seconds on, the first value whole and each later one a fifth
// of the way from the shown one, counted down, to the new one. Kept here as
// figure 8's floor, to be replayed on the same series as the caption.
class AverageRateEstimate {
public:
    static constexpr double kSettling = 5.0;

    // To be asked when the caption changes, with `now` since the batch's start.
    std::optional<double> seconds_left(double now, const MediaProgress& media);

private:
    std::optional<double> left_;
    double left_at_ = 0;
};

/*
 * Scales the remaining media time by the average wall time spent per encoded media second, then
 * smooths it against the previous answer.
 */
#include "average_rate_estimate.h"

#include <algorithm>

std::optional<double> AverageRateEstimate::seconds_left(double now, const MediaProgress& media) {
    constexpr double kNewEstimateWeight = 0.2;
    const double remaining_media = media.total_seconds - media.encoded_seconds;
    if (now < kSettling || media.encoded_seconds <= 0 || remaining_media <= 0) {
        return std::nullopt;
    }
    const double estimate = remaining_media * now / media.encoded_seconds;
    if (!left_) {
        left_ = estimate;
    } else {
        const double counted_down = std::max(0.0, *left_ - (now - left_at_));
        // With 100 shown, 10 s passed and an estimate of 140: 90 + 0.2 * 50 = 100.
        left_ = counted_down + kNewEstimateWeight * (estimate - counted_down);
    }
    left_at_ = now;
    return left_;
}

#include "app/batch/steady_time_left.h"

#include <algorithm>
#include <cmath>

#include "app/batch/progress_caption.h"

void SteadyTimeLeft::foresee(double now, double estimate, double span) {
    foreseen_.push_back({now, now + estimate});
    // Keeps the last one before the span too: it bounds the span.
    while (foreseen_.size() > 1 && foreseen_[1].at <= now - span) {
        foreseen_.pop_front();
    }
}

template <typename Holds>
bool SteadyTimeLeft::held_for(double now, double span, Holds holds) const {
    if (foreseen_.empty() || now - foreseen_.front().at < span) {
        return false;
    }
    return std::all_of(foreseen_.begin(), foreseen_.end(), [&](const Foreseen& foreseen) {
        return foreseen.at < now - span || holds(foreseen.end);
    });
}

std::optional<double> SteadyTimeLeft::trusted(double now, double estimate) {
    if (!first_estimate_at_) {
        first_estimate_at_ = now;
    }
    foresee(now, estimate, kTrustSpan);
    const double band = std::max(kTrustBand * estimate, kTrustSlack);
    const bool agreed = held_for(
        now, kTrustSpan, [&](double end) { return std::fabs(end - (now + estimate)) <= band; });
    if (!agreed && now - *first_estimate_at_ < kTrustAtMost) {
        return std::nullopt;
    }
    return estimate;
}

double SteadyTimeLeft::held(double now, double estimate, double counted) {
    foresee(now, estimate, std::max(kSlowedFor, kLowerFor));
    const double shown_end = now + counted;
    const auto span_ends = [&](double span) {
        double earliest = now + estimate;
        double latest = now + estimate;
        for (const Foreseen& foreseen : foreseen_) {
            if (foreseen.at >= now - span) {
                earliest = std::min(earliest, foreseen.end);
                latest = std::max(latest, foreseen.end);
            }
        }
        return std::pair(earliest, latest);
    };
    if (held_for(now, kLowerFor, [&](double end) { return end < shown_end; })) {
        return std::max(0.0, span_ends(kLowerFor).second - now);
    }
    const double slowed_end = now + counted * (1 + kReallySlowed);
    if (held_for(now, kSlowedFor, [&](double end) { return end > slowed_end; })) {
        return span_ends(kSlowedFor).first - now;
    }
    return counted;
}

double SteadyTimeLeft::steadied(double now, double estimate, double counted) {
    const double correction = estimate - counted;
    const int direction = correction > 1 ? 1 : (correction < -1 ? -1 : 0);
    const bool turning_back = direction != 0 && direction == -turned_ &&
                              now - turned_at_ < kNoReversal &&
                              std::fabs(correction) < kWorthTurning * std::max(counted, 60.0);
    return turning_back ? counted : estimate;
}

std::optional<double> SteadyTimeLeft::show(double now, double estimate) {
    if (!shown_) {
        shown_ = trusted(now, estimate);
        if (!shown_) {
            return std::nullopt;
        }
        first_shown_at_ = now;
        shown_at_ = now;
        words_ = time_left_text(*shown_);
        return shown_;
    }
    const double counted = std::max(0.0, *shown_ - (now - shown_at_));
    shown_at_ = now;
    shown_ = now - *first_shown_at_ < kFirstMinutes ? held(now, estimate, counted)
                                                    : steadied(now, estimate, counted);
    const double correction = *shown_ - counted;
    const int direction = correction > 1 ? 1 : (correction < -1 ? -1 : 0);
    const QString words = time_left_text(*shown_);
    if (words != words_ && direction != 0) {
        turned_ = direction;
        turned_at_ = now;
    }
    words_ = words;
    return shown_;
}

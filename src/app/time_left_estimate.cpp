#include "app/time_left_estimate.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <queue>
#include <set>

namespace {

// An encoder's first reports hold its start-up: ffmpeg's time first follows
// the audio alone, then leaps once the video's look-ahead has filled and the
// muxer lets go of what it held back. The leap is the largest rise among the
// first kStartUpRises; the encoder's pace counts from the report it leads to.
// From then on the time runs ahead of the video by about the leap, up to the
// end, where it waits at the source's duration while the video catches up.
constexpr std::size_t kStartUpRises = 3;
// Shorter spans than these give paces of a report or two.
constexpr double kEncoderSpan = 2.0;
constexpr double kBatchSpan = 10.0;
// An encoder's pace over its first seconds is still rough, and a machine
// that stalls for a moment makes it tiny: it leans towards the batch's pace
// per encoder as if that had been kept for this many seconds more.
constexpr double kBatchPaceWeight = 5.0;
// How much of a new estimate goes into the shown one.
constexpr double kNewEstimateWeight = 0.3;

template <typename Reports>
void drop_older_than(Reports& reports, double from) {
    // Keeps the last report before `from`'s window too: it bounds the window.
    auto first_kept = reports.begin();
    while (std::next(first_kept) != reports.end() && std::next(first_kept)->at <= from) {
        ++first_kept;
    }
    reports.erase(reports.begin(), first_kept);
}

}  // namespace

void TimeLeftEstimate::observe(double now, const MediaProgress& media) {
    most_encoders_ = std::max(most_encoders_, media.encoding.size());
    std::set<std::size_t> running;
    for (const EncodingSource& source : media.encoding) {
        running.insert(source.source);
        Encoder& encoder = encoders_[source.source];
        if (source.encoded <= 0 ||
            (!encoder.reports.empty() && encoder.reports.back().encoded == source.encoded)) {
            continue;
        }
        encoder.reports.push_back({now, source.encoded});
        if (!encoder.started_up && encoder.reports.size() == kStartUpRises + 1) {
            std::size_t leap = 0;
            for (std::size_t rise = 1; rise < kStartUpRises; ++rise) {
                if (encoder.reports[rise + 1].encoded - encoder.reports[rise].encoded >
                    encoder.reports[leap + 1].encoded - encoder.reports[leap].encoded) {
                    leap = rise;
                }
            }
            encoder.lead = encoder.reports[leap + 1].encoded - encoder.reports[leap].encoded;
            encoder.reports.erase(encoder.reports.begin(),
                                  encoder.reports.begin() + static_cast<std::ptrdiff_t>(leap) + 1);
            encoder.started_up = true;
        }
        if (encoder.started_up) {
            drop_older_than(encoder.reports, now - kEncoderWindow);
        }
    }
    std::erase_if(encoders_, [&](const auto& entry) { return !running.contains(entry.first); });
    if (observed_at_) {
        encoder_seconds_ += static_cast<double>(encoders_running_) * (now - *observed_at_);
    }
    observed_at_ = now;
    encoders_running_ = media.encoding.size();
    batch_.push_back({now, media.encoded_seconds, encoder_seconds_});
    drop_older_than(batch_, now - kBatchWindow);
}

std::optional<TimeLeftEstimate::Pace> TimeLeftEstimate::encoder_pace(std::size_t source,
                                                                     double now) const {
    const auto found = encoders_.find(source);
    if (found == encoders_.end() || !found->second.started_up) {
        return std::nullopt;
    }
    const std::vector<Report>& reports = found->second.reports;
    const auto first = std::find_if(reports.begin(), reports.end(), [&](const Report& report) {
        return report.at >= now - kEncoderWindow;
    });
    const double span = first == reports.end() ? 0 : reports.back().at - first->at;
    if (span < kEncoderSpan) {
        return std::nullopt;
    }
    const double pace = (reports.back().encoded - first->encoded) / span;
    return pace > 0 ? std::optional(Pace{pace, span}) : std::nullopt;
}

std::optional<double> TimeLeftEstimate::batch_pace(double now) const {
    // Not before the first estimate: up to then the batch was starting up.
    const double from = std::max(*first_at_, now - kBatchWindow);
    const auto first = std::find_if(batch_.begin(), batch_.end(),
                                    [&](const BatchReport& report) { return report.at >= from; });
    if (first == batch_.end() || batch_.back().at - first->at < kBatchSpan) {
        return std::nullopt;
    }
    const double encoder_seconds = batch_.back().encoder_seconds - first->encoder_seconds;
    const double pace = (batch_.back().encoded - first->encoded) / encoder_seconds;
    return encoder_seconds > 0 && pace > 0 ? std::optional(pace) : std::nullopt;
}

std::optional<double> TimeLeftEstimate::seconds_left(double now, const MediaProgress& media) {
    if (media.encoding.empty() && media.waiting.empty()) {
        return std::nullopt;
    }
    std::vector<std::optional<Pace>> paces;
    double paces_sum = 0;
    std::size_t paces_known = 0;
    for (const EncodingSource& source : media.encoding) {
        paces.push_back(encoder_pace(source.source, now));
        if (paces.back()) {
            paces_sum += paces.back()->media_per_second;
            ++paces_known;
        }
    }
    if (!first_at_) {
        const bool all_reported =
            std::all_of(media.encoding.begin(), media.encoding.end(),
                        [](const EncodingSource& source) { return source.encoded > 0; });
        if (media.encoding.empty() || !all_reported || 2 * paces_known <= media.encoding.size()) {
            return std::nullopt;
        }
        first_at_ = now;
    }

    const std::size_t encoders = std::max({most_encoders_, media.encoding.size(), std::size_t{1}});
    std::optional<double> per_encoder = batch_pace(now);
    if (!per_encoder && paces_known > 0) {
        per_encoder = paces_sum / static_cast<double>(paces_known);
    }
    std::optional<double> estimate;
    if (per_encoder) {
        // When each encoder is next free, earliest first.
        std::priority_queue<double, std::vector<double>, std::greater<>> free_at;
        for (std::size_t i = 0; i < media.encoding.size(); ++i) {
            const EncodingSource& source = media.encoding[i];
            double pace = *per_encoder;
            if (paces[i]) {
                pace = (paces[i]->media_per_second * paces[i]->span +
                        *per_encoder * kBatchPaceWeight) /
                       (paces[i]->span + kBatchPaceWeight);
            }
            const auto encoder = encoders_.find(source.source);
            const double lead = encoder == encoders_.end() ? 0 : encoder->second.lead;
            free_at.push((std::max(0.0, source.duration - source.encoded) + lead) / pace);
        }
        while (free_at.size() < encoders) {
            free_at.push(0);
        }
        for (const double duration : media.waiting) {
            const double start = free_at.top();
            free_at.pop();
            free_at.push(start + duration / *per_encoder);
        }
        while (free_at.size() > 1) {
            free_at.pop();
        }
        estimate = free_at.top();
    }

    // Between two estimates the shown one counts down by itself.
    if (!shown_) {
        shown_ = estimate;
    } else {
        const double counted_down = std::max(0.0, *shown_ - (now - shown_at_));
        shown_ = estimate ? counted_down + kNewEstimateWeight * (*estimate - counted_down)
                          : counted_down;
    }
    shown_at_ = now;
    return shown_;
}

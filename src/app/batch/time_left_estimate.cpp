#include "app/batch/time_left_estimate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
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

// How an encoder's pace changes with the number running beside it: with the
// square root of that number's change. Keeping its pace whatever the number
// would say the batch's tail drags on; sharing the machine out evenly would
// have a lone encoder take all of it, which it cannot fill. Recorded batches
// on 2 processors had a lone encoder go 1.8 to 3 times as fast as beside
// three others.
constexpr double kSpeedUp = 0.5;

double alone(double pace, double encoders) {
    return pace * std::pow(std::max(encoders, 1.0), kSpeedUp);
}

struct Work {
    double media_left;
    double pace_alone;
};

// Deals the files out to `encoders` encoders, those running first, then the
// waiting ones in order as encoders become free, and returns when the last
// one ends.
double time_to_finish(std::vector<Work> running, const std::vector<double>& waiting,
                      double waiting_pace_alone, std::size_t encoders) {
    auto next = waiting.begin();
    const auto fill = [&] {
        while (running.size() < encoders && next != waiting.end()) {
            running.push_back({*next++, waiting_pace_alone});
        }
    };
    fill();
    double elapsed = 0;
    while (!running.empty()) {
        const double slowing = std::pow(static_cast<double>(running.size()), -kSpeedUp);
        double step = std::numeric_limits<double>::infinity();
        for (const Work& work : running) {
            step = std::min(step, work.media_left / (work.pace_alone * slowing));
        }
        elapsed += step;
        for (Work& work : running) {
            work.media_left -= step * work.pace_alone * slowing;
        }
        std::erase_if(running, [](const Work& work) { return work.media_left <= 1e-9; });
        fill();
    }
    return elapsed;
}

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

std::optional<TimeLeftEstimate::Pace> TimeLeftEstimate::batch_pace(double from) const {
    const auto first = std::find_if(batch_.begin(), batch_.end(),
                                    [&](const BatchReport& report) { return report.at >= from; });
    if (first == batch_.end() || batch_.back().at - first->at < kBatchSpan) {
        return std::nullopt;
    }
    const double encoder_seconds = batch_.back().encoder_seconds - first->encoder_seconds;
    const double pace = (batch_.back().encoded - first->encoded) / encoder_seconds;
    if (encoder_seconds <= 0 || pace <= 0) {
        return std::nullopt;
    }
    return Pace{pace, batch_.back().at - first->at,
                encoder_seconds / (batch_.back().at - first->at)};
}

double TimeLeftEstimate::encoders_since(double from) const {
    const auto first = std::find_if(batch_.begin(), batch_.end(),
                                    [&](const BatchReport& report) { return report.at >= from; });
    if (first == batch_.end() || batch_.back().at <= first->at) {
        return static_cast<double>(encoders_running_);
    }
    return (batch_.back().encoder_seconds - first->encoder_seconds) /
           (batch_.back().at - first->at);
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
    // Paces as if each encoder ran alone, so that they can be scaled to any
    // number of encoders running beside it.
    const double beside_own = encoders_since(now - kEncoderWindow);
    std::optional<double> per_encoder_alone;
    // Not before the first estimate: up to then the batch was starting up.
    if (const std::optional<Pace> batch = batch_pace(std::max(*first_at_, now - kBatchWindow))) {
        per_encoder_alone = alone(batch->media_per_second, batch->encoders);
    } else if (paces_known > 0) {
        per_encoder_alone = alone(paces_sum / static_cast<double>(paces_known), beside_own);
    }
    std::optional<double> estimate;
    if (per_encoder_alone) {
        std::vector<Work> running;
        for (std::size_t i = 0; i < media.encoding.size(); ++i) {
            const EncodingSource& source = media.encoding[i];
            double pace = *per_encoder_alone;
            if (paces[i]) {
                pace = (alone(paces[i]->media_per_second, beside_own) * paces[i]->span +
                        *per_encoder_alone * kBatchPaceWeight) /
                       (paces[i]->span + kBatchPaceWeight);
            }
            const auto encoder = encoders_.find(source.source);
            const double lead = encoder == encoders_.end() ? 0 : encoder->second.lead;
            running.push_back({std::max(0.0, source.duration - source.encoded) + lead, pace});
        }
        estimate = time_to_finish(std::move(running), media.waiting, *per_encoder_alone, encoders);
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

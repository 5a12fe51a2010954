#include "app/progress_caption.h"

#include <algorithm>
#include <cmath>

namespace {

// How much of a new estimate goes into the shown one at each update: small,
// so one slow or fast second moves the estimate a little, not the whole way.
constexpr double kNewEstimateWeight = 0.2;

bool duration_known(const MediaProgress& media) {
    return media.sources > 0 && media.timed_sources == media.sources && media.total_seconds > 0;
}

}  // namespace

ProgressCaption::ProgressCaption(std::size_t files, double start) : files_(files), start_(start) {}

std::optional<BatchProgressView> ProgressCaption::update(double now, const MediaProgress& media,
                                                         std::size_t finished) {
    if (last_update_ && now - *last_update_ < kInterval) {
        return std::nullopt;
    }
    last_update_ = now;

    BatchProgressView view;
    if (!duration_known(media)) {
        view.caption =
            QStringLiteral("正在转换 · 已完成 %1 个，共 %2 个").arg(finished).arg(files_);
        view.fraction = files_ == 0 ? 0
                                    : static_cast<double>(std::min(finished, files_)) /
                                          static_cast<double>(files_);
        return view;
    }
    view.fraction = std::clamp(media.encoded_seconds / media.total_seconds, 0.0, 1.0);
    // Rounded down: 100% only once everything is encoded.
    view.caption = QStringLiteral("正在转换 · 已完成 %1%")
                       .arg(static_cast<int>(std::floor(view.fraction * 100)));
    if (const std::optional<double> left = seconds_left(now, media)) {
        view.caption += QStringLiteral(" · ") + time_left_text(*left);
    }
    return view;
}

std::optional<double> ProgressCaption::seconds_left(double now, const MediaProgress& media) {
    const double elapsed = now - start_;
    const double remaining_media = media.total_seconds - media.encoded_seconds;
    if (elapsed < kSettling || media.encoded_seconds <= 0 || remaining_media <= 0) {
        return std::nullopt;
    }
    const double estimate = remaining_media * elapsed / media.encoded_seconds;
    if (!left_) {
        left_ = estimate;
    } else {
        // Between two updates the shown estimate counts down by itself; the new
        // one only pulls it a little towards what the rate says.
        const double counted_down = std::max(0.0, *left_ - (now - left_at_));
        left_ = counted_down + kNewEstimateWeight * (estimate - counted_down);
    }
    left_at_ = now;
    return left_;
}

QString time_left_text(double seconds) {
    const auto minutes = static_cast<long long>(std::llround(seconds / 60));
    if (minutes < 1) {
        return QStringLiteral("剩余不到 1 分钟");
    }
    if (minutes < 60) {
        return QStringLiteral("剩余约 %1 分钟").arg(minutes);
    }
    if (minutes % 60 == 0) {
        return QStringLiteral("剩余约 %1 小时").arg(minutes / 60);
    }
    return QStringLiteral("剩余约 %1 小时 %2 分钟").arg(minutes / 60).arg(minutes % 60);
}

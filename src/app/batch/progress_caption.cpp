#include "app/batch/progress_caption.h"

#include <algorithm>
#include <cmath>

namespace {

bool duration_known(const MediaProgress& media) {
    return media.sources > 0 && media.timed_sources == media.sources && media.total_seconds > 0;
}

}  // namespace

ProgressCaption::ProgressCaption(std::size_t files) : files_(files) {}

std::optional<BatchProgressView> ProgressCaption::update(double now, const MediaProgress& media,
                                                         std::size_t finished) {
    time_left_.observe(now, media);
    if (last_update_ && now - *last_update_ < kInterval) {
        return std::nullopt;
    }
    last_update_ = now;

    // The batch's files as it holds them now: some may have joined it or left
    // it since the start.
    if (media.sources > 0) {
        files_ = media.sources;
    }
    BatchProgressView view;
    if (!duration_known(media)) {
        view.spoken = QStringLiteral("已完成 %1 个，共 %2 个").arg(finished).arg(files_);
        view.caption = QStringLiteral("正在转换 · ") + view.spoken;
        view.fraction = files_ == 0 ? 0
                                    : static_cast<double>(std::min(finished, files_)) /
                                          static_cast<double>(files_);
        return view;
    }
    view.fraction = std::clamp(media.encoded_seconds / media.total_seconds, 0.0, 1.0);
    // Rounded down, and short of the whole while anything is still to do: an
    // encoder may report past its source's duration, and a source of unknown
    // duration encodes without adding to the share.
    int percent = static_cast<int>(std::floor(view.fraction * 100));
    if (!media.encoding.empty() || !media.waiting.empty()) {
        percent = std::min(percent, 99);
        view.fraction = std::min(view.fraction, 0.99);
    }
    view.spoken = QStringLiteral("已完成 %1%").arg(percent);
    view.caption = QStringLiteral("正在转换 · ") + view.spoken;
    const std::optional<double> estimate = time_left_.seconds_left(now, media);
    // A first value only while every running encoder has told its pace: one
    // that has not may be far slower than the rest.
    const bool all_reported =
        std::all_of(media.encoding.begin(), media.encoding.end(),
                    [](const EncodingSource& source) { return source.encoded > 0; });
    if (estimate && (steady_.shown() || all_reported)) {
        view.seconds_left = steady_.show(now, *estimate);
    }
    if (view.seconds_left) {
        view.caption += QStringLiteral(" · ") + time_left_text(*view.seconds_left);
        view.spoken += QStringLiteral("，") + time_left_text(*view.seconds_left);
    }
    return view;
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

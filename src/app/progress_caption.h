#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "convert/batch/progress_queue.h"

// What the window shows of a running batch: the caption, and the fraction done
// that the taskbar entry or the Dock tile shows.
struct BatchProgressView {
    QString caption;
    // 0 to 1.
    double fraction = 0;
};

// Turns the batch's figures into what a person reads, at most once a second,
// so that neither the caption nor the taskbar flickers at the poll's pace.
// Pure: the caller passes the time, read from a steady clock, in seconds.
//
// The share done is by media time once every source's duration is known;
// until then only the files finished are known, so those are shown. The time
// left comes from the average rate since the start and is smoothed, and only
// shown once the batch has run for kSettling seconds: the first seconds hold
// probes and encoder start-ups, whose rate says little about the rest.
class ProgressCaption {
public:
    static constexpr double kInterval = 1.0;
    static constexpr double kSettling = 5.0;

    // files: the batch's size; start: when it started.
    ProgressCaption(std::size_t files, double start);

    // The view at `now`; nothing when the last one returned is under
    // kInterval old. finished: the files finished, as the bar counts them.
    std::optional<BatchProgressView> update(double now, const MediaProgress& media,
                                            std::size_t finished);

private:
    std::optional<double> seconds_left(double now, const MediaProgress& media);

    std::size_t files_;
    double start_;
    std::optional<double> last_update_;
    // The smoothed estimate and when it was made.
    std::optional<double> left_;
    double left_at_ = 0;
};

// E.g. "剩余约 3 分钟"; exposed for its table of cases.
QString time_left_text(double seconds);
